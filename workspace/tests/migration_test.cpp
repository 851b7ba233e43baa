/*
 * Checks how opening a Store moves the rows of the older custom_styles and lexicon tables into the
 * preference table. Each test writes a database directly through sqlite3, opens it with open_ok,
 * and reads the outcome back through the preference rows, the migration ledger and the pending
 * items. The move runs as part of the open, so the tests change rows between opens and open the
 * same path again to see what a later run does with them. Messages are mostly compared whole, so a
 * changed wording fails here too.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/tests/support.h"
#include "workspace/preferences.h"
#include "workspace/store.h"
#include "workspace/tests/store_fixture.h"

using namespace tessomar_workspace;
using preferences_migrate::LedgerEntry;
using preferences_migrate::LedgerState;
using tsm_test::TempDir;
using tsm_workspace_test::open_ok;

namespace {

// An older database: only the two older tables, with their rows.
void make_old(const fs::path& path, const char* rows) {
  // Some tests put the database in a subfolder that does not exist yet, and SQLite creates a
  // missing file but not a missing folder.
  fs::create_directories(path.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql = std::string(
                        "CREATE TABLE custom_styles(key TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', preamble TEXT "
                        "NOT NULL DEFAULT '', created_ms INTEGER NOT NULL DEFAULT 0, updated_ms INTEGER NOT NULL "
                        "DEFAULT 0);"
                        "CREATE TABLE lexicon(word TEXT PRIMARY KEY, note TEXT NOT NULL DEFAULT '', created_ms "
                        "INTEGER NOT NULL DEFAULT 0);") +
                    rows;
  char* err = nullptr;
  // On success err stays null, and streaming a null char pointer is not allowed, hence the empty
  // text. Freeing the null pointer afterwards does nothing.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

struct Row {
  std::string content, origin, why, pending;
  std::int64_t created_ms = 0, updated_ms = 0;
};

// Gives nullopt when no row has this kind and slug, so tests can use the result directly as an
// existence check.
std::optional<Row> row(Store& s, const char* kind, const std::string& slug) {
  auto q = s.db().prepare(
      "SELECT content,origin,why,pending,created_ms,updated_ms FROM preference WHERE kind=?1 AND slug=?2");
  q->bind(1, std::string_view(kind)).bind(2, slug);
  if (!*q->step()) return std::nullopt;
  return Row{q->column_text(0), q->column_text(1), q->column_text(2), q->column_text(3), q->column_int(4),
             q->column_int(5)};
}

std::int64_t count(Store& s) {
  // An aggregate without GROUP BY yields one row even for an empty table, so the answer of the
  // step is not needed.
  auto q = s.db().prepare("SELECT count(*) FROM preference");
  (void)q->step();
  return q->column_int(0);
}

// Shared by two checks: the screening failure is the pending text of the stored row and also
// appears in brackets inside the ledger note.
const char* kScreenFail = "第 1 行用了模块导入（import）：#import \"x.typ\"\n砚舟不加载样式之外的文件——把要用的规则直接抄进这一栏。";

}  // namespace

// Follows one database through three opens: the first moves the older rows, the second finds
// nothing due, and the third picks up a style that was changed in the older table.
TEST(PreferenceMigration, MovesOnceRecordsItsLedgerAndKeepsDeletionsDeleted) {
  TempDir dir;
  fs::path path = dir / "p/tessomar.sqlite";
  // Three styles and two words become four ledger entries, as the whole lexicon shares one. They
  // become only three preference rows (book, web and terms), because Bad_Key breaks the slug rule.
  make_old(path,
           "INSERT INTO custom_styles VALUES('book','书','#set text(size: 11pt)',1,2),"
           "('Bad_Key','x','#set page()',3,4),('web','网','#import \"x.typ\"\n#set text()',5,6);"
           "INSERT INTO lexicon VALUES('甲','注一',1),('乙','',2);");
  // The capture has to exist before the open, since the notices are printed during it.
  tsm_test::NoticeCapture hint_lines;
  Store store = open_ok(path);
  std::string hints = hint_lines.take();

  std::optional<Row> book = row(store, "style", "book");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->content, "#set text(size: 11pt)");
  EXPECT_EQ(book->origin, "migrated");
  EXPECT_EQ(book->pending, "");
  EXPECT_EQ(book->created_ms, 1);
  EXPECT_EQ(book->updated_ms, 2);
  // A style that fails the screening is still stored, but with the reason in pending, while a bad
  // slug gets no row at all.
  EXPECT_EQ(row(store, "style", "web")->pending, kScreenFail);
  EXPECT_FALSE(row(store, "style", "Bad_Key"));
  std::optional<Row> terms = row(store, "reference", "terms");
  ASSERT_TRUE(terms);
  // Each word becomes a line with its note after a full-width colon. 乙 has an empty note, so its
  // line is the bare word.
  EXPECT_EQ(terms->content, "甲：注一\n乙");
  EXPECT_EQ(terms->why, "从旧版的用词表迁过来");

  auto ledger = store.migration_ledger();
  ASSERT_TRUE(ledger);
  ASSERT_EQ(ledger->size(), 4u);
  EXPECT_EQ((*ledger)[0].key, "style:book");
  // The digest covers the name and the preamble but not the times, so an edit to either text is
  // what makes a style due again.
  EXPECT_EQ((*ledger)[0].digest, preferences::content_digest({"书", "#set text(size: 11pt)"}));
  EXPECT_EQ((*ledger)[1].key, "style:Bad_Key");
  EXPECT_EQ((*ledger)[1].state, LedgerState::skipped);
  EXPECT_EQ((*ledger)[1].note, "标识「Bad_Key」不合规，没迁过来（原样式仍在旧表里）");
  EXPECT_EQ((*ledger)[2].note, std::string("样式「web」已存下但先不启用（") + kScreenFail + "）");
  EXPECT_EQ((*ledger)[3].key, "lexicon");
  // Words and notes go into one flat list. The empty note of 乙 still counts as a part of its own.
  EXPECT_EQ((*ledger)[3].digest, preferences::content_digest({"甲", "注一", "乙", ""}));
  auto raw = store.get_pref_checked("sys.preferences_migrated_rows");
  // rfind with position 0 can only match at the very start, so this pins the stored key names and
  // the order of the first two fields.
  EXPECT_EQ(raw->value().rfind("[{\"键\":\"style:book\",\"摘要\":\"", 0), 0u);

  EXPECT_NE(hints.find("提示：标识「Bad_Key」不合规，没迁过来（原样式仍在旧表里）\n"), std::string::npos) << hints;
  // The two are the skipped Bad_Key and the disabled web.
  EXPECT_NE(hints.find("提示：偏好里有 2 样要处理一下（没启用、或还没搬过来）——`tessomar prefs list` 看是哪几样。\n"),
            std::string::npos)
      << hints;

  // Nothing is due any more; a deleted asset stays deleted while its older row is unchanged.
  ASSERT_TRUE(store.db().exec("DELETE FROM preference WHERE slug='book'"));
  Store again = open_ok(path);
  EXPECT_EQ(hint_lines.take(), "");  // not the first open in this process
  EXPECT_TRUE(again.pending_items()->empty());
  EXPECT_FALSE(row(again, "style", "book"));
  // Three rows were moved and book was deleted, which leaves web and terms.
  EXPECT_EQ(count(again), 2);

  // A changed older style moves again; a different row under its slug makes it a disabled copy.
  ASSERT_TRUE(again.db().exec("UPDATE custom_styles SET preamble='#set text(size: 9pt)' WHERE key='web'"));
  Store third = open_ok(path);
  std::optional<Row> copy = row(third, "style", "web-2");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->pending, "旧版里改过或新增的一份，与你现在的「web」不同——先存着没启用，确认后再用");
  auto notes = third.migration_leftovers();
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->back(), "样式「web」在旧版里有一份不一样的，存成了「web-2」（没启用）");
  // The entry for web is replaced rather than added a second time, so the size stays at four.
  EXPECT_EQ(third.migration_ledger()->size(), 4u);
}

// The slug already has the full 32 characters, so there is no room to append a suffix. The base is
// cut to 30 and "-2" brings it back to 32.
TEST(PreferenceMigration, CopiesOfLongSlugsKeepToTheSlugRule) {
  TempDir dir;
  fs::path path = dir / "p/tessomar.sqlite";
  const std::string slug(32, 'a');
  make_old(path, ("INSERT INTO custom_styles VALUES('" + slug + "','n','#set text()',1,1);").c_str());
  testing::internal::CaptureStderr();
  { Store first = open_ok(path); }
  // The temporary Store lives until the end of this statement, so the changed row is in place
  // before the next open looks for work.
  ASSERT_TRUE(open_ok(path).db().exec(("UPDATE custom_styles SET preamble='#set page()' WHERE key='" + slug + "'").c_str()));
  Store again = open_ok(path);
  (void)testing::internal::GetCapturedStderr();
  const std::string copy = std::string(30, 'a') + "-2";
  ASSERT_TRUE(row(again, "style", copy));
  EXPECT_TRUE(preferences::check_slug(copy));
  EXPECT_EQ(again.migration_leftovers()->back(), "样式「" + slug + "」在旧版里有一份不一样的，存成了「" + copy + "」（没启用）");
}

TEST(PreferenceMigration, KeysThatAreNotUtf8AreReadAsText) {
  TempDir dir;
  fs::path path = dir / "p/tessomar.sqlite";
  // The older version stored whatever bytes it was given: here a key cut inside a character.
  make_old(path, "INSERT INTO custom_styles VALUES(CAST(X'6162F0' AS TEXT),'x','#set page()',1,2);");
  testing::internal::CaptureStderr();
  Store store = open_ok(path);
  (void)testing::internal::GetCapturedStderr();
  auto ledger = store.migration_ledger();
  ASSERT_TRUE(ledger);
  ASSERT_EQ(ledger->size(), 1u);
  // The bytes 61 62 F0 are "ab" and the lead byte of a four-byte character. The lone lead byte is
  // read as U+FFFD, which the slug rule does not allow, so the style is skipped.
  EXPECT_EQ((*ledger)[0].key, "style:ab\uFFFD");
  EXPECT_EQ((*ledger)[0].note, "标识「ab\uFFFD」不合规，没迁过来（原样式仍在旧表里）");
  // The ledger names the row as it is read, so the row is not due again on the next open.
  EXPECT_TRUE(open_ok(path).pending_items()->empty());
}

TEST(PreferenceMigration, BlockedRetriesAndUnreadableLedgerStopsTheMove) {
  TempDir dir;
  fs::path path = dir / "blocked.sqlite";
  make_old(path, "INSERT INTO custom_styles VALUES('s','n','#set text()',1,1);");
  {
    // Every slug from s to s-9 already holds something else.
    Result<Store> pre = Store::open(dir / "scratch.sqlite");
    ASSERT_TRUE(pre);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The preference table is made by hand before the Store opens the file, so the move meets the
  // taken slugs on its very first run. Numbering of copies starts at 2, so s and s-2 to s-9 are
  // all the places there are.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE preference(kind TEXT NOT NULL, scope_work TEXT NOT NULL DEFAULT '', slug TEXT "
                         "NOT NULL, name TEXT NOT NULL DEFAULT '', targets TEXT NOT NULL DEFAULT '', origin TEXT NOT "
                         "NULL DEFAULT 'user', content TEXT NOT NULL DEFAULT '', why TEXT NOT NULL DEFAULT '', "
                         "created_ms INTEGER NOT NULL DEFAULT 0, updated_ms INTEGER NOT NULL DEFAULT 0, pending TEXT NOT "
                         "NULL DEFAULT '', PRIMARY KEY (kind, scope_work, slug));"
                         "INSERT INTO preference(kind,slug,content) VALUES('style','s','mine'),('style','s-2','mine'),"
                         "('style','s-3','mine'),('style','s-4','mine'),('style','s-5','mine'),('style','s-6','mine'),"
                         "('style','s-7','mine'),('style','s-8','mine'),('style','s-9','mine');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  Store store = open_ok(path);
  auto ledger = store.migration_ledger();
  ASSERT_EQ(ledger->size(), 1u);
  EXPECT_EQ((*ledger)[0].state, LedgerState::blocked);
  EXPECT_EQ((*ledger)[0].note, "样式「s」没放下（到 -9 的标识都被占了）——原数据仍在旧表里，腾一个位置出来就会自动搬");
  EXPECT_EQ(store.pending_items()->size(), 1u);  // still due
  auto todo = store.preference_todos();
  ASSERT_EQ(todo->size(), 1u);
  EXPECT_EQ((*todo)[0].kind, "(未入库)");
  ASSERT_TRUE(store.db().exec("DELETE FROM preference WHERE slug='s-5'"));
  Store freed = open_ok(path);
  // The next open tries the blocked row again and takes the one slug that was freed, and its
  // ledger entry turns from blocked to migrated.
  EXPECT_TRUE(row(freed, "style", "s-5"));
  EXPECT_EQ(freed.migration_ledger()->front().state, LedgerState::migrated);

  // An unreadable ledger moves nothing and says so once.
  fs::path other = dir / "ledger.sqlite";
  // This entry has no 摘要, unlike the entries written further down, and that makes the whole ledger
  // unreadable.
  make_old(other, "INSERT INTO custom_styles VALUES('t','n','#set text()',1,1);"
                  "CREATE TABLE prefs(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                  "INSERT INTO prefs VALUES('sys.preferences_migrated_rows','[{\"键\":\"lexicon\",\"状态\":\"migrated\"}]');");
  tsm_test::NoticeCapture hint_lines;
  Store refused = open_ok(other);
  std::string hints = hint_lines.take();
  // The whole output is compared, so a second notice or a repeated one would fail.
  EXPECT_EQ(hints,
            "提示：旧样式/用词表这次没迁成偏好（迁移账读不出来（sys.preferences_migrated_rows）——本次不迁，以免把你删掉的偏好灌回来）"
            "——原数据没动，下次启动会再试。\n");
  EXPECT_EQ(count(refused), 0);
  // Both entries have their digest, so reading gets as far as the repeated key, which is an error
  // of its own.
  ASSERT_TRUE(refused.set_pref("sys.preferences_migrated_rows",
                               R"([{"键":"lexicon","摘要":"a","状态":"migrated"},{"键":"lexicon","摘要":"b","状态":"skipped","x":1}])"));
  EXPECT_EQ(refused.migration_ledger().error().message(), "迁移账里「lexicon」记了两遍——本次不迁，先修它");
}
