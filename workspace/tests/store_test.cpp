#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/fs.h"
#include "common/tests/support.h"
#include "workspace/store.h"
#include "workspace/tests/store_fixture.h"

using namespace tessomar_workspace;
using tsm_test::EnvScope;
using tsm_test::read_file;
using tsm_test::TempDir;
using tsm_test::write_file;
using tsm_workspace_test::open_ok;
using tsm_workspace_test::Roots;

namespace {

// Runs SQL on the file directly, as an older version or another tool would.
void raw_exec(const fs::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

}  // namespace

TEST(StoreOpen, CreatesFoldersAndWholeSchemaAndBindsTableNames) {
  TempDir dir;
  fs::path path = dir / "a/b/tessomar.sqlite";
  Store store = open_ok(path);
  EXPECT_TRUE(fs::exists(path));
  Result<sql::Stmt> names =
      store.db().prepare("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master ORDER BY name)");
  ASSERT_TRUE(names);
  ASSERT_TRUE(*names->step());
  EXPECT_EQ(names->column_text(0),
            "chat_session chat_turn custom_styles idx_chat_turn_session lexicon preference prefs project_registry "
            "project_trash sqlite_autoindex_chat_session_1 sqlite_autoindex_chat_turn_1 "
            "sqlite_autoindex_custom_styles_1 sqlite_autoindex_lexicon_1 sqlite_autoindex_preference_1 "
            "sqlite_autoindex_prefs_1 sqlite_autoindex_project_registry_1 sqlite_autoindex_project_trash_1 "
            "sqlite_autoindex_writing_log_1 uq_chat_turn_seq writing_log");
  EXPECT_TRUE(store.has_project_id());
  EXPECT_TRUE(store.has_chat_answer());
  // A table name is a bound value: text that would be SQL elsewhere finds nothing and runs nothing.
  EXPECT_FALSE(has_column(store.db(), "prefs); DROP TABLE prefs; --", "value"));
  EXPECT_TRUE(has_column(store.db(), "prefs", "value"));
  EXPECT_FALSE(has_column(store.db(), "prefs", "VALUE"));
}

TEST(StoreOpen, DamagedFilesAreReportedAndLeftByteForByte) {
  TempDir dir;
  // A file that is no database at all.
  fs::path garbage = dir / "garbage.sqlite";
  write_file(garbage, std::string(8192, 'x'));
  Result<Store> bad = Store::open(garbage);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "元数据库完整性探针失败");
  EXPECT_EQ(read_file(garbage), std::string(8192, 'x'));

  // A real database with one damaged page.
  fs::path real = dir / "real.sqlite";
  raw_exec(real,
           "PRAGMA page_size=4096; CREATE TABLE t(a TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 "
           "FROM n WHERE i<2000) INSERT INTO t SELECT printf('%0500d', i) FROM n;");
  std::string bytes = read_file(real);
  ASSERT_GT(bytes.size(), 4096u * 8);
  for (std::size_t i = 4096 * 4; i < 4096 * 5; ++i) bytes[i] = static_cast<char>(0xA5);
  write_file(real, bytes);
  Result<Store> damaged = Store::open(real);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().message(), "元数据库损坏（未自动重建以防覆盖）：" + real.string());
  EXPECT_EQ(read_file(real), bytes);
  EXPECT_FALSE(fs::exists(dir / "real.sqlite-wal"));
}

TEST(StoreOpen, ChecksEachVersionOfAFileOncePerProcess) {
  TempDir dir;
  fs::path path = dir / "once.sqlite";
  raw_exec(path,
           "PRAGMA page_size=4096; CREATE TABLE t(a TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 "
           "FROM n WHERE i<2000) INSERT INTO t SELECT printf('%0500d', i) FROM n;");
  ASSERT_TRUE(Store::open(path));
  fs::remove(dir / "once.sqlite-wal");
  fs::remove(dir / "once.sqlite-shm");

  // Damage a page of a table the store never reads, in place, and put the modification time back:
  // the same inode, but its change time tells a version that was never checked.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::string bytes = read_file(path);
  for (std::size_t i = 4096 * 4; i < 4096 * 5; ++i) bytes[i] = static_cast<char>(0xA5);
  {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  Result<Store> rewritten = Store::open(path);
  ASSERT_FALSE(rewritten);
  EXPECT_EQ(rewritten.error().message(), "元数据库损坏（未自动重建以防覆盖）：" + path.string());

  // The same bytes as another file in its place are checked again.
  fs::remove(dir / "once.sqlite-wal");
  fs::remove(dir / "once.sqlite-shm");
  fs::path copy = dir / "copy.sqlite";
  write_file(copy, bytes);
  fs::rename(copy, path);
  Result<Store> again = Store::open(path);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "元数据库损坏（未自动重建以防覆盖）：" + path.string());
}

TEST(StoreOpen, UpgradesOlderTablesInPlace) {
  TempDir dir;
  fs::path path = dir / "old.sqlite";
  raw_exec(path,
           "CREATE TABLE project_registry(root TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT '', created_ms INTEGER "
           "NOT NULL DEFAULT 0, last_open_ms INTEGER NOT NULL DEFAULT 0);"
           "INSERT INTO project_registry(root,title) VALUES('/p','旧');"
           "CREATE TABLE chat_turn(id TEXT PRIMARY KEY, session_id TEXT NOT NULL, seq INTEGER NOT NULL DEFAULT 0, "
           "ask TEXT NOT NULL DEFAULT '', said TEXT NOT NULL DEFAULT '', hits_json TEXT NOT NULL DEFAULT '[]', "
           "created_ms INTEGER NOT NULL DEFAULT 0, answer TEXT NOT NULL DEFAULT '');"
           "INSERT INTO chat_turn(id,session_id,seq) VALUES('a','s',1),('b','s',1);");
  Store store = open_ok(path);
  EXPECT_TRUE(store.has_project_id());
  EXPECT_TRUE(store.has_chat_answer());
  EXPECT_EQ(store.registered_title("/p"), "旧");
  // Duplicate seq values in one chat keep the unique index away but do not stop the open.
  Result<sql::Stmt> idx = store.db().prepare("SELECT count(*) FROM sqlite_master WHERE name='uq_chat_turn_seq'");
  ASSERT_TRUE(idx);
  ASSERT_TRUE(*idx->step());
  EXPECT_EQ(idx->column_int(0), 0);
}

TEST(StoreOpen, DataRootThatLooksLikeAUriIsAPlainFolder) {
  TempDir dir;
  fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  {
    EnvScope env{{"TESSOMAR_ROOT", "file:data?mode=memory"}, {"HOME", (dir / "home").string()}};
    ASSERT_TRUE(pref_set("lang", "en"));
    EXPECT_EQ(pref_get("lang"), "en");
  }
  fs::current_path(cwd);
  EXPECT_TRUE(fs::exists(dir / "file:data?mode=memory/profiles/default/tessomar.sqlite"));
}

TEST(Prefs, CheckedReadsFreeFunctionsAndExportFolder) {
  Roots r;
  {
    Store store = open_ok(r.db());
    Result<std::optional<std::string>> missing = store.get_pref_checked("lang");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    ASSERT_TRUE(store.set_pref("lang", "zh"));
    ASSERT_TRUE(store.set_pref("lang", ""));
    EXPECT_EQ(*store.get_pref_checked("lang"), std::optional<std::string>(""));
  }
  EXPECT_EQ(pref_get("lang"), "");
  fs::create_directories(r.dir / "home");
  const fs::path desk = r.dir / "home/\xe6\xa1\x8c\xe9\x9d\xa2";  // 桌面
  EXPECT_EQ(export_dir(desk), r.dir / "home");
  EXPECT_EQ(export_dir({}), r.dir / "home");
  fs::create_directories(desk);
  EXPECT_EQ(export_dir(desk), desk);
  ASSERT_TRUE(set_export_dir(fs::path("/srv/out")));
  EXPECT_EQ(export_dir(desk), fs::path("/srv/out"));
  ASSERT_TRUE(set_export_dir(std::nullopt));
  EXPECT_EQ(export_dir(desk), desk);
  {
    EnvScope no_home{{"HOME", std::nullopt}};
    EXPECT_EQ(default_export_dir(r.dir / "nowhere"), fs::path("."));
    EXPECT_EQ(default_export_dir(desk), desk);
  }
  // A damaged store reads as nothing and refuses writes.
  fs::remove_all(r.data() / "profiles");
  write_file(r.db(), std::string(4096, 'z'));
  EXPECT_EQ(pref_get("lang"), std::nullopt);
  EXPECT_FALSE(pref_set("lang", "en"));
}

// pref_get remembers what it read; each kind of change must still reach the next read.
TEST(Prefs, RememberedReadsFollowEveryChange) {
  Roots r;
  ASSERT_TRUE(pref_set("lang", "zh"));
  EXPECT_EQ(pref_get("lang"), "zh");
  ASSERT_TRUE(pref_set("lang", "en"));
  EXPECT_EQ(pref_get("lang"), "en");
  {
    // A commit by a connection that is not a Store, left open so its log stays beside the file.
    Store other = open_ok(r.db());
    ASSERT_TRUE(other.db().exec("UPDATE prefs SET value='fr' WHERE key='lang'"));
    EXPECT_EQ(pref_get("lang"), "fr");
  }
  // Another profile's store is another file.
  write_file(r.data() / "active_profile", "second");
  EXPECT_EQ(pref_get("lang"), std::nullopt);
  write_file(r.data() / "active_profile", "default");
  EXPECT_EQ(pref_get("lang"), "fr");
}

// Our own commits keep what pref_get remembered; another process's commit, made before one of ours
// or after it, still reaches the next read.
TEST(Prefs, OwnCommitsKeepRememberedReadsAndOthersStillReachThem) {
  Roots r;
  const auto in_child = [](auto write) {
    const pid_t kid = fork();
    if (kid == 0) _exit(write() ? 0 : 1);
    int status = 0;
    return kid > 0 && waitpid(kid, &status, 0) == kid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(pref_set("lang", "zh"));
  EXPECT_EQ(pref_get("lang"), "zh");
  EXPECT_EQ(pref_get("theme"), std::nullopt);
  ASSERT_TRUE(in_child([] { return static_cast<bool>(pref_set("theme", "dark")); }));
  ASSERT_TRUE(pref_set("lang", "en"));
  EXPECT_EQ(pref_get("theme"), "dark");
  EXPECT_EQ(pref_get("lang"), "en");
  Result<Store> store = open_active_at(r.data());
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->register_project("/p", "甲", "id-1"));
  EXPECT_EQ(pref_get("lang"), "en");
  ASSERT_TRUE(in_child([&r] {
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(r.db().c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, "UPDATE prefs SET value='fr' WHERE key='lang'", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
  }));
  EXPECT_EQ(pref_get("lang"), "fr");
  EXPECT_EQ(pref_get("theme"), "dark");
}

TEST(Registry, LastOpenMovesForwardAndTransactionsAreAllOrNothing) {
  TempDir dir;
  Store store = open_ok(dir / "s.sqlite");
  ASSERT_TRUE(store.register_project("/a", "甲", "id-1"));
  ASSERT_TRUE(store.register_project("/b", "乙", "id-1"));
  // A stored time far in the future still moves forward by one on each registration.
  ASSERT_TRUE(store.db().exec("UPDATE project_registry SET last_open_ms=9000000000000 WHERE root='/a'"));
  ASSERT_TRUE(store.register_project("/a", "甲二", "id-1"));
  ASSERT_TRUE(store.register_project("/a", "甲三", "id-1"));
  auto rows = store.projects_with_open_ms();
  std::int64_t a_ms = 0;
  for (auto& [root, ms] : rows)
    if (root == "/a") a_ms = ms;
  EXPECT_EQ(a_ms, 9000000000002);
  EXPECT_EQ(store.projects(), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(store.registered_title("/a"), "甲三");
  EXPECT_EQ(store.registered_title("/none"), std::nullopt);
  EXPECT_EQ(store.same_id_other_roots("id-1", "/a").size(), 1u);
  EXPECT_TRUE(store.same_id_other_roots("", "/a").empty());

  // The old root of one pair is missing: nothing changes, projects_dir included.
  Status st = store.commit_migration({{"/a", "/new/a"}, {"/zz", "/new/zz"}}, "/new");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "注册表缺失待迁移项目键（疑似键漂移·整体回滚不放行）：/zz");
  EXPECT_EQ(store.registered_title("/a"), "甲三");
  EXPECT_EQ(*store.get_pref_checked("projects_dir"), std::nullopt);
  ASSERT_TRUE(store.commit_migration({{"/a", "/new/a"}, {"/b", "/b"}}, "/new"));
  EXPECT_EQ(store.registered_title("/new/a"), "甲三");
  EXPECT_EQ(*store.get_pref_checked("projects_dir"), std::optional<std::string>("/new"));

  // A row registered again after the caller read it survives the clean-up.
  ASSERT_TRUE(store.remove_dangling({{"/b", 1}}));
  EXPECT_TRUE(store.registered_title("/b"));

  ASSERT_TRUE(store.trash_commit("/p/.trash/1-b", "/b", "/other-b", "乙", 5));
  ASSERT_FALSE(store.trash_commit("/p/.trash/1-b", "/new/a", "", "甲", 6));
  EXPECT_TRUE(store.registered_title("/new/a"));  // the failed second trash left the registry alone
  Result<std::vector<TrashedProject>> trash = store.project_trash_list();
  ASSERT_TRUE(trash);
  ASSERT_EQ(trash->size(), 1u);
  EXPECT_EQ((*trash)[0].title, "乙");
  ASSERT_TRUE(store.restore_commit("/p/.trash/1-b", "/b", "乙", "id-1"));
  EXPECT_TRUE(store.project_trash_list()->empty());
  EXPECT_EQ(store.registered_title("/b"), "乙");
}

TEST(WritingLog, AddsPerDay) {
  Roots r;
  ASSERT_TRUE(writing_log::log_words_added("20260101", 30));
  ASSERT_TRUE(writing_log::log_words_added("20260101", 12));
  EXPECT_EQ(writing_log::words_on("20260101").value(), 42);
  EXPECT_EQ(writing_log::words_on("20260102").value(), 0);
}

TEST(StoreConcurrency, TwoProcessesWritingLoseNothing) {
  Roots r;
  ASSERT_TRUE(pref_set("seed", "1"));
  constexpr int kEach = 40;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        std::string key = "k" + std::to_string(k) + "-" + std::to_string(i);
        if (!pref_set(key, key)) ++failures;
        Result<Store> store = open_active_at(r.data());
        if (!store || !store->register_project("/root/" + key, key, "")) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Result<Store> store = open_active_at(r.data());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->projects().size(), 2u * kEach);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < kEach; ++i) {
      std::string key = "k" + std::to_string(k) + "-" + std::to_string(i);
      EXPECT_EQ(pref_get(key), key);
    }
}

// The store holds chat turns, the writing log and project paths: other users of the machine may
// read none of it, and a store made readable before is made private when next opened.
TEST(StoreOpen, TheStoreAndItsFoldersAreTheUsersAlone) {
  Roots roots;
  const mode_t mask = ::umask(022);
  auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  {
    Result<Store> store = open_active_at(roots.data());
    ASSERT_TRUE(store) << store.error().to_string();
    for (const fs::path& dir : {roots.data(), roots.data() / "profiles", roots.data() / "profiles/default"})
      EXPECT_EQ(mode(dir), 0700u) << dir;
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(roots.db().string() + suffix), 0600u) << suffix;
  }
  ASSERT_EQ(::chmod(roots.db().c_str(), 0644), 0);
  ASSERT_TRUE(open_active_at(roots.data()));
  EXPECT_EQ(mode(roots.db()), 0600u);
  ::umask(mask);
}
