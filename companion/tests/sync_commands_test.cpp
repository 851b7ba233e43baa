// The stand-in's cloud backup as whole processes: data roots sharing one folder that stands for the
// cloud, with the arguments the backup screens send; restoring on a new root byte for byte, the
// failure codes and how each arises, and stand-ins killed in the middle of a push or a pull.

#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/fd.h"
#include "common/ident.h"
#include "common/tests/support.h"
#include "companion/tests/book_fixture.h"
#include "companion/tests/run_standin.h"
#include "desktop/cloud/catalog_reader.h"
#include "project/project.h"
#include "project/setup.h"
#include "workspace/corpus.h"
#include "workspace/store.h"
#include "workspace/templates.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsm_test::Ran;

// One computer: its data root and its home (which holds its projects folder).
struct Root {
  fs::path data;
  fs::path home;
  fs::path projects() const { return home / "tessomar"; }
};

// What of a book travels: every file and folder but the parts of `.tessomar/` that stay here.
std::map<std::string, std::string> travelling(const fs::path& book) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(book); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), book).generic_string();
    const bool meta = rel.rfind(".tessomar/", 0) == 0;
    const bool kept = rel == ".tessomar/project.yaml" || rel == ".tessomar/tree.yaml" ||
                      rel.rfind(".tessomar/trash/", 0) == 0 || rel == ".tessomar/trash";
    if (it->is_symlink() || (meta && !kept)) {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    if (rel == ".tessomar") continue;
    out[rel] = it->is_directory() ? std::string("<dir>") : tsm_test::read_file(it->path());
  }
  return out;
}

// The passphrase the author set when turning backup on, as the window sends it.
const std::string kPassphrase = "雨夜听风 remember";
// Keys wrapped at a low cost, so the tests do not pay a second for each derivation.
const std::string kLowCost = "10";

std::string unbase64(const std::string& text) {
  std::string raw(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  raw.resize(static_cast<std::size_t>(n) - std::count(text.end() - 2, text.end(), '='));
  return raw;
}
std::string base64(const std::string& raw) {
  std::string out(4 * ((raw.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(raw.data()),
                  static_cast<int>(raw.size()));
  return out;
}
// The base64 text with one bit of its byte `at` flipped.
std::string flipped(const std::string& b64, std::size_t at) {
  std::string raw = unbase64(b64);
  raw.at(at) ^= 0x01;
  return base64(raw);
}

class SyncCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Root* r : {&a_, &b_, &c_}) fs::create_directories(r->home);
  }

  std::vector<std::string> env_of(const Root& r, const std::optional<std::string>& hold = std::nullopt) const {
    std::vector<std::string> env{"TESSOMAR_ROOT=" + r.data.string(), "HOME=" + r.home.string(),
                                 "TESSOMAR_CLOUD=" + cloud_.string(), "TESSOMAR_STANDIN_SCRYPT_LOG_N=" + kLowCost};
    if (hold) env.push_back("TESSOMAR_CLOUD_HOLD=" + *hold);
    return env;
  }

  // The stand-in run on `r` to its end, with `input` on its standard input.
  Ran at(const Root& r, std::vector<std::string> args, const std::optional<std::string>& input = std::nullopt) const {
    std::vector<std::string> full = env_of(r);
    full.push_back(TSM_STANDIN_PATH);
    full.insert(full.end(), args.begin(), args.end());
    return tsm_test::run_program("/usr/bin/env", full, input);
  }
  // Its output lines when it succeeds.
  std::vector<json> ok(const Root& r, const std::vector<std::string>& args,
                       const std::optional<std::string>& input = std::nullopt) const {
    Ran ran = at(r, args, input);
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    return tsm_test::json_lines(ran.out);
  }
  json last(const Root& r, const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) const {
    auto lines = ok(r, args, input);
    return lines.empty() ? json() : lines.back();
  }
  // The code of its failure.
  std::string code(const Root& r, const std::vector<std::string>& args,
                   const std::optional<std::string>& input = std::nullopt) const {
    Ran ran = at(r, args, input);
    EXPECT_EQ(ran.exit_code, 1) << ran.out << ran.err;
    auto lines = tsm_test::json_lines(ran.out);
    return lines.empty() ? std::string() : lines.back()["error"].value("code", std::string());
  }

  // The stand-in on `r` read line by line; with `hold`, it stops at that step until released.
  std::unique_ptr<tsm_test::Streamed> stream(const Root& r, const std::vector<std::string>& args,
                                             const std::optional<std::string>& hold = std::nullopt) {
    tsm_test::EnvScope scope;
    for (const std::string& kv : env_of(r, hold)) {
      const auto eq = kv.find('=');
      scope.set(kv.substr(0, eq), kv.substr(eq + 1));
    }
    return std::make_unique<tsm_test::Streamed>(args);
  }
  // A hold at `step` and the file that releases it.
  std::string hold_at_step(const std::string& step) const { return step + ":" + release_.string(); }
  void wait_for_hold() const {
    ASSERT_TRUE(tsm_test::eventually([&] { return fs::exists(release_.string() + ".reached"); }));
  }
  void release() const { tsm_test::write_file(release_, ""); }

  // A book of the library of `r`.
  fs::path make_book(const Root& r, const std::string& title,
                     const std::vector<std::pair<std::string, std::string>>& files) const {
    auto made = tessomar_workspace::create_project_unique_at(r.data, r.projects(), title, "blank");
    EXPECT_TRUE(made) << made.error().to_string();
    for (const auto& [rel, bytes] : files) {
      fs::create_directories((*made / rel).parent_path());
      tsm_test::write_file(*made / rel, bytes);
    }
    tsm_test::rescan(*made);
    return *made;
  }

  // Backup turned on at A with the two books of the fixture enrolled.
  void back_up_two_books() {
    rain_ = make_book(a_, "雨书", {{"雨夜.md", "夜里听雨。\r\n雨落窗上。\n"},
                                  {"第一章/小节/空行.md", ""},
                                  {"插图/封面.png", std::string("\x89PNG\r\n\x1a\n\0\xff", 10)},
                                  {".tessomar/trash/1-旧稿.md", "删掉的一段。\n"}});
    fs::create_directories(rain_ / "空文件夹");
    // What stays on this computer: the timeline, the search index, a lock, a link.
    tsm_test::write_file(rain_ / ".tessomar/history/HEAD", "ref: refs/heads/main\n");
    tsm_test::write_file(rain_ / ".tessomar/search/index.bin", "index");
    tsm_test::write_file(rain_ / ".tessomar/tree.lock", "");
    fs::create_symlink("/etc/hostname", rain_ / "外链.md");
    sun_ = make_book(a_, "Sunny Days", {{"one.md", "Sun.\n"}});
    ok(a_, {"--json", "sync", "enable", "--passphrase-stdin"}, kPassphrase);
    const json done = last(a_, {"--json", "sync", "on", "--all"});
    ASSERT_EQ(done, json({{"step", "on_all_done"}, {"on", 2}, {"already", 0}, {"stopped", 0}, {"failed", 0}}));
  }

  // B signed in to the same account, with the identity fetched and every book pulled.
  void restore_on(const Root& r) {
    ok(r, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
    const json done = last(r, {"--json", "sync", "pull", "--all"});
    EXPECT_EQ(done["step"], "pull_done") << done;
    EXPECT_EQ(done["failed"], 0) << done;
  }

  // Every line of every card of the book.
  static std::set<std::string> lines_of(const fs::path& book) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(book)) {
      if (!e.is_regular_file() || e.path().extension() != ".md" || fs::relative(e.path(), book).string().rfind(".tessomar", 0) == 0)
        continue;
      std::istringstream text(tsm_test::read_file(e.path()));
      for (std::string line; std::getline(text, line);) out.insert(line);
    }
    return out;
  }
  // Every file below `dir` whose name says it is a temporary (".tmp" at its end or before a dot).
  static std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name.ends_with(".tmp") || name.find(".tmp.") != std::string::npos) out.push_back(e.path().string());
    }
    return out;
  }

  fs::path account_dir() const {
    for (const auto& e : fs::directory_iterator(cloud_ / "accounts")) return e.path();
    return {};
  }

  // The folder of the book `title` in the library of `r`.
  fs::path book_at(const Root& r, const std::string& title) const {
    for (const json& p : last(r, {"--json", "projects", "ls"}))
      if (p["title"] == title) return p["root"].get<std::string>();
    return {};
  }

  tsm_test::TempDir dir_;
  fs::path cloud_ = dir_ / "cloud";
  fs::path release_ = dir_ / "release";
  Root a_{dir_ / "a", dir_ / "a-home"};
  Root b_{dir_ / "b", dir_ / "b-home"};
  Root c_{dir_ / "c", dir_ / "c-home"};
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"TESSOMAR_CLOUD_HOLD", std::nullopt},
                          {"TESSOMAR_STANDIN_SCRYPT_LOG_N", kLowCost},
                          {"TESSOMAR_CLOUD", cloud_.string()},
                          {"TESSOMAR_ROOT", a_.data.string()},
                          {"HOME", a_.home.string()}};
  fs::path rain_, sun_;
};

TEST_F(SyncCommands, BackupRestoresEveryBookByteForByteOnANewRoot) {
  back_up_two_books();
  const json status = last(a_, {"--json", "sync", "status", "--with-syncing"});
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["syncing"], true);
  EXPECT_EQ(status["local_books"], 2);
  EXPECT_EQ(status["books_off"], json::array());
  EXPECT_EQ(status["skipped"], json::array());
  ASSERT_EQ(status["books"].size(), 2u) << status;
  for (const json& row : status["books"]) EXPECT_EQ(row["state"], "on") << row;
  EXPECT_TRUE(status["asset_max_bytes"].is_number_unsigned());

  // Nothing readable reaches the cloud: not a title, not a line of text.
  for (const auto& e : fs::recursive_directory_iterator(cloud_)) {
    if (!e.is_regular_file()) continue;
    const std::string bytes = tsm_test::read_file(e.path());
    for (const char* plain : {"雨落窗上", "Sunny", "雨书"}) EXPECT_EQ(bytes.find(plain), std::string::npos) << e.path();
  }

  // A second computer of the account has no key yet: the catalog says so, and so does a pull.
  EXPECT_EQ(code(b_, {"--json", "sync", "catalog", "--refresh"}), "sync.catalog_identity_missing");
  EXPECT_EQ(code(b_, {"--json", "sync", "pull", "--all"}), "sync.catalog_identity_missing");
  EXPECT_EQ(code(b_, {"--json", "sync", "enable"}), "sync.already_enabled");
  ok(b_, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  const json catalog = last(b_, {"--json", "sync", "catalog", "--refresh"});
  EXPECT_EQ(catalog["version"], 1);
  EXPECT_EQ(catalog["availability"], "ready");
  EXPECT_EQ(catalog["account"], last(b_, {"--json", "auth", "status"})["email"]);
  ASSERT_EQ(catalog["books"].size(), 2u);
  for (const json& book : catalog["books"]) {
    EXPECT_EQ(book["state"], "on");
    EXPECT_EQ(book["key_available"], true);
    EXPECT_EQ(book["local_paths"], json::array());
  }

  const auto lines = ok(b_, {"--json", "sync", "pull", "--all"});
  ASSERT_EQ(lines.size(), 4u);
  // First what the run covers: the books, and the bytes of every file of theirs that travels.
  std::uint64_t bytes = 0;
  for (const fs::path& source : {rain_, sun_})
    for (const auto& [rel, text] : travelling(source))
      if (text != "<dir>") bytes += text.size();
  EXPECT_EQ(lines[0], json({{"step", "pull_begin"}, {"books", 2}, {"bytes", bytes}}));
  std::uint64_t each = 0;
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(lines[i]["status"], "landed") << lines[i];
    each += lines[i]["bytes"].get<std::uint64_t>();
  }
  EXPECT_EQ(each, bytes);
  EXPECT_EQ(lines[3], json({{"step", "pull_done"}, {"landed", 2}, {"updated", 0}, {"failed", 0}}));
  for (const auto& [title, source] : {std::pair{"雨书", rain_}, {"Sunny Days", sun_}}) {
    const fs::path landed = book_at(b_, title);
    ASSERT_FALSE(landed.empty()) << title;
    EXPECT_EQ(travelling(landed), travelling(source)) << title;
    for (const char* stays : {".tessomar/history", ".tessomar/search", ".tessomar/tree.lock", "外链.md"})
      EXPECT_FALSE(tessomar_common::exists_nofollow(landed / stays)) << stays;
  }
  EXPECT_TRUE(fs::is_directory(book_at(b_, "雨书") / "空文件夹"));
  // The catalog now names the folders that hold each book here; pulling again changes nothing.
  const json here = last(b_, {"--json", "sync", "catalog"});
  for (const json& book : here["books"]) EXPECT_EQ(book["local_paths"].size(), 1u);
  EXPECT_EQ(last(b_, {"--json", "sync", "pull", "--all"}),
            json({{"step", "pull_done"}, {"landed", 0}, {"updated", 0}, {"failed", 0}}));
}

// The application trusts a catalog only after its own reader has checked all of it, against the
// account `auth status` names.
TEST_F(SyncCommands, CatalogAnswersPassTheApplicationsReader) {
  const std::string account = last(a_, {"--json", "auth", "status"})["email"];
  const auto read = [&](const Root& r) {
    const Ran ran = at(r, {"--json", "sync", "catalog", "--refresh"});
    EXPECT_EQ(ran.exit_code, 0) << ran.out;
    auto catalog = tessomar_desktop::cloud::read_catalog(ran.out, account);
    EXPECT_TRUE(catalog) << ran.out;
    return catalog.value_or(tessomar_desktop::library::Catalog{});
  };
  EXPECT_FALSE(read(a_).ready());
  back_up_two_books();
  ok(a_, {"--json", "--project", sun_.string(), "sync", "off", "--yes"});
  const auto catalog = read(a_);
  ASSERT_TRUE(catalog.ready());
  ASSERT_EQ(catalog.books.size(), 2u);
  for (const auto& book : catalog.books) {
    const bool sunny = book.title == "Sunny Days";
    EXPECT_EQ(book.state, sunny ? tessomar_desktop::library::Membership::off : tessomar_desktop::library::Membership::on);
    EXPECT_EQ(book.local_paths, std::vector<std::string>{(sunny ? sun_ : rain_).string()});
    EXPECT_TRUE(book.key_available);
  }
  EXPECT_EQ(catalog.enabled, true);
  ok(a_, {"--json", "sync", "disable"});
  EXPECT_EQ(read(a_).enabled, false);
  restore_on(b_);
  EXPECT_EQ(read(b_).books.size(), 2u);

  // A cloud-only book brought down alone, as a click on its tile does.
  ok(c_, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  std::string rain_lineage;
  for (const auto& book : read(c_).books)
    if (book.title == "雨书") rain_lineage = book.lineage;
  const auto lines = ok(c_, {"--json", "sync", "pull", "--lineage", rain_lineage});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["books"], 1);
  EXPECT_EQ(lines[1]["status"], "landed");
  EXPECT_EQ(lines[1]["bytes"], lines[0]["bytes"]);
  EXPECT_EQ(lines[2], json({{"step", "pull_done"}, {"landed", 1}, {"updated", 0}, {"failed", 0}}));
  for (const auto& book : read(c_).books)
    EXPECT_EQ(book.local_paths.size(), book.lineage == rain_lineage ? 1u : 0u) << book.lineage;
}

TEST_F(SyncCommands, PushCarriesChangesAndPullNeverOverwritesLocalWork) {
  back_up_two_books();
  restore_on(b_);
  const fs::path rain_b = book_at(b_, "雨书");

  tsm_test::write_file(rain_ / "雨夜.md", "改过的雨夜。\n");
  tsm_test::write_file(rain_ / "新篇.md", "新的一篇。\n");
  fs::remove(rain_ / "第一章/小节/空行.md");
  const json pushed = last(a_, {"--json", "sync", "push"});
  EXPECT_EQ(pushed["committed"], true) << pushed;
  EXPECT_EQ(pushed["pushed"], 1);
  EXPECT_EQ(last(a_, {"--json", "sync", "push"})["pushed"], 0);

  EXPECT_EQ(last(b_, {"--json", "sync", "pull", "--all"}),
            json({{"step", "pull_done"}, {"landed", 0}, {"updated", 1}, {"failed", 0}}));
  EXPECT_EQ(travelling(rain_b), travelling(rain_));

  // The periodic save of the timeline backs the book up by itself; a manual save does not.
  fs::remove_all(rain_ / ".tessomar/history");
  ok(a_, {"--json", "--project", rain_.string(), "version", "enable"});
  tsm_test::write_file(rain_ / "新篇.md", "存了一次。\n");
  ok(a_, {"--json", "--project", rain_.string(), "version", "save", "-m", "manual"});
  EXPECT_EQ(last(b_, {"--json", "sync", "pull", "--all"})["updated"], 0);
  ok(a_, {"--json", "--project", rain_.string(), "version", "save", "-m", "auto", "--auto"});
  EXPECT_EQ(last(b_, {"--json", "sync", "pull", "--all"})["updated"], 1);
  EXPECT_EQ(tsm_test::read_file(rain_b / "新篇.md"), "存了一次。\n");

  // B changes the book and has not pushed: a pull with nothing new keeps it as it is.
  tsm_test::write_file(rain_b / "雨夜.md", "B 还没备份的一句。\n");
  bool kept = false;
  for (const json& l : ok(b_, {"--json", "sync", "pull", "--all"})) kept |= l.value("status", "") == "kept_local";
  EXPECT_TRUE(kept);
  // Both computers change the card: the pull keeps what B wrote in place, puts A's beside it and
  // says where.
  tsm_test::write_file(rain_ / "雨夜.md", "A 的第三稿。\n");
  ASSERT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  const auto lines = ok(b_, {"--json", "sync", "pull", "--all"});
  json merged;
  for (const json& l : lines)
    if (l.value("status", "") == "merged") merged = l;
  ASSERT_TRUE(merged.contains("conflicts")) << json(lines);
  ASSERT_EQ(merged["conflicts"].size(), 1u);
  EXPECT_EQ(merged["conflicts"][0]["card"], "雨夜.md");
  EXPECT_EQ(tsm_test::read_file(rain_b / "雨夜.md"), "B 还没备份的一句。\n");
  EXPECT_EQ(tsm_test::read_file(rain_b / merged["conflicts"][0]["beside"].get<std::string>()), "A 的第三稿。\n");
}

TEST_F(SyncCommands, OneBookGoesOnAndOffAndTheAccountPauses) {
  back_up_two_books();
  auto steps = ok(a_, {"--json", "--project", sun_.string(), "sync", "off", "--yes"});
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]["off"], true);
  const std::string lineage = steps[0]["lineage"];
  EXPECT_EQ(at(a_, {"--json", "--project", sun_.string(), "sync", "off"}).exit_code, 2);

  const json status = last(a_, {"--json", "sync", "status", "--with-syncing"});
  for (const json& row : status["books"])
    EXPECT_EQ(row["state"], row["path"] == sun_.string() ? "off" : "on") << row;
  // The whole-library run leaves a book taken off where it is; pulling it alone is refused.
  EXPECT_EQ(last(a_, {"--json", "sync", "on", "--all"}),
            json({{"step", "on_all_done"}, {"on", 0}, {"already", 1}, {"stopped", 1}, {"failed", 0}}));
  EXPECT_EQ(code(a_, {"--json", "sync", "pull", "--lineage", lineage}), "sync.book_disabled");

  // Back on, the book gets a fresh room and the same lineage.
  steps = ok(a_, {"--json", "--project", sun_.string(), "sync", "on"});
  ASSERT_EQ(steps.size(), 4u) << json(steps);
  EXPECT_EQ(steps[0]["step"], "enabled");
  EXPECT_EQ(steps[1]["step"], "room_ready");
  EXPECT_EQ(steps[2]["step"], "posted");
  EXPECT_EQ(steps[3]["on"], true);
  EXPECT_EQ(steps[3]["lineage"], lineage);
  EXPECT_EQ(steps[3]["room"], steps[1]["room"]);

  EXPECT_EQ(last(a_, {"--json", "sync", "disable"}), json({{"enabled", true}, {"syncing", false}}));
  EXPECT_EQ(last(a_, {"--json", "sync", "status", "--with-syncing"})["syncing"], false);
  EXPECT_EQ(code(a_, {"--json", "sync", "push"}), "sync.not_enabled");
  EXPECT_EQ(code(a_, {"--json", "sync", "on", "--all"}), "sync.not_enabled");
  EXPECT_EQ(last(a_, {"--json", "sync", "enable"})["resumed"], true);
  EXPECT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
}

TEST_F(SyncCommands, RebuildMovesTheOldCopyAsideAndNeedsConsent) {
  back_up_two_books();
  tsm_test::write_file(account_dir() / "catalog.json", "{\"format\":1,\"damaged\":true}\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", "sync", "status", "--with-syncing"},
                                               {"--json", "sync", "push"},
                                               {"--json", "sync", "catalog", "--refresh"},
                                               {"--json", "sync", "enable"}})
    EXPECT_EQ(code(a_, args), "sync.needs_rebuild") << args[2];

  EXPECT_EQ(at(a_, {"--json", "sync", "rebuild"}).exit_code, 2);
  EXPECT_TRUE(fs::exists(account_dir() / "catalog.json"));
  const json rebuilt = last(a_, {"--json", "sync", "rebuild", "--yes"});
  EXPECT_EQ(rebuilt["rebuilt"], true);
  const fs::path aside = account_dir() / "aside" / rebuilt["aside"].get<std::string>();
  EXPECT_EQ(tsm_test::read_file(aside / "catalog.json"), "{\"format\":1,\"damaged\":true}\n");
  // The files it listed stay where any catalog that lists them reaches them.
  EXPECT_FALSE(fs::exists(aside / "blobs"));
  EXPECT_TRUE(fs::is_directory(account_dir() / "blobs"));
  // What this computer saw of the catalog keeps its books in the rebuilt one.
  EXPECT_EQ(rebuilt["books_kept"], 2);
  EXPECT_EQ(last(a_, {"--json", "sync", "catalog"})["books"].size(), 2u);
  EXPECT_EQ(last(a_, {"--json", "sync", "on", "--all"})["already"], 2);
  // Without any record of what was seen (a sync client that lost them), the rebuilt backup starts
  // empty and the books go up again.
  tsm_test::write_file(account_dir() / "catalog.json", "{\"format\":1,\"damaged\":true}\n");
  fs::remove_all(account_dir() / "seen");
  EXPECT_EQ(last(a_, {"--json", "sync", "rebuild", "--yes"})["books_kept"], 0);
  EXPECT_EQ(last(a_, {"--json", "sync", "catalog"})["books"], json::array());
  EXPECT_EQ(last(a_, {"--json", "sync", "on", "--all"})["on"], 2);
  restore_on(b_);
  EXPECT_EQ(travelling(book_at(b_, "雨书")), travelling(rain_));
}

// A catalog a sync client is still writing (empty, or cut short) is waited for on every computer:
// no command offers a rebuild, a rebuild asked for anyway is refused, and nothing moves. A rebuild
// never puts a cloud book out of reach: a computer without the account's key is sent to restore,
// one whose key opens the catalog (or opened it before another key was taken up) keeps every book
// listed under the rebuilt one, and a catalog sealed with a key no computer here held stays.
TEST_F(SyncCommands, ACatalogStillArrivingIsWaitedForAndARebuildHidesNoBook) {
  back_up_two_books();
  restore_on(b_);
  const fs::path catalog = account_dir() / "catalog.json";
  const std::string whole = tsm_test::read_file(catalog);
  const Root d{dir_ / "d", dir_ / "d-home"};
  fs::create_directories(d.home);
  ok(d, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  const std::vector<std::vector<std::string>> commands = {{"--json", "sync", "status", "--with-syncing"},
                                                          {"--json", "sync", "push"},
                                                          {"--json", "sync", "pull", "--all"},
                                                          {"--json", "sync", "catalog", "--refresh"},
                                                          {"--json", "sync", "enable"},
                                                          {"--json", "sync", "rebuild", "--yes"}};
  for (const std::string& arriving : {std::string(), whole.substr(0, whole.size() / 2), whole.substr(0, whole.size() - 3)}) {
    tsm_test::write_file(catalog, arriving);
    for (const Root* r : std::initializer_list<const Root*>{&a_, &b_, &d})
      for (const auto& args : commands) EXPECT_EQ(code(*r, args), "sync.catalog_syncing") << args[2] << " " << arriving.size();
    EXPECT_EQ(tsm_test::read_file(catalog), arriving);
    EXPECT_FALSE(fs::exists(account_dir() / "aside"));
  }
  tsm_test::write_file(catalog, whole);

  // A computer new to the account: the passphrase brings the books, a rebuild would hide them.
  const Root n{dir_ / "n", dir_ / "n-home"};
  fs::create_directories(n.home);
  EXPECT_EQ(code(n, {"--json", "sync", "rebuild", "--yes"}), "sync.catalog_identity_missing");
  EXPECT_EQ(tsm_test::read_file(catalog), whole);

  // A rebuild where the key opens the catalog keeps every book, and no computer is refused after it.
  const json rebuilt = last(a_, {"--json", "sync", "rebuild", "--yes"});
  EXPECT_EQ(rebuilt["books_kept"], 2) << rebuilt;
  EXPECT_EQ(last(a_, {"--json", "sync", "catalog"})["books"].size(), 2u);
  EXPECT_EQ(last(b_, {"--json", "sync", "pull", "--all"})["failed"], 0);
  EXPECT_EQ(last(b_, {"--json", "sync", "push"})["committed"], true);
  restore_on(n);
  EXPECT_EQ(travelling(book_at(n, "雨书")), travelling(rain_));
  EXPECT_EQ(travelling(book_at(n, "Sunny Days")), travelling(sun_));

  // A key mismatch: this computer took up another key (here one made for another cloud folder),
  // keeping the one that sealed the catalog beside it. The rebuild brings every book under the key
  // it holds now, and a computer new to the account restores them all.
  const Root x{dir_ / "x", dir_ / "x-home"};
  fs::create_directories(x.home);
  std::vector<std::string> elsewhere = env_of(x);
  for (std::string& kv : elsewhere)
    if (kv.rfind("TESSOMAR_CLOUD=", 0) == 0) kv = "TESSOMAR_CLOUD=" + (dir_ / "other-cloud").string();
  for (const char* arg : {TSM_STANDIN_PATH, "--json", "sync", "enable", "--passphrase-stdin"}) elsewhere.push_back(arg);
  ASSERT_EQ(tsm_test::run_program("/usr/bin/env", elsewhere, kPassphrase).exit_code, 0);
  const json held = json::parse(tsm_test::read_file(a_.data / "backup/identity.json"));
  fs::rename(a_.data / "backup/identity.json", a_.data / "backup" / ("identity." + held["key_id"].get<std::string>() + ".json"));
  fs::copy_file(x.data / "backup/identity.json", a_.data / "backup/identity.json");
  EXPECT_EQ(code(a_, {"--json", "sync", "push"}), "sync.key_changed");
  const json mended = last(a_, {"--json", "sync", "rebuild", "--yes", "--passphrase-stdin"}, kPassphrase);
  EXPECT_EQ(mended["books_kept"], 2) << mended;
  EXPECT_EQ(mended["key_protected"], true) << mended;
  const Root m{dir_ / "m", dir_ / "m-home"};
  fs::create_directories(m.home);
  restore_on(m);
  EXPECT_EQ(travelling(book_at(m, "雨书")), travelling(rain_));
  EXPECT_EQ(travelling(book_at(m, "Sunny Days")), travelling(sun_));

  // Sealed with a key no computer here ever held: the rebuild is refused and nothing moves.
  const std::string planted = json{{"format", 1}, {"key_id", "0123456789abcdef"}, {"generation", 99}, {"sealed", "AAAA"}}.dump();
  tsm_test::write_file(catalog, planted);
  EXPECT_EQ(code(a_, {"--json", "sync", "status", "--with-syncing"}), "sync.needs_rebuild");
  const auto asides = [&] { return tsm_test::list_dir(account_dir() / "aside").size(); };
  const std::size_t before = asides();
  EXPECT_EQ(code(a_, {"--json", "sync", "rebuild", "--yes"}), "sync.rebuild_refused");
  EXPECT_EQ(tsm_test::read_file(catalog), planted);
  EXPECT_EQ(asides(), before);
}

// Each code the backup screens turn into a text, and how it arises.
TEST_F(SyncCommands, FailureCodes) {
  EXPECT_EQ(code(a_, {"--json", "sync", "push"}), "sync.not_enabled");
  EXPECT_EQ(code(a_, {"--json", "sync", "pull", "--all"}), "sync.not_enabled");
  EXPECT_EQ(code(a_, {"--json", "sync", "restore"}), "sync.not_enabled");
  back_up_two_books();
  restore_on(b_);
  const fs::path sun_b = book_at(b_, "Sunny Days");

  {  // Another device holds the writers' lock.
    auto held = tessomar_common::lock_exclusive(account_dir() / "lock", std::chrono::seconds(5));
    ASSERT_TRUE(held);
    EXPECT_EQ(code(a_, {"--json", "sync", "push"}), "sync.cas_busy");
  }
  {  // A live collaboration session holds the book.
    fs::create_directories(sun_ / ".tessomar/crdt");
    tessomar_common::Fd fd(::open((sun_ / ".tessomar/crdt/lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(fd.get(), LOCK_EX), 0);
    EXPECT_EQ(code(a_, {"--json", "--project", sun_.string(), "sync", "off", "--yes"}), "sync.session_active");
    EXPECT_EQ(code(a_, {"--json", "sync", "rebuild", "--yes"}), "sync.session_active");
  }
  {  // Another device commits the same book between this push's read and its commit.
    tsm_test::write_file(sun_ / "one.md", "A.\n");
    auto push = stream(a_, {"--json", "sync", "push"}, hold_at_step("commit"));
    wait_for_hold();
    tsm_test::write_file(sun_b / "one.md", "B.\n");
    EXPECT_EQ(last(b_, {"--json", "sync", "push"})["committed"], true);
    release();
    const json answer = json::parse(push->next_line().value_or("null"));
    EXPECT_EQ(answer["error"]["code"], "sync.intent_stale") << answer;
    fs::remove(release_);
    fs::remove(release_.string() + ".reached");
    EXPECT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  }
  // A book turned off, or put back in a new room, by another device while this one uploads it.
  for (const auto& [other, want] : {std::pair<std::vector<std::vector<std::string>>, const char*>{
                                        {{"sync", "off", "--yes"}}, "sync.room_tombed"},
                                    {{{"sync", "off", "--yes"}, {"sync", "on"}}, "sync.room_mismatch"}}) {
    ok(a_, {"--json", "--project", sun_.string(), "sync", "on"});
    auto on = stream(a_, {"--json", "--project", sun_.string(), "sync", "on"}, hold_at_step("posted"));
    wait_for_hold();
    for (std::vector<std::string> args : other) {
      args.insert(args.begin(), {"--json", "--project", sun_b.string()});
      ok(b_, args);
    }
    release();
    std::string last_line;
    while (auto line = on->next_line()) last_line = *line;
    EXPECT_EQ(json::parse(last_line)["error"]["code"], want) << last_line;
    fs::remove(release_);
    fs::remove(release_.string() + ".reached");
  }
  {  // A first upload that never finished.
    const fs::path fresh = make_book(a_, "半途", {{"a.md", "a\n"}});
    auto on = stream(a_, {"--json", "--project", fresh.string(), "sync", "on"}, hold_at_step("enabled"));
    wait_for_hold();
    on->kill_and_reap();
    EXPECT_EQ(code(a_, {"--json", "--project", fresh.string(), "sync", "off", "--yes"}), "sync.on_in_flight");
    bool incomplete = false;
    ok(c_, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
    for (const json& l : ok(c_, {"--json", "sync", "pull", "--all"})) incomplete |= l.value("status", "") == "incomplete";
    EXPECT_TRUE(incomplete);
    EXPECT_EQ(book_at(c_, "半途"), fs::path());
    fs::remove(release_);
    fs::remove(release_.string() + ".reached");
  }
  {  // Two copies of one book that differ: which one is the book?
    const fs::path copy = a_.projects() / "雨书的副本";
    fs::copy(rain_, copy, fs::copy_options::recursive);
    tsm_test::write_file(copy / "雨夜.md", "副本里改过。\n");
    auto meta = tessomar_project::read_meta(copy);
    ASSERT_TRUE(meta);
    ASSERT_TRUE(tessomar_workspace::register_meta_at(a_.data, copy, meta->id, "雨书"));
    EXPECT_EQ(code(a_, {"--json", "--project", rain_.string(), "sync", "on"}), "sync.hold_back");
    const json pushed = last(a_, {"--json", "sync", "push"});
    EXPECT_EQ(pushed["committed"], false) << pushed;
    EXPECT_EQ(pushed["held_back"].size(), 1u) << pushed;
  }
  // Wrong command lines.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "sync", "pull"}, {"--json", "sync", "pull", "--all", "--lineage", "x"},
        {"--json", "sync", "on"}, {"--json", "sync", "status", "extra"}, {"--json", "sync", "teleport"}})
    EXPECT_EQ(at(a_, args).exit_code, 2) << args.back();
  EXPECT_EQ(code(a_, {"--json", "sync", "pull", "--lineage", "no-such-book"}), "sync.not_in_cloud");
}

// A push killed anywhere loses nothing: a fresh root pulls every book as one whole version that
// was pushed, or is told the book is not complete.
// The cloud folder is written by the sync client and whoever shares the account: what is planted
// in the account's folder is refused with a failure that says why, within a bound (never a hang or
// an abort), nothing is written where a link points, and the account works again once it is gone.
TEST_F(SyncCommands, WhatIsPlantedInTheCloudFolderIsRefused) {
  using tsm_test::Planted;
  back_up_two_books();
  const fs::path account = account_dir();
  const fs::path outside = dir_ / "outside";
  const std::string catalog = tsm_test::read_file(account / "catalog.json");
  // `sync status` within a bound: its failure's code and the whole answer.
  auto status = [&](const std::string& shown) {
    Ran ran;
    EXPECT_TRUE(tsm_test::ends_within([&] { ran = at(a_, {"--json", "sync", "status", "--with-syncing"}); })) << shown;
    EXPECT_EQ(ran.exit_code, 1) << shown << ": " << ran.out << ran.err;
    return ran.out;
  };
  struct Case {
    std::string at;
    Planted what;
    std::string words;
  };
  const Case cases[] = {{"catalog.json", Planted::sparse_giant, "大得不正常"},
                        {"catalog.json", Planted::fifo, "链接、管道"},
                        {"catalog.json", Planted::link, "链接、管道"},
                        {"identity.json", Planted::fifo, "链接、管道"}};
  for (const Case& c : cases) {
    const std::string shown = c.at + " as " + tsm_test::planted_name(c.what);
    fs::remove_all(outside);
    tsm_test::write_file(outside / "catalog.json", catalog);
    const std::string saved = tsm_test::read_file(account / c.at);
    tsm_test::plant(account / c.at, c.what, outside / "catalog.json");
    const std::string out = status(shown);
    EXPECT_NE(out.find("sync.unsafe_file"), std::string::npos) << shown << ": " << out;
    EXPECT_NE(out.find(c.words), std::string::npos) << shown << ": " << out;
    EXPECT_EQ(tsm_test::tree_of(outside), std::vector<std::string>{"catalog.json"}) << shown;
    fs::remove(account / c.at);
    tsm_test::write_file(account / c.at, saved);
  }

  // A link or a pipe at the writers' lock: a push is refused, and no lock appears where it points.
  for (Planted what : {Planted::fifo, Planted::link}) {
    fs::remove_all(outside);
    fs::create_directories(outside);
    tsm_test::plant(account / "lock", what, outside / "lock");
    Ran ran;
    ASSERT_TRUE(tsm_test::ends_within([&] { ran = at(a_, {"--json", "sync", "push"}); })) << tsm_test::planted_name(what);
    EXPECT_EQ(ran.exit_code, 1) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("锁文件"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("sync.unsafe_file"), std::string::npos) << ran.out;
    EXPECT_EQ(tsm_test::tree_of(outside), std::vector<std::string>()) << tsm_test::planted_name(what);
    fs::remove(account / "lock");
  }

  // The account's folder, or its blobs, replaced by a link to a folder of the author's: nothing is
  // read from there or written into it.
  for (const std::string place : {"", "blobs"}) {
    const fs::path moved = dir_ / "moved";
    const fs::path at_place = place.empty() ? account : account / place;
    fs::remove_all(outside);
    fs::create_directories(outside);
    fs::rename(at_place, moved);
    fs::create_directory_symlink(outside, at_place);
    tsm_test::write_file(sun_ / "one.md", "Changed " + place + ".\n");
    Ran ran;
    ASSERT_TRUE(tsm_test::ends_within([&] { ran = at(a_, {"--json", "sync", "push"}); })) << place;
    // Without the account's folder nothing goes; without its blobs each book fails on its own.
    EXPECT_EQ(ran.exit_code, place.empty() ? 1 : 0) << place << ": " << ran.out << ran.err;
    EXPECT_NE(ran.out.find("不是文件夹"), std::string::npos) << place << ": " << ran.out;
    EXPECT_NE(ran.out.find("sync.unsafe_file"), std::string::npos) << place << ": " << ran.out;
    EXPECT_EQ(ran.out.find("\"committed\":true"), std::string::npos) << place << ": " << ran.out;
    EXPECT_EQ(tsm_test::tree_of(outside), std::vector<std::string>()) << place;
    fs::remove(at_place);
    fs::rename(moved, at_place);
  }
  EXPECT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
}

TEST_F(SyncCommands, KilledPushesAndPullsNeverLeaveAHalfBook) {
  back_up_two_books();
  const fs::path third = make_book(a_, "第三本", {{"a.md", "v0\n"}});
  ok(a_, {"--json", "--project", third.string(), "sync", "on"});
  const std::vector<fs::path> books{rain_, sun_, third};
  std::mt19937 random(20261216);
  // Every book carries one version number in a card and an attachment; a whole book has one.
  const auto write_version = [&](const fs::path& book, int v) {
    tsm_test::write_file(book / "版本.md", "v" + std::to_string(v) + "\n");
    tsm_test::write_file(book / "附件.bin", "v" + std::to_string(v) + "\n" + std::string(64 * 1024 + v, 'x'));
  };
  const auto version_of = [](const fs::path& book) -> std::optional<std::string> {
    if (!fs::exists(book / "版本.md")) return std::nullopt;
    const std::string card = tsm_test::read_file(book / "版本.md");
    const std::string attachment = tsm_test::read_file(book / "附件.bin");
    EXPECT_EQ(attachment.substr(0, card.size()), card) << book;
    return card;
  };
  for (int v = 1; v <= 100; ++v) {
    for (const fs::path& b : books) write_version(b, v);
    auto push = stream(a_, {"--json", "sync", "push"});
    ::usleep(std::uniform_int_distribution<int>(0, 60'000)(random));
    push->kill_and_reap();
  }
  ok(c_, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  for (const json& l : ok(c_, {"--json", "sync", "pull", "--all"})) {
    if (l.contains("status")) {
      EXPECT_TRUE(l["status"] == "landed" || l["status"] == "incomplete") << l;
    }
  }
  for (const char* title : {"雨书", "Sunny Days", "第三本"}) {
    const fs::path landed = book_at(c_, title);
    if (!landed.empty()) version_of(landed);
  }

  // The last version goes up whole; pulls on B (updating) and a fresh D (landing) are killed.
  ASSERT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  const Root d{dir_ / "d", dir_ / "d-home"};
  fs::create_directories(d.home);
  ok(d, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  for (int round = 0; round < 15; ++round) {
    for (const Root* r : std::initializer_list<const Root*>{&c_, &d}) {
      auto pull = stream(*r, {"--json", "sync", "pull", "--all"});
      ::usleep(std::uniform_int_distribution<int>(0, 40'000)(random));
      pull->kill_and_reap();
      const json status = last(*r, {"--json", "sync", "status", "--with-syncing"});
      std::set<std::string> unchecked;
      for (const json& s : status["skipped"]) unchecked.insert(s["path"]);
      for (const json& p : last(*r, {"--json", "projects", "ls"})) {
        // A book half updated says so; every other book in the library is one whole version.
        if (!unchecked.contains(p["root"])) version_of(p["root"].get<std::string>());
      }
    }
  }
  for (const Root* r : std::initializer_list<const Root*>{&c_, &d}) {
    ok(*r, {"--json", "sync", "pull", "--all"});
    for (const auto& [title, book] : {std::pair{"雨书", rain_}, {"Sunny Days", sun_}, {"第三本", third}})
      EXPECT_EQ(travelling(book_at(*r, title)), travelling(book)) << title;
  }
}

// Two computers push at once: each either commits, or is told to try again, or, having merged the
// other's text before it lost the race, tells the card it kept twice; the cloud stays one readable
// catalog of whole books.
TEST_F(SyncCommands, TwoRootsPushingAtOnce) {
  back_up_two_books();
  restore_on(b_);
  const fs::path rain_b = book_at(b_, "雨书");
  std::set<std::string> versions;
  for (int round = 0; round < 10; ++round) {
    const std::string va = "A" + std::to_string(round) + "\n", vb = "B" + std::to_string(round) + "\n";
    versions.insert(va);
    versions.insert(vb);
    tsm_test::write_file(rain_ / "雨夜.md", va);
    tsm_test::write_file(rain_b / "雨夜.md", vb);
    Ran ra, rb;
    std::thread other([&] { rb = at(b_, {"--json", "sync", "push"}); });
    ra = at(a_, {"--json", "sync", "push"});
    other.join();
    for (const Ran* r : {&ra, &rb}) {
      const auto lines = tsm_test::json_lines(r->out);
      ASSERT_EQ(lines.size(), 1u) << r->out << r->err;
      if (r->exit_code == 0) {
        EXPECT_TRUE(lines[0]["committed"] == true || !lines[0]["conflicts"].empty()) << r->out;
      } else {
        const std::string c = lines[0]["error"]["code"];
        EXPECT_TRUE(c == "sync.intent_stale" || c == "sync.cas_busy") << r->out;
      }
    }
    ok(a_, {"--json", "sync", "status", "--with-syncing"});
  }
  restore_on(c_);
  EXPECT_TRUE(versions.contains(tsm_test::read_file(book_at(c_, "雨书") / "雨夜.md")));
}

// Two computers edit different cards and one same card of a book and back up in every order: no
// line of either is lost, the card changed on both keeps both texts side by side, the command that
// merged names the card and where the other text is, the other computer's pull or push that brings
// the kept text names it once too (as its own text beside), and both computers end with the same
// book.
TEST_F(SyncCommands, TwoComputersEditingOneBookLoseNoLine) {
  struct Order {
    const char* what;
    std::vector<std::pair<const Root*, const char*>> steps;
  };
  ok(a_, {"--json", "sync", "enable", "--passphrase-stdin"}, kPassphrase);
  restore_on(b_);
  const std::vector<Order> orders = {
      {"B pushes; A pulls, then pushes; B pulls", {{&b_, "push"}, {&a_, "pull"}, {&a_, "push"}, {&b_, "pull"}}},
      {"B pushes; A pushes over it; B pulls", {{&b_, "push"}, {&a_, "push"}, {&b_, "pull"}}},
      {"A pushes; B pushes over it; A pulls", {{&a_, "push"}, {&b_, "push"}, {&a_, "pull"}}},
      {"both pull first; B pushes; A pushes; both pull", {{&a_, "pull"}, {&b_, "pull"}, {&b_, "push"}, {&a_, "push"},
                                                          {&b_, "pull"}, {&a_, "pull"}}},
  };
  for (std::size_t n = 0; n < orders.size(); ++n) {
    const Order& order = orders[n];
    const std::string title = "合写" + std::to_string(n);
    const fs::path book_a = make_book(a_, title, {{"X.md", "共同的开头。\n"}, {"Y.md", "Y 的开头。\n"}, {"Z.md", "Z 的开头。\n"}});
    ok(a_, {"--json", "--project", book_a.string(), "sync", "on"});
    ok(b_, {"--json", "sync", "pull", "--all"});
    const fs::path book_b = book_at(b_, title);
    ASSERT_FALSE(book_b.empty()) << order.what;
    const std::string tag = std::to_string(n);
    const std::map<std::string, std::pair<const Root*, std::string>> edits = {
        {"A 在 X 上加的一行 " + tag, {&a_, "X.md"}}, {"A 在 Y 上加的一行 " + tag, {&a_, "Y.md"}},
        {"B 在 X 上加的一行 " + tag, {&b_, "X.md"}}, {"B 在 Z 上加的一行 " + tag, {&b_, "Z.md"}}};
    for (const auto& [line, where] : edits) {
      const fs::path card = (where.first == &a_ ? book_a : book_b) / where.second;
      tsm_test::write_file(card, tsm_test::read_file(card) + line + "\n");
    }
    // What the commands that merged said, and what the other computer was told.
    json told = json::array(), told_mine = json::array();
    for (const auto& [root, verb] : order.steps) {
      std::vector<std::string> args{"--json", "sync", verb};
      if (std::string_view(verb) == "pull") args.push_back("--all");
      for (const json& l : ok(*root, args)) {
        if (std::string_view(verb) == "push") {
          EXPECT_EQ(l["committed"], true) << order.what << " " << l;
        }
        for (const json& c : l.value("conflicts", json::array())) (c.value("mine_beside", false) ? told_mine : told).push_back(c);
      }
    }
    ASSERT_EQ(told.size(), 1u) << order.what << " " << told;
    EXPECT_EQ(told[0]["card"], "X.md") << order.what;
    const std::string beside = told[0]["beside"];
    ASSERT_EQ(told_mine.size(), 1u) << order.what << " " << told_mine;
    EXPECT_EQ(told_mine[0]["card"], "X.md") << order.what;
    EXPECT_EQ(told_mine[0]["beside"], beside) << order.what;
    for (const fs::path& book : {book_a, book_b}) {
      const std::set<std::string> lines = lines_of(book);
      for (const auto& [line, where] : edits) EXPECT_TRUE(lines.contains(line)) << order.what << ": " << line << " in " << book;
      // The card keeps one side's text, the card right after it the other's.
      const std::string x = tsm_test::read_file(book / "X.md"), other = tsm_test::read_file(book / beside);
      const bool a_kept = x.find("A 在 X") != std::string::npos;
      EXPECT_NE(a_kept, x.find("B 在 X") != std::string::npos) << order.what << ": " << x;
      EXPECT_NE(other.find(a_kept ? "B 在 X" : "A 在 X"), std::string::npos) << order.what << ": " << other;
      auto project = tessomar_project::Project::open_impl(book, true);
      ASSERT_TRUE(project) << order.what;
      std::vector<std::string> shown;
      for (const auto& card : project->list_cards(tessomar_project::Project::Bodies::skip))
        shown.push_back(std::string(project->node_rel_path(card.id).value_or("")));
      const auto at = std::find(shown.begin(), shown.end(), "X.md");
      ASSERT_NE(at, shown.end()) << order.what;
      ASSERT_NE(at + 1, shown.end()) << order.what;
      EXPECT_EQ(*(at + 1), beside) << order.what;
    }
    EXPECT_EQ(travelling(book_a), travelling(book_b)) << order.what;
  }
}

// A push that merged a card changed on both computers and then lost the commit race to another
// computer does not say it changed nothing: it tells the card kept twice as a pass that did not
// finish, the next push commits without telling it again, and the other computer is told by its
// pull.
TEST_F(SyncCommands, APushThatMergedAndLostTheRaceTellsWhatItKept) {
  back_up_two_books();
  restore_on(b_);
  const fs::path sun_b = book_at(b_, "Sunny Days");
  tsm_test::write_file(sun_b / "one.md", "B.\n");
  ASSERT_EQ(last(b_, {"--json", "sync", "push"})["committed"], true);
  tsm_test::write_file(sun_ / "one.md", "A.\n");
  auto push = stream(a_, {"--json", "sync", "push"}, hold_at_step("commit"));
  wait_for_hold();
  tsm_test::write_file(sun_b / "two.md", "B again.\n");
  ASSERT_EQ(last(b_, {"--json", "sync", "push"})["committed"], true);
  release();
  const json raced = json::parse(push->next_line().value_or("null"));
  EXPECT_FALSE(raced.contains("error")) << raced;
  EXPECT_EQ(raced["committed"], false) << raced;
  ASSERT_EQ(raced["conflicts"].size(), 1u) << raced;
  EXPECT_EQ(raced["conflicts"][0]["card"], "one.md");
  const std::string beside = raced["conflicts"][0]["beside"];
  EXPECT_EQ(tsm_test::read_file(sun_ / beside), "B.\n");
  fs::remove(release_);
  fs::remove(release_.string() + ".reached");
  const json next = last(a_, {"--json", "sync", "push"});
  EXPECT_EQ(next["committed"], true) << next;
  EXPECT_EQ(next["conflicts"], json::array()) << next;
  json pulled;
  for (const json& l : ok(b_, {"--json", "sync", "pull", "--all"}))
    if (l.value("title", "") == "Sunny Days") pulled = l;
  ASSERT_EQ(pulled["conflicts"].size(), 1u) << pulled;
  EXPECT_EQ(pulled["conflicts"][0], json({{"card", "one.md"}, {"beside", beside}, {"mine_beside", true}}));
  for (const json& l : ok(b_, {"--json", "sync", "pull", "--all"})) EXPECT_FALSE(l.contains("conflicts")) << l;
  EXPECT_EQ(travelling(sun_b), travelling(sun_));
}

// A card kept twice is told on every computer that receives it, once each: on the one that kept
// both, on the one whose text went beside, and on a third that changed neither, whether the merge
// ran in a push or in a pull; later pushes and pulls tell nothing more, and changes that keep one
// text per card tell nothing at all. Once the author has removed the cards beside, a computer that
// takes the book in afterwards hears nothing of them.
TEST_F(SyncCommands, EveryComputerIsToldOnceOfEachCardKeptTwice) {
  ok(a_, {"--json", "sync", "enable", "--passphrase-stdin"}, kPassphrase);
  const fs::path book_a = make_book(a_, "三人", {{"X.md", "开头。\n"}, {"Y.md", "另一张。\n"}});
  ok(a_, {"--json", "--project", book_a.string(), "sync", "on"});
  restore_on(b_);
  restore_on(c_);
  const fs::path book_b = book_at(b_, "三人"), book_c = book_at(c_, "三人");
  // What a command told of cards kept twice, each as "<card> → <beside> <whose text is beside>".
  using Said = std::vector<std::string>;
  const auto told = [&](const Root& r, const std::string& verb) {
    std::vector<std::string> args{"--json", "sync", verb};
    if (verb == "pull") args.push_back("--all");
    Said out;
    for (const json& l : ok(r, args))
      for (const json& c : l.value("conflicts", json::array()))
        out.push_back(c["card"].get<std::string>() + " → " + c["beside"].get<std::string>() +
                      (c.value("mine_beside", false) ? " mine" : c.value("kept_elsewhere", false) ? " elsewhere" : " theirs"));
    return out;
  };
  // Every computer's pushes and pulls from now on tell nothing.
  const auto all_quiet = [&](const char* when) {
    for (const Root* r : {&a_, &b_, &c_})
      for (const char* verb : {"pull", "push", "pull"}) EXPECT_EQ(told(*r, verb), Said{}) << when << " " << r->data << " " << verb;
  };
  // `first` changes `card` and pushes; `keeper` changes it too, and its `verb` keeps both texts and
  // tells it there, once, as the other computer's text beside: "<card> → <beside>".
  const auto kept_both = [&](const Root& first, const fs::path& first_book, const Root& keeper, const fs::path& keeper_book,
                             const std::string& card, const std::string& verb) {
    tsm_test::write_file(first_book / card, "first's " + card + "\n");
    EXPECT_EQ(told(first, "push"), Said{});
    tsm_test::write_file(keeper_book / card, "keeper's " + card + "\n");
    const Said said = told(keeper, verb);
    EXPECT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    const std::string kept = said.empty() ? std::string() : said[0].substr(0, said[0].rfind(' '));
    EXPECT_EQ(said, Said{kept + " theirs"});
    EXPECT_TRUE(kept.starts_with(card + " → ")) << kept;
    return kept;
  };

  tsm_test::write_file(book_a / "Y.md", "A 改了 Y。\n");
  tsm_test::write_file(book_b / "X.md", "B 改了 X。\n");
  EXPECT_EQ(told(a_, "push"), Said{});
  EXPECT_EQ(told(b_, "push"), Said{});
  all_quiet("one text per card");

  // A's push keeps both texts of X.
  const std::string x = kept_both(b_, book_b, a_, book_a, "X.md", "push");
  EXPECT_EQ(told(b_, "pull"), Said{x + " mine"});
  EXPECT_EQ(told(c_, "pull"), Said{x + " elsewhere"});
  all_quiet("after X");

  // A's pull keeps both texts of Y; the others are told once A has pushed. B held C's text too
  // when A kept both: the card beside holds B's version as well.
  const std::string y = kept_both(c_, book_c, a_, book_a, "Y.md", "pull");
  EXPECT_EQ(told(b_, "pull"), Said{});
  EXPECT_EQ(told(a_, "push"), Said{});
  EXPECT_EQ(told(b_, "pull"), Said{y + " mine"});
  EXPECT_EQ(told(c_, "pull"), Said{y + " mine"});
  all_quiet("after Y");

  // A computer new to the book is told of both while both cards beside are there, and of neither
  // once the author has removed them.
  const Root d{dir_ / "d", dir_ / "d-home"}, e{dir_ / "e", dir_ / "e-home"};
  for (const Root* r : {&d, &e}) fs::create_directories(r->home);
  ok(d, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  EXPECT_EQ(told(d, "pull"), (Said{x + " elsewhere", y + " elsewhere"}));
  EXPECT_EQ(told(d, "pull"), Said{});
  for (const std::string& kept : {x, y}) fs::remove(book_b / kept.substr(kept.find("→ ") + 4));
  tsm_test::rescan(book_b);
  EXPECT_EQ(told(b_, "push"), Said{});
  ok(e, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  EXPECT_EQ(told(e, "pull"), Said{});
  EXPECT_EQ(lines_of(book_at(e, "三人")), lines_of(book_b));
}

// Three computers change one card: A pushes, C pulls, B pushes, and then all settle. Two merges on
// two computers keep the same file beside the card, yet each computer is told each card kept twice
// once, and every sentence is true of its own disk when it is said: "the other version is beside"
// (its own text in the card), "this computer's version is beside", or "changed on two other
// computers" (its own text in neither).
TEST_F(SyncCommands, ThreeComputersAreEachToldOnceAndTruly) {
  ok(a_, {"--json", "sync", "enable", "--passphrase-stdin"}, kPassphrase);
  const fs::path book_a = make_book(a_, "三台", {{"X.md", "开头。\n"}});
  ok(a_, {"--json", "--project", book_a.string(), "sync", "on"});
  restore_on(b_);
  restore_on(c_);
  const std::map<const Root*, std::pair<fs::path, std::string>> own = {
      {&a_, {book_a, "A 写的 X。"}}, {&b_, {book_at(b_, "三台"), "B 写的 X。"}}, {&c_, {book_at(c_, "三台"), "C 写的 X。"}}};
  for (const auto& [r, mine] : own) tsm_test::write_file(mine.first / "X.md", mine.second + "\n");
  std::map<const Root*, std::multiset<std::string>> told;
  const auto run = [&](const Root& r, const std::string& verb) {
    std::vector<std::string> args{"--json", "sync", verb};
    if (verb == "pull") args.push_back("--all");
    const auto& [book, text] = own.at(&r);
    const auto holds = [&](const std::string& rel) { return tsm_test::read_file(book / rel).find(text) != std::string::npos; };
    for (const json& l : ok(r, args))
      for (const json& c : l.value("conflicts", json::array())) {
        const std::string card = c["card"], beside = c["beside"];
        const std::string said = r.data.filename().string() + " " + verb + ": " + card + " → " + beside;
        told[&r].insert(card + " → " + beside);
        if (c.value("mine_beside", false)) {
          EXPECT_TRUE(holds(beside)) << said << " (this computer's version beside)";
        } else if (c.value("kept_elsewhere", false)) {
          EXPECT_FALSE(holds(beside) || holds(card)) << said << " (changed on two other computers)";
        } else {
          EXPECT_TRUE(holds(card) && !holds(beside)) << said << " (the other version beside)";
        }
      }
  };
  run(a_, "push");
  run(c_, "pull");
  run(b_, "push");
  for (int round = 0; round < 3; ++round)
    for (const Root* r : {&c_, &a_, &b_}) {
      run(*r, "push");
      run(*r, "pull");
    }
  for (const auto& [r, said] : told) {
    for (const std::string& kept : said) EXPECT_EQ(said.count(kept), 1u) << r->data << " was told twice: " << kept;
    EXPECT_FALSE(said.empty()) << r->data;
  }
  // Every computer ends with the same book, and no line of any is lost.
  const auto lines = lines_of(book_a);
  for (const auto& [r, mine] : own) {
    EXPECT_EQ(lines_of(mine.first), lines) << r->data;
    EXPECT_TRUE(lines.contains(mine.second)) << mine.second;
  }
}

// A push that has to merge, killed anywhere, loses nothing: the next push finishes the merge, the
// card changed on both sides keeps both texts once, and no temporary file stays behind.
TEST_F(SyncCommands, MergingPushesKilledAnywhereLoseNoLine) {
  back_up_two_books();
  restore_on(b_);
  const fs::path rain_b = book_at(b_, "雨书");
  tsm_test::write_file(rain_b / "雨夜.md", "B 改的雨夜。\n");
  tsm_test::write_file(rain_b / "新卡.md", "B 新写的一张。\n");
  ASSERT_EQ(last(b_, {"--json", "sync", "push"})["committed"], true);
  tsm_test::write_file(rain_ / "雨夜.md", "A 改的雨夜。\n");
  tsm_test::write_file(rain_ / "第一章/小节/空行.md", "A 补的一行。\n");
  {  // Killed in the middle of the merge: the book says it is half merged.
    auto push = stream(a_, {"--json", "sync", "push"}, hold_at_step("merge"));
    wait_for_hold();
    push->kill_and_reap();
    fs::remove(release_.string() + ".reached");
    const json status = last(a_, {"--json", "sync", "status", "--with-syncing"});
    ASSERT_EQ(status["skipped"].size(), 1u) << status;
    EXPECT_EQ(status["skipped"][0]["path"], rain_.string());
  }
  std::mt19937 random(20261217);
  for (int round = 0; round < 40; ++round) {
    auto push = stream(a_, {"--json", "sync", "push"});
    ::usleep(std::uniform_int_distribution<int>(0, 50'000)(random));
    push->kill_and_reap();
  }
  ASSERT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  ok(b_, {"--json", "sync", "pull", "--all"});
  for (const fs::path& book : {rain_, rain_b}) {
    const std::set<std::string> lines = lines_of(book);
    for (const char* line : {"B 改的雨夜。", "B 新写的一张。", "A 改的雨夜。", "A 补的一行。"})
      EXPECT_TRUE(lines.contains(line)) << line << " in " << book;
    int copies = 0;
    for (const auto& e : fs::recursive_directory_iterator(book))
      copies += e.is_regular_file() && tsm_test::read_file(e.path()) == "B 改的雨夜。\n";
    EXPECT_EQ(copies, 1) << book;
  }
  EXPECT_EQ(travelling(rain_), travelling(rain_b));
  EXPECT_EQ(temporaries(cloud_), std::vector<std::string>{});
  EXPECT_EQ(temporaries(a_.data / "backup"), std::vector<std::string>{});
}

// Merging pushes and pulls on two computers, each killed at its first step, then at its second, and
// so on until one run finishes, while both keep editing one card: whatever step a kill lands on
// (a kept-both card half written included), every line either computer wrote ends in a card on
// both, and the run that finishes leaves no temporary file in the book, the data root or the cloud.
TEST_F(SyncCommands, MergesKilledAtEveryStepLoseNoLine) {
  ok(a_, {"--json", "sync", "enable", "--passphrase-stdin"}, kPassphrase);
  const fs::path book_a = make_book(a_, "合写", {{"X.md", "开头。\n"}});
  ok(a_, {"--json", "--project", book_a.string(), "sync", "on"});
  restore_on(b_);
  const fs::path book_b = book_at(b_, "合写");
  ASSERT_FALSE(book_b.empty());
  // The lines each computer wrote, and those the cloud holds since the last push.
  std::map<const Root*, std::set<std::string>> written;
  std::set<std::string> in_cloud = lines_of(book_a);
  const auto add_line = [&](const Root& r, const fs::path& card, const std::string& line) {
    tsm_test::write_file(card, (fs::exists(card) ? tsm_test::read_file(card) : std::string()) + line + "\n");
    written[&r].insert(line);
  };
  int kills = 0;
  // `verb` on `r`, killed at step 1 of a first run, step 2 of the next, … until a run finishes.
  // Then the book holds every line of the cloud's and its own, and no temporary file is left.
  const auto killed_until_done = [&](const Root& r, const fs::path& book, const std::string& verb) {
    std::vector<std::string> args{"--json", "sync", verb};
    if (verb == "pull") args.push_back("--all");
    for (int step = 1;; ++step) {
      std::vector<std::string> full = env_of(r);
      full.push_back("TESSOMAR_CLOUD_KILL_AT=" + std::to_string(step));
      full.push_back(TSM_STANDIN_PATH);
      full.insert(full.end(), args.begin(), args.end());
      const Ran ran = tsm_test::run_program("/usr/bin/env", full);
      if (ran.exit_code == -1) {
        ++kills;
        continue;
      }
      ASSERT_EQ(ran.exit_code, 0) << verb << " " << ran.out << ran.err;
      const std::string where = verb + " after " + std::to_string(step - 1) + " kills in " + book.string();
      if (verb == "push") {
        EXPECT_EQ(tsm_test::json_lines(ran.out).back()["committed"], true) << where << " " << ran.out;
      }
      const std::set<std::string> lines = lines_of(book);
      for (const auto* from : {&in_cloud, &written[&r]})
        for (const std::string& line : *from) EXPECT_TRUE(lines.contains(line)) << line << ": " << where;
      if (verb == "push") in_cloud = lines;
      for (const fs::path& dir : {book, r.data / "backup", cloud_})
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << where;
      return;
    }
  };
  for (int round = 0; round < 10; ++round) {
    const std::string n = std::to_string(round);
    add_line(a_, book_a / "X.md", "A 写的第 " + n + " 行");
    add_line(a_, book_a / ("A" + n + ".md"), "A 的新卡 " + n);
    add_line(b_, book_b / "X.md", "B 写的第 " + n + " 行");
    killed_until_done(b_, book_b, "push");
    // A's push keeps both texts of X; B's pull, after B wrote X again, keeps both once more.
    killed_until_done(a_, book_a, "push");
    add_line(b_, book_b / "X.md", "B 又写的第 " + n + " 行");
    killed_until_done(b_, book_b, "pull");
    killed_until_done(b_, book_b, "push");
    killed_until_done(a_, book_a, "pull");
    ASSERT_EQ(travelling(book_a), travelling(book_b)) << "round " << round;
  }
  EXPECT_GE(kills, 200);
}

// The backup key in the cloud folder is wrapped by the author's passphrase: nothing there holds the
// key, a new computer needs the passphrase, a wrong one is refused in plain words, and backups made
// before passphrases keep working until the next backup given one wraps their key.
TEST_F(SyncCommands, TheCloudHoldsTheKeyOnlyWrappedByThePassphrase) {
  EXPECT_EQ(code(a_, {"--json", "sync", "enable"}), "sync.passphrase_needed");
  EXPECT_EQ(code(a_, {"--json", "sync", "enable", "--passphrase-stdin"}, "短口令"), "sync.passphrase_short");
  for (const char* weak : {"12345678", "password", "aaaaaaaa", "        ", "qwertyuiop", "哈哈哈哈哈哈哈哈", "一二三四五六七八",
                           "我爱你中国我爱你中国", "1234 一二三四"}) {
    Ran ran = at(a_, {"--json", "sync", "enable", "--passphrase-stdin"}, std::string(weak));
    const auto lines = tsm_test::json_lines(ran.out);
    ASSERT_FALSE(lines.empty()) << weak;
    EXPECT_EQ(lines.back()["error"]["code"], "sync.passphrase_weak") << weak;
    EXPECT_NE(lines.back()["error"]["message"].get<std::string>().find("太好猜"), std::string::npos) << weak;
  }
  // What cannot be a passphrase at all says so, never "weak" for the text before a NUL or "too
  // short" for bytes that are not text.
  using namespace std::string_literals;
  for (const std::string& unusable : {"Violet-Harbor\0-Quartz-2931"s, "Violet-Harbor\tQuartz-2931"s, "Violet-Harbor-\xff\xfe-Quartz"s})
    EXPECT_EQ(code(a_, {"--json", "sync", "enable", "--passphrase-stdin"}, unusable), "sync.passphrase_unusable") << unusable;
  EXPECT_FALSE(fs::exists(a_.data / "backup/identity.json"));
  back_up_two_books();
  // The key is wrapped at the cost the test asked for, and the file says so for its readers.
  EXPECT_EQ(json::parse(tsm_test::read_file(account_dir() / "identity.json"))["kdf"]["n"], 1u << 10);
  const json identity = json::parse(tsm_test::read_file(a_.data / "backup/identity.json"));
  const std::string key_b64 = identity["key"];
  const auto no_key_in_cloud = [&] {
    std::string raw(48, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                                  reinterpret_cast<const unsigned char*>(key_b64.data()), static_cast<int>(key_b64.size()));
    raw.resize(32);
    ASSERT_EQ(n, 33);
    const std::string hex = tessomar_common::hex_of(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    for (const auto& e : fs::recursive_directory_iterator(cloud_)) {
      if (!e.is_regular_file()) continue;
      const std::string bytes = tsm_test::read_file(e.path());
      for (const std::string& key : {key_b64, raw, hex}) EXPECT_EQ(bytes.find(key), std::string::npos) << e.path();
    }
  };
  no_key_in_cloud();
  EXPECT_EQ(last(a_, {"--json", "sync", "status", "--with-syncing"})["key_protected"], true);

  // A new computer: refused without the passphrase and with a wrong one, restored with the right.
  EXPECT_EQ(last(b_, {"--json", "sync", "status", "--with-syncing"})["restorable"], true);
  EXPECT_EQ(code(b_, {"--json", "sync", "restore"}), "sync.passphrase_needed");
  for (const char* wrong : {"雨夜听风 forgot", "短", ""})
    EXPECT_EQ(code(b_, {"--json", "sync", "restore", "--passphrase-stdin"}, std::string(wrong)),
              std::string_view(wrong).empty() ? "sync.passphrase_needed" : "sync.wrong_passphrase") << wrong;
  EXPECT_FALSE(fs::exists(b_.data / "backup/identity.json"));
  // The passphrase as a terminal sends it, with its line feed.
  ok(b_, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase + "\n");
  EXPECT_EQ(last(b_, {"--json", "sync", "pull", "--all"})["landed"], 2);
  EXPECT_EQ(travelling(book_at(b_, "雨书")), travelling(rain_));

  // The call log of the stand-in says a passphrase came, never what it was.
  const fs::path log = dir_ / "calls.jsonl";
  std::vector<std::string> logged = env_of(c_);
  logged.push_back("TESSOMAR_STANDIN_LOG=" + log.string());
  logged.push_back(TSM_STANDIN_PATH);
  for (const char* arg : {"--json", "sync", "restore", "--passphrase-stdin"}) logged.push_back(arg);
  EXPECT_EQ(tsm_test::run_program("/usr/bin/env", logged, kPassphrase).exit_code, 0);
  EXPECT_EQ(tsm_test::read_file(log).find("雨夜听风"), std::string::npos);

  // A backup from before passphrases (its catalog says nothing of a wrapped key): the plain key in
  // the cloud still restores, and the next backup given a passphrase wraps it.
  fs::copy_file(a_.data / "backup/identity.json", account_dir() / "identity.json", fs::copy_options::overwrite_existing);
  {
    tsm_test::EnvScope before_passphrases{{"TESSOMAR_STANDIN_BEFORE_PASSPHRASES", "1"}};
    tsm_test::write_file(rain_ / "雨夜.md", "旧版备份的雨夜。\n");
    EXPECT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  }
  EXPECT_FALSE(json::parse(tsm_test::read_file(account_dir() / "catalog.json")).contains("key_wrapped"));
  EXPECT_EQ(last(a_, {"--json", "sync", "status", "--with-syncing"})["key_protected"], false);
  const Root d{dir_ / "d", dir_ / "d-home"};
  fs::create_directories(d.home);
  ok(d, {"--json", "sync", "restore"});
  EXPECT_EQ(code(a_, {"--json", "sync", "push", "--passphrase-stdin"}, "password"), "sync.passphrase_weak");
  const json pushed = last(a_, {"--json", "sync", "push", "--passphrase-stdin"}, "新设的取回口令 again");
  EXPECT_EQ(pushed["committed"], true);
  EXPECT_EQ(pushed["key_protected"], true);
  no_key_in_cloud();
  const Root e{dir_ / "e", dir_ / "e-home"};
  fs::create_directories(e.home);
  EXPECT_EQ(code(e, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase), "sync.wrong_passphrase");
  ok(e, {"--json", "sync", "restore", "--passphrase-stdin"}, "新设的取回口令 again");

  // Rebuilding keeps the key and the passphrase the author knows.
  EXPECT_EQ(last(a_, {"--json", "sync", "rebuild", "--yes"})["key_protected"], true);
  no_key_in_cloud();
  const Root f{dir_ / "f", dir_ / "f-home"};
  fs::create_directories(f.home);
  ok(f, {"--json", "sync", "restore", "--passphrase-stdin"}, "新设的取回口令 again");
}

// A damaged object costs only its card: every other file of the book comes back, the damaged one
// is named, and a computer that could not fetch it never pushes over it.
TEST_F(SyncCommands, ADamagedObjectCostsOnlyItsCard) {
  back_up_two_books();
  restore_on(b_);
  const fs::path rain_b = book_at(b_, "雨书");
  // A card whose sealed blob is the largest of the push that adds it (its bytes do not compress).
  std::mt19937 random(7);
  std::string noise(48 * 1024, '\0');
  for (char& ch : noise) ch = static_cast<char>('a' + random() % 26);
  const auto blobs = [&] {
    std::set<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(account_dir() / "blobs"))
      if (e.is_regular_file()) out.insert(e.path());
    return out;
  };
  const auto new_blob = [&](const std::set<fs::path>& before) {
    fs::path largest;
    for (const fs::path& p : blobs())
      if (!before.contains(p) && (largest.empty() || fs::file_size(p) > fs::file_size(largest))) largest = p;
    return largest;
  };
  auto before = blobs();
  tsm_test::write_file(rain_ / "坏卡.md", noise + "\n");
  ASSERT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  const fs::path damaged = new_blob(before);
  const std::string intact = tsm_test::read_file(damaged);
  const std::vector<std::pair<const char*, std::function<void()>>> damages = {
      {"a flipped byte", [&] {
         std::string bytes = intact;
         bytes[bytes.size() / 2] ^= 0x20;
         tsm_test::write_file(damaged, bytes);
       }},
      {"cut short", [&] { tsm_test::write_file(damaged, intact.substr(0, intact.size() / 3)); }},
      {"deleted", [&] { fs::remove(damaged); }},
  };
  int n = 0;
  for (const auto& [what, damage] : damages) {
    damage();
    const Root fresh{dir_ / ("fresh" + std::to_string(n)), dir_ / ("fresh-home" + std::to_string(n))};
    ++n;
    fs::create_directories(fresh.home);
    restore_on(fresh);  // exits 0 and counts no failed book
    const fs::path landed = book_at(fresh, "雨书");
    ASSERT_FALSE(landed.empty()) << what;
    auto want = travelling(rain_);
    want.erase("坏卡.md");
    EXPECT_EQ(travelling(landed), want) << what;
    bool named = false;
    for (const json& l : ok(fresh, {"--json", "sync", "pull", "--all"}))
      named |= l.value("title", "") == "雨书" && l.value("damaged", json::array()) == json::array({"坏卡.md"});
    EXPECT_TRUE(named) << what;
    tsm_test::write_file(damaged, intact);
  }

  // An update: the other changes of the push come in, the damaged card stays as it was here, and
  // this computer's next push leaves the book alone instead of pushing the old text over it.
  ok(b_, {"--json", "sync", "pull", "--all"});
  before = blobs();
  tsm_test::write_file(rain_ / "坏卡.md", noise + "第二稿\n");
  tsm_test::write_file(rain_ / "雨夜.md", "同一趟改的雨夜。\n");
  ASSERT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  fs::remove(new_blob(before));
  ok(b_, {"--json", "sync", "pull", "--all"});
  EXPECT_EQ(tsm_test::read_file(rain_b / "雨夜.md"), "同一趟改的雨夜。\n");
  EXPECT_EQ(tsm_test::read_file(rain_b / "坏卡.md"), noise + "\n");
  tsm_test::write_file(rain_b / "雨夜.md", "B 又改的雨夜。\n");
  const json pushed = last(b_, {"--json", "sync", "push"});
  EXPECT_EQ(pushed["committed"], false) << pushed;
  ASSERT_EQ(pushed["failed"].size(), 1u) << pushed;
  EXPECT_EQ(pushed["failed"][0]["error"]["code"], "sync.blob_missing");
}

// Signed out means signed out: nothing goes to the cloud or comes from it for this computer.
TEST_F(SyncCommands, ASignedOutComputerNeitherBacksUpNorRestores) {
  back_up_two_books();
  ok(a_, {"--json", "auth", "logout"});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "sync", "push"}, {"--json", "sync", "enable"}, {"--json", "sync", "on", "--all"},
        {"--json", "--project", rain_.string(), "sync", "on"}, {"--json", "sync", "pull", "--all"},
        {"--json", "sync", "restore"}, {"--json", "sync", "rebuild", "--yes"},
        {"--json", "--project", sun_.string(), "sync", "off", "--yes"}})
    EXPECT_EQ(code(a_, args), "sync.no_login") << args[2];
  // The periodic save backs nothing up either.
  const auto generation = last(a_, {"--json", "sync", "status", "--with-syncing"})["generation"];
  ok(a_, {"--json", "--project", sun_.string(), "version", "enable"});
  tsm_test::write_file(sun_ / "one.md", "登出以后写的。\n");
  ok(a_, {"--json", "--project", sun_.string(), "version", "save", "-m", "auto", "--auto"});
  EXPECT_EQ(last(a_, {"--json", "sync", "status", "--with-syncing"})["generation"], generation);
}

// One push or pull at a time on one computer, told in its own words; what killed writers left is
// swept by the next push, and only once their process is gone: in the cloud, in the data root and
// in the book (beside a card, in the travelling records, the merge's mark), never a file of the
// author's that only looks like a temporary.
TEST_F(SyncCommands, OverlappingPushesAreToldAndLeftoversSwept) {
  back_up_two_books();
  tsm_test::write_file(sun_ / "one.md", "A.\n");
  auto push = stream(a_, {"--json", "sync", "push"}, hold_at_step("commit"));
  wait_for_hold();
  EXPECT_EQ(code(a_, {"--json", "sync", "push"}), "sync.busy_here");
  EXPECT_EQ(code(a_, {"--json", "sync", "pull", "--all"}), "sync.busy_here");
  release();
  const json answer = json::parse(push->next_line().value_or("null"));
  EXPECT_EQ(answer["committed"], true) << answer;
  fs::remove(release_);
  fs::remove(release_.string() + ".reached");

  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const fs::path blob_folder = *fs::directory_iterator(account_dir() / "blobs");
  const std::string blob(64, 'a');
  const auto leftover = [](const fs::path& target, pid_t pid) {
    return fs::path(target.string() + "." + std::to_string(pid) + ".7.tmp");
  };
  const std::vector<fs::path> dead = {leftover(blob_folder / blob, gone), leftover(account_dir() / "catalog.json", gone),
                                      leftover(a_.data / "backup/state.json", gone), leftover(sun_ / "one.md", gone),
                                      leftover(sun_ / "新卡.md", gone), leftover(sun_ / ".tessomar/tree.yaml", gone),
                                      leftover(sun_ / ".tessomar/cloud-pull.json", gone)};
  const std::vector<fs::path> kept = {leftover(blob_folder / blob, ::getpid()), leftover(sun_ / "one.md", ::getpid()),
                                      leftover(sun_ / "notes", gone)};
  for (const fs::path& p : dead) tsm_test::write_file(p, "half");
  for (const fs::path& p : kept) tsm_test::write_file(p, "still being written, or the author's");
  EXPECT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  for (const fs::path& p : dead) EXPECT_FALSE(fs::exists(p)) << p;
  for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

// A pull never makes folders or files through a link planted in the copy of a book here.
TEST_F(SyncCommands, APullNeverWritesThroughALinkInTheBook) {
  back_up_two_books();
  restore_on(b_);
  const fs::path rain_b = book_at(b_, "雨书");
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  tsm_test::write_file(outside / "their.txt", "someone else's\n");
  fs::remove_all(rain_b / "第一章");
  fs::create_symlink(outside, rain_b / "第一章");
  const auto outside_before = tsm_test::tree_of(outside);
  tsm_test::write_file(rain_ / "第一章/新节/新卡.md", "新写的。\n");
  tsm_test::write_file(rain_ / "第一章/小节/空行.md", "改过的空行。\n");
  ASSERT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  const Ran ran = at(b_, {"--json", "sync", "pull", "--all"});
  EXPECT_EQ(ran.exit_code, 0) << ran.out;
  EXPECT_EQ(tsm_test::json_lines(ran.out).back()["failed"], 1) << ran.out;
  EXPECT_EQ(tsm_test::tree_of(outside), outside_before);
  EXPECT_EQ(tsm_test::read_file(outside / "their.txt"), "someone else's\n");
}

// An attachment changed on both computers keeps both files too, the other one named after it in the
// author's language.
TEST_F(SyncCommands, AnAttachmentChangedOnBothKeepsBothFiles) {
  back_up_two_books();
  restore_on(b_);
  const fs::path rain_b = book_at(b_, "雨书");
  const std::string mine("\x89PNG mine", 9), theirs("\x89PNG theirs", 11);
  tsm_test::write_file(rain_b / "插图/封面.png", theirs);
  ASSERT_EQ(last(b_, {"--json", "sync", "push"})["committed"], true);
  tsm_test::write_file(rain_ / "插图/封面.png", mine);
  ASSERT_TRUE(tessomar_workspace::pref_set("lang", "en"));
  const json pushed = last(a_, {"--json", "sync", "push"});
  ASSERT_EQ(pushed["conflicts"].size(), 1u) << pushed;
  EXPECT_EQ(pushed["conflicts"][0]["card"], "插图/封面.png");
  EXPECT_EQ(pushed["conflicts"][0]["beside"], "插图/封面 (from another computer).png");
  EXPECT_EQ(tsm_test::read_file(rain_ / "插图/封面.png"), mine);
  EXPECT_EQ(tsm_test::read_file(rain_ / "插图/封面 (from another computer).png"), theirs);
  ok(b_, {"--json", "sync", "pull", "--all"});
  EXPECT_EQ(travelling(rain_b), travelling(rain_));
}

}  // namespace

// A catalog put back from an earlier generation, or one written on top of such a copy, is refused
// by every computer that saw a later one, and nothing on their disks changes; the author's re-push
// of what is here brings the cloud past every generation seen.
TEST_F(SyncCommands, AnOlderOrForkedCatalogIsRefusedAndTheDiskKept) {
  back_up_two_books();
  restore_on(b_);
  restore_on(c_);
  const fs::path catalog = account_dir() / "catalog.json";
  const std::string first = tsm_test::read_file(catalog);
  tsm_test::write_file(rain_ / "雨夜.md", "夜里听雨。\n第二行在 A 上。\n");
  ASSERT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  ASSERT_EQ(last(b_, {"--json", "sync", "pull", "--all"})["updated"], 1);
  const fs::path rain_b = book_at(b_, "雨书");
  const fs::path rain_c = book_at(c_, "雨书");

  const auto refused = [&](const Root& r, const std::string& why) {
    const auto a_was = travelling(rain_), b_was = travelling(rain_b);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json", "sync", "pull", "--all"}, std::vector<std::string>{"--json", "sync", "push"}}) {
      Ran ran = at(r, args);
      EXPECT_EQ(ran.exit_code, 1) << why << ran.out;
      const auto lines = tsm_test::json_lines(ran.out);
      ASSERT_FALSE(lines.empty()) << why;
      EXPECT_EQ(lines.back()["error"]["code"], "sync.catalog_rolled_back") << why << ran.out;
      EXPECT_NE(lines.back()["error"]["message"].get<std::string>().find("这台电脑上的书也没有动"), std::string::npos) << why;
    }
    EXPECT_EQ(travelling(rain_), a_was) << why;
    EXPECT_EQ(travelling(rain_b), b_was) << why;
  };
  // A synced drive's "restore previous version".
  tsm_test::write_file(catalog, first);
  refused(a_, "older, on A");
  refused(b_, "older, on B");
  EXPECT_NE(tsm_test::read_file(rain_ / "雨夜.md").find("第二行在 A 上"), std::string::npos);

  // C saw only the first catalog, but A and B left their records of a newer one: C is told too.
  refused(c_, "older than another computer saw, on C");
  // Once those records are lost too, C takes the copy put back and writes its own generations on it.
  fs::remove_all(account_dir() / "seen");
  tsm_test::write_file(rain_c / "雨夜.md", "夜里听雨。\n第三行在 C 上。\n");
  ASSERT_EQ(last(c_, {"--json", "sync", "push"})["committed"], true);
  refused(b_, "the same generation, written by another");
  tsm_test::write_file(rain_c / "雨夜.md", "夜里听雨。\n第四行在 C 上。\n");
  ASSERT_EQ(last(c_, {"--json", "sync", "push"})["committed"], true);
  refused(b_, "a later generation whose history lacks the one seen here");

  // The author's choice on B: its books as they stand go up, above every generation seen.
  const json kept = last(b_, {"--json", "sync", "push", "--keep-local"});
  EXPECT_EQ(kept["committed"], true) << kept;
  EXPECT_EQ(last(a_, {"--json", "sync", "pull", "--all"})["failed"], 0);
  EXPECT_EQ(last(b_, {"--json", "sync", "pull", "--all"})["failed"], 0);
  EXPECT_EQ(last(c_, {"--json", "sync", "pull", "--all"})["failed"], 0);
  EXPECT_EQ(travelling(rain_c), travelling(rain_b));
  EXPECT_TRUE(lines_of(rain_).contains("第二行在 A 上。"));
}

// A key that is not the one a computer holds, a plain key beside a backup whose key is wrapped, or
// another account's whole backup put in this account's place is refused with its reason and never
// taken up, by a computer of the account or by one new to it.
TEST_F(SyncCommands, APlantedKeyOrAnotherAccountsBackupIsRefused) {
  back_up_two_books();
  restore_on(b_);
  const fs::path escrow = account_dir() / "identity.json";
  const std::string wrapped = tsm_test::read_file(escrow);
  const std::string own_key = tsm_test::read_file(a_.data / "backup/identity.json");
  const std::string planted =
      json{{"format", 1}, {"key_id", "0123456789abcdef"}, {"key", base64(std::string(32, 'k'))}}.dump() + "\n";
  const Root d{dir_ / "d", dir_ / "d-home"};
  fs::create_directories(d.home);

  tsm_test::write_file(escrow, planted);
  EXPECT_EQ(code(a_, {"--json", "sync", "push"}), "sync.key_changed");
  EXPECT_EQ(code(a_, {"--json", "sync", "pull", "--all"}), "sync.key_changed");
  // The restore the window offers for a missing key takes none of it.
  EXPECT_EQ(code(a_, {"--json", "sync", "restore"}), "sync.key_changed");
  EXPECT_EQ(tsm_test::read_file(a_.data / "backup/identity.json"), own_key);
  EXPECT_EQ(code(d, {"--json", "sync", "restore"}), "sync.key_unwrapped");
  // Even the account's own key, left plain where the backup keeps it wrapped.
  tsm_test::write_file(escrow, own_key);
  EXPECT_EQ(code(d, {"--json", "sync", "restore"}), "sync.key_unwrapped");
  EXPECT_FALSE(fs::exists(d.data / "backup/identity.json"));
  // The label's word that the key is kept wrapped taken out as well, with a plain key of the
  // label's id or the account's own: the catalog does not open with the one, and says inside its
  // seal that the key is kept wrapped to the other.
  const fs::path catalog = account_dir() / "catalog.json";
  const std::string sealed_catalog = tsm_test::read_file(catalog);
  json unlabelled = json::parse(sealed_catalog);
  ASSERT_EQ(unlabelled["key_wrapped"], true);
  unlabelled.erase("key_wrapped");
  tsm_test::write_file(catalog, unlabelled.dump() + "\n");
  const std::string key_id = json::parse(own_key)["key_id"];
  const std::string same_id = json{{"format", 1}, {"key_id", key_id}, {"key", base64(std::string(32, 'k'))}}.dump() + "\n";
  for (const auto& [key, want] : {std::pair{same_id, "sync.key_changed"}, std::pair{own_key, "sync.key_unwrapped"}}) {
    tsm_test::write_file(escrow, key);
    EXPECT_EQ(code(d, {"--json", "sync", "restore"}), want);
    EXPECT_FALSE(fs::exists(d.data / "backup/identity.json"));
  }
  tsm_test::write_file(catalog, sealed_catalog);
  // The key file gone from a backup that kept it wrapped is told as gone, and the computer that
  // holds the key puts it back with the passphrase.
  fs::remove(escrow);
  EXPECT_EQ(code(d, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase), "sync.key_file_missing");
  EXPECT_EQ(last(a_, {"--json", "sync", "push", "--passphrase-stdin"}, kPassphrase)["key_protected"], true);
  ok(d, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  tsm_test::write_file(escrow, wrapped);

  // Another account's backup (its catalog and its key) in place of this one's.
  const fs::path other_cloud = dir_ / "other-cloud";
  const Root x{dir_ / "x", dir_ / "x-home"};
  fs::create_directories(x.home);
  Ran made = tsm_test::run_program("/usr/bin/env",
                                   {"TESSOMAR_ROOT=" + x.data.string(), "HOME=" + x.home.string(),
                                    "TESSOMAR_CLOUD=" + other_cloud.string(), TSM_STANDIN_PATH, "--json", "sync", "enable",
                                    "--passphrase-stdin"},
                                   std::string("另一个账号的口令 other"));
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  const fs::path other_account = other_cloud / "accounts" / account_dir().filename();
  for (const char* name : {"catalog.json", "identity.json"})
    fs::copy_file(other_account / name, account_dir() / name, fs::copy_options::overwrite_existing);
  const auto a_was = travelling(rain_);
  EXPECT_EQ(code(a_, {"--json", "sync", "pull", "--all"}), "sync.key_changed");
  EXPECT_EQ(code(b_, {"--json", "sync", "push"}), "sync.key_changed");
  EXPECT_EQ(code(a_, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase), "sync.wrong_passphrase");
  EXPECT_EQ(travelling(rain_), a_was);
  EXPECT_EQ(tsm_test::read_file(a_.data / "backup/identity.json"), own_key);
}

// One changed byte anywhere in the wrapped key is told as damage, never as a wrong passphrase; the
// computer that holds the key goes on backing up, and its next backup given the passphrase wraps
// the key anew. A key file written before the check value still opens.
TEST_F(SyncCommands, ADamagedKeyIsToldAsDamagedAndWrappedAgain) {
  back_up_two_books();
  const fs::path escrow = account_dir() / "identity.json";
  const json whole = json::parse(tsm_test::read_file(escrow));
  const std::size_t tag_at = 4 + 12, text_at = 4 + 12 + 16;
  const struct {
    const char* what;
    std::function<std::string(json)> damage;
  } cases[] = {
      {"ciphertext", [&](json j) { j["sealed"] = flipped(j["sealed"], text_at); return j.dump(); }},
      {"tag", [&](json j) { j["sealed"] = flipped(j["sealed"], tag_at); return j.dump(); }},
      {"nonce", [&](json j) { j["sealed"] = flipped(j["sealed"], 4); return j.dump(); }},
      {"salt", [&](json j) { j["kdf"]["salt"] = flipped(j["kdf"]["salt"], 0); return j.dump(); }},
      {"cost n", [&](json j) { j["kdf"]["n"] = j["kdf"]["n"].get<std::uint64_t>() / 2; return j.dump(); }},
      {"cost r", [&](json j) { j["kdf"]["r"] = j["kdf"]["r"].get<std::uint64_t>() + 1; return j.dump(); }},
      {"cost p", [&](json j) { j["kdf"]["p"] = j["kdf"]["p"].get<std::uint64_t>() + 1; return j.dump(); }},
      {"key id", [&](json j) { j["key_id"] = std::string(16, '0'); return j.dump(); }},
      {"check value", [&](json j) { j["check"] = std::string(64, '0'); return j.dump(); }},
      {"format", [&](json j) { j["format"] = 3; return j.dump(); }},
      {"cut short", [&](json j) { const std::string t = j.dump(); return t.substr(0, t.size() - 1); }},
  };
  const Root d{dir_ / "d", dir_ / "d-home"};
  fs::create_directories(d.home);
  for (const auto& c : cases) {
    tsm_test::write_file(escrow, c.damage(whole) + "\n");
    EXPECT_EQ(code(d, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase), "sync.key_damaged") << c.what;
    const json status = last(a_, {"--json", "sync", "status", "--with-syncing"});
    EXPECT_EQ(status["key_damaged"], true) << c.what;
    EXPECT_EQ(status["key_protected"], false) << c.what;
    tsm_test::write_file(rain_ / "雨夜.md", std::string("夜里听雨。\n") + c.what + "\n");
    const json pushed = last(a_, {"--json", "sync", "push"});
    EXPECT_EQ(pushed["committed"], true) << c.what << pushed;
    EXPECT_EQ(pushed["pushed"], 1) << c.what;
  }
  // The next backup given the passphrase puts the key back whole.
  EXPECT_EQ(last(a_, {"--json", "sync", "push", "--passphrase-stdin"}, kPassphrase)["key_protected"], true);
  EXPECT_EQ(last(a_, {"--json", "sync", "status", "--with-syncing"})["key_damaged"], false);
  ok(d, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);

  // Written before the check value: opens with the passphrase as it always did, and a refusal
  // cannot tell a wrong passphrase from damage, so it says both and how to mend it.
  json old = json::parse(tsm_test::read_file(escrow));
  old.erase("check");
  tsm_test::write_file(escrow, old.dump() + "\n");
  const Root e{dir_ / "e", dir_ / "e-home"};
  fs::create_directories(e.home);
  EXPECT_EQ(code(e, {"--json", "sync", "restore", "--passphrase-stdin"}, "雨夜听风 forgot"), "sync.key_unopened");
  ok(e, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  // The computer that holds the key is asked for the passphrase, and its next push given it adds
  // the check to the file as it is (the same wrapping).
  EXPECT_EQ(last(a_, {"--json", "sync", "status", "--with-syncing"})["key_protected"], false);
  EXPECT_EQ(last(a_, {"--json", "sync", "push", "--passphrase-stdin"}, kPassphrase)["key_protected"], true);
  json upgraded = json::parse(tsm_test::read_file(escrow));
  EXPECT_TRUE(upgraded.contains("check"));
  upgraded.erase("check");
  EXPECT_EQ(upgraded, old);

  // Damaged before it had a check: refused as damaged or a wrong passphrase, and the push given the
  // passphrase on the computer that holds the key wraps it anew.
  json damaged = old;
  damaged["sealed"] = flipped(damaged["sealed"], text_at);
  tsm_test::write_file(escrow, damaged.dump() + "\n");
  const Root f{dir_ / "f", dir_ / "f-home"};
  fs::create_directories(f.home);
  const Ran refused = at(f, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
  const auto lines = tsm_test::json_lines(refused.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["error"]["code"], "sync.key_unopened");
  EXPECT_NE(lines.back()["error"]["message"].get<std::string>().find("重新包好"), std::string::npos);
  EXPECT_EQ(last(a_, {"--json", "sync", "status", "--with-syncing"})["key_protected"], false);
  EXPECT_EQ(last(a_, {"--json", "sync", "push", "--passphrase-stdin"}, kPassphrase)["key_protected"], true);
  EXPECT_TRUE(json::parse(tsm_test::read_file(escrow)).contains("check"));
  ok(f, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase);
}

// The card paths a book's structure file lists.
std::set<std::string> tree_paths(const fs::path& book) {
  std::set<std::string> out;
  std::istringstream text(tsm_test::read_file(book / ".tessomar/tree.yaml"));
  for (std::string line; std::getline(text, line);) {
    const auto at = line.find("path:");
    if (at == std::string::npos) continue;
    std::string value = line.substr(at + 5);
    std::erase_if(value, [](char c) { return c == ' ' || c == '"' || c == '\''; });
    out.insert(value);
  }
  return out;
}
// The card files a book holds on disk.
std::set<std::string> card_files(const fs::path& book) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(book); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), book).generic_string();
    if (rel == ".tessomar") it.disable_recursion_pending();
    else if (it->is_regular_file() && it->path().extension() == ".md") out.insert(rel);
  }
  return out;
}

// One computer moves a card into a folder while another changes it: after every merge both places
// hold the card, and the structure file of each computer lists every card on its disk.
TEST_F(SyncCommands, ACardMovedAgainstAnEditIsListedInTheTreeEverywhere) {
  ok(a_, {"--json", "sync", "enable", "--passphrase-stdin"}, kPassphrase);
  const fs::path book_a = make_book(a_, "搬家", {{"X.md", "原文。\n"}, {"F/Y.md", "另一张。\n"}});
  ok(a_, {"--json", "--project", book_a.string(), "sync", "on"});
  restore_on(b_);
  const fs::path book_b = book_at(b_, "搬家");
  fs::rename(book_a / "X.md", book_a / "F/X.md");
  tsm_test::rescan(book_a);
  tsm_test::write_file(book_b / "X.md", "B 改过。\n");
  tsm_test::rescan(book_b);
  const auto listed = [&](const fs::path& book, const char* when) {
    const auto files = card_files(book);
    const auto tree = tree_paths(book);
    for (const std::string& f : files) EXPECT_TRUE(tree.contains(f)) << when << ": " << f << " missing from tree.yaml";
    return files;
  };
  EXPECT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  EXPECT_EQ(last(b_, {"--json", "sync", "push"})["committed"], true);
  const auto on_b = listed(book_b, "after B's merge");
  EXPECT_TRUE(on_b.contains("X.md") && on_b.contains("F/X.md"));
  EXPECT_EQ(last(a_, {"--json", "sync", "pull", "--all"})["failed"], 0);
  EXPECT_EQ(listed(book_a, "after A's pull"), on_b);
}

// A pipe in a book holds nothing to back up, and a linked card leads out of the book: the push
// leaves each and says so, and never blocks on the pipe.
TEST_F(SyncCommands, APipeOrALinkInABookIsListedAsSkipped) {
  back_up_two_books();
  ASSERT_EQ(::mkfifo((rain_ / "管道.md").c_str(), 0600), 0);
  const json pushed = last(a_, {"--json", "sync", "push"});
  EXPECT_EQ(pushed["committed"], true) << pushed;
  EXPECT_EQ(pushed["skipped_assets"], json::array({(rain_ / "外链.md").string(), (rain_ / "管道.md").string()}));
}

// Every backup command, and the actions the window offers after a refusal (keeping this computer's
// books, rebuilding), run on the computer that holds a book against an older catalog put back, one
// that lacks that book, and with that book turned off on the other computer: no book leaves the
// cloud unasked (a computer new to the account finds every one, or is told the cloud is older),
// each refusal is named, and nothing written on the computer is lost.
TEST_F(SyncCommands, NoCommandOrOfferedActionDropsABook) {
  back_up_two_books();
  restore_on(b_);
  const fs::path catalog = account_dir() / "catalog.json";
  const std::string two_books = tsm_test::read_file(catalog);
  const fs::path third = make_book(b_, "第三本", {{"一.md", "第三本的第一行。\n"}});
  ok(b_, {"--json", "--project", third.string(), "sync", "on"});
  ASSERT_EQ(last(a_, {"--json", "sync", "pull", "--all"})["landed"], 1);
  tsm_test::write_file(third / "一.md", "第三本的第一行。\nB 的第二行。\n");
  ASSERT_EQ(last(b_, {"--json", "sync", "push"})["committed"], true);
  const std::string older = tsm_test::read_file(catalog);
  tsm_test::write_file(third / "一.md", "第三本的第一行。\nB 的第二行。\nB 的第三行。\n");
  ASSERT_EQ(last(b_, {"--json", "sync", "push"})["committed"], true);
  const fs::path rain_b = book_at(b_, "雨书");

  // What a computer new to the account finds: the titles it lands, or "told" when it is refused
  // for a catalog older than one another computer saw.
  const Root d{dir_ / "d", dir_ / "d-home"};
  const auto in_cloud = [&]() -> std::set<std::string> {
    fs::remove_all(d.data);
    fs::remove_all(d.home);
    fs::create_directories(d.home);
    EXPECT_EQ(at(d, {"--json", "sync", "restore", "--passphrase-stdin"}, kPassphrase).exit_code, 0);
    Ran ran = at(d, {"--json", "sync", "pull", "--all"});
    const auto lines = tsm_test::json_lines(ran.out);
    if (ran.exit_code != 0) {
      EXPECT_FALSE(lines.empty()) << ran.err;
      if (!lines.empty()) {
        EXPECT_EQ(lines.back()["error"]["code"], "sync.catalog_rolled_back") << ran.out;
      }
      return {"told"};
    }
    std::set<std::string> titles;
    for (const json& line : lines)
      if (line.value("status", "") == "landed") titles.insert(line["title"].get<std::string>());
    return titles;
  };
  const std::set<std::string> all{"雨书", "Sunny Days", "第三本"}, told{"told"};

  // The whole of both computers and the cloud, put back before each case.
  const fs::path snap = dir_ / "snap";
  const std::vector<fs::path> parts{a_.data, a_.home, b_.data, b_.home, cloud_};
  const auto take_snapshot = [&] {
    fs::remove_all(snap);
    fs::create_directories(snap);
    for (const fs::path& p : parts)
      fs::copy(p, snap / p.filename(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  };
  const auto put_back = [&] {
    for (const fs::path& p : parts) {
      fs::remove_all(p);
      fs::copy(snap / p.filename(), p, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
  };

  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool input = false;
  };
  const std::vector<Case> commands{
      {"status", {"--json", "sync", "status", "--with-syncing"}},
      {"enable", {"--json", "sync", "enable", "--passphrase-stdin"}, true},
      {"push", {"--json", "sync", "push"}},
      {"pull", {"--json", "sync", "pull", "--all"}},
      {"keep-local", {"--json", "sync", "push", "--keep-local"}},
      {"rebuild", {"--json", "sync", "rebuild", "--yes"}},
      {"off", {"--json", "--project", rain_b.string(), "sync", "off", "--yes"}},
  };
  struct Situation {
    std::string name;
    std::function<void()> make;
    // Per command: the failure code ("" when it succeeds) and what a new computer then finds.
    std::map<std::string, std::pair<std::string, std::set<std::string>>> want;
  };
  const std::string rolled = "sync.catalog_rolled_back";
  const std::set<std::string> no_rain{"Sunny Days", "第三本"}, no_third{"雨书", "Sunny Days"};
  const std::vector<Situation> situations{
      {"an older catalog", [&] { tsm_test::write_file(catalog, older); },
       {{"status", {"", told}}, {"enable", {rolled, told}}, {"push", {rolled, told}}, {"pull", {rolled, told}},
        {"keep-local", {"", all}}, {"rebuild", {"", all}}, {"off", {rolled, told}}}},
      {"a catalog lacking the third book", [&] { tsm_test::write_file(catalog, two_books); },
       {{"status", {"", told}}, {"enable", {rolled, told}}, {"push", {rolled, told}}, {"pull", {rolled, told}},
        {"keep-local", {"", all}}, {"rebuild", {"", all}}, {"off", {rolled, told}}}},
      {"the third book turned off on A", [&] { ok(a_, {"--json", "--project", book_at(a_, "第三本").string(), "sync", "off", "--yes"}); },
       {{"status", {"", no_third}}, {"enable", {"", no_third}}, {"push", {"", no_third}}, {"pull", {"", no_third}},
        {"keep-local", {"", no_third}}, {"rebuild", {"", no_third}}, {"off", {"", {"Sunny Days"}}}}},
  };
  take_snapshot();
  const fs::path first_snap = dir_ / "first";
  fs::rename(snap, first_snap);
  for (const Situation& s : situations) {
    for (const fs::path& p : parts) {
      fs::remove_all(p);
      fs::copy(first_snap / p.filename(), p, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    s.make();
    take_snapshot();
    for (const Case& c : commands) {
      put_back();
      const std::string label = s.name + ", " + c.name;
      Ran ran = at(b_, c.args, c.input ? std::optional<std::string>(kPassphrase) : std::nullopt);
      const auto lines = tsm_test::json_lines(ran.out);
      ASSERT_FALSE(lines.empty()) << label << ran.err;
      const auto& [code, found] = s.want.at(c.name);
      if (code.empty()) {
        EXPECT_EQ(ran.exit_code, 0) << label << ran.out;
      } else {
        EXPECT_EQ(ran.exit_code, 1) << label;
        EXPECT_EQ(lines.back()["error"]["code"], code) << label << ran.out;
        EXPECT_FALSE(lines.back()["error"]["message"].get<std::string>().empty()) << label;
      }
      // The book turned off on A is told on B, which still edits it, never a silent "pushed": 0.
      if (s.name.starts_with("the third") && c.name == "push") {
        EXPECT_EQ(lines.back()["turned_off_elsewhere"], json::array({{{"title", "第三本"}, {"path", third.string()}}})) << ran.out;
      }
      if (s.name.starts_with("the third") && c.name == "pull") {
        const bool said = std::any_of(lines.begin(), lines.end(), [](const json& l) {
          return l.value("status", "") == "turned_off_elsewhere" && l.value("title", "") == "第三本";
        });
        EXPECT_TRUE(said) << ran.out;
      }
      EXPECT_TRUE(lines_of(third).contains("B 的第三行。")) << label;
      EXPECT_EQ(in_cloud(), found) << label;
    }
  }
  // A book turned off elsewhere is told as well by a backup that follows a save.
  put_back();
  ok(b_, {"--json", "--project", third.string(), "version", "enable"});
  tsm_test::write_file(third / "一.md", "第三本的第一行。\nB 的第四行。\n");
  Ran saved = at(b_, {"--json", "--project", third.string(), "version", "save", "-m", "auto", "--auto"});
  EXPECT_NE(saved.err.find("另一台电脑上关掉了"), std::string::npos) << saved.out << saved.err;
}

// A new passphrase given to any command that takes one, on a computer that holds the key, takes the
// old one's place and says so: a computer new to the account then opens the backup with the new one
// only. The passphrase in force, given again, changes nothing; a weak one is refused and the old
// one stays.
TEST_F(SyncCommands, ANewPassphraseReplacesTheOldOneAndSaysSo) {
  back_up_two_books();
  struct Case {
    std::vector<std::string> args;
    std::string passphrase;
  };
  const std::vector<Case> cases{
      {{"--json", "sync", "enable", "--passphrase-stdin"}, "窗外的梧桐 leaves 第二把"},
      {{"--json", "sync", "push", "--passphrase-stdin"}, "Violet-Harbor-Quartz-2931"},
      {{"--json", "sync", "rebuild", "--yes", "--passphrase-stdin"}, "船在江心 慢慢 drifting"},
  };
  std::string in_force = kPassphrase;
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = c.args[2];
    const Root fresh{dir_ / ("new-" + std::to_string(++n)), dir_ / ("new-home-" + std::to_string(n))};
    fs::create_directories(fresh.home);
    // Weak: refused with its reason, and the passphrase in force still opens the backup.
    EXPECT_EQ(code(a_, c.args, std::string("password")), "sync.passphrase_weak") << label;
    // The one in force: nothing changes.
    EXPECT_EQ(last(a_, c.args, in_force)["passphrase_changed"], false) << label;
    const json answer = last(a_, c.args, c.passphrase);
    EXPECT_EQ(answer["passphrase_changed"], true) << label << answer;
    EXPECT_EQ(code(fresh, {"--json", "sync", "restore", "--passphrase-stdin"}, in_force), "sync.wrong_passphrase") << label;
    ok(fresh, {"--json", "sync", "restore", "--passphrase-stdin"}, c.passphrase);
    EXPECT_EQ(last(fresh, {"--json", "sync", "pull", "--all"})["landed"], 2) << label;
    EXPECT_EQ(last(a_, {"--json", "sync", "status", "--with-syncing"})["key_protected"], true) << label;
    in_force = c.passphrase;
  }
}

// A pull killed after it put the other computer's text beside a card, before it recorded that
// file: the next push, made after the other computer pushed again, tells that file and the newer
// one beside it, each exactly once, and no file beside the card goes up untold.
TEST_F(SyncCommands, AFileBesideACardLeftByAKilledPullIsToldOnce) {
  back_up_two_books();
  restore_on(b_);
  const fs::path rain_b = book_at(b_, "雨书");
  tsm_test::write_file(rain_ / "雨夜.md", "夜里听雨。\nA 的一行。\n");
  ASSERT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  tsm_test::write_file(rain_b / "雨夜.md", "夜里听雨。\nB 的一行。\n");
  const auto besides = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(rain_b))
      if (const std::string name = e.path().filename().string();
          name.find("另一台电脑上的版本") != std::string::npos && !name.ends_with(".tmp"))
        out.insert(name);
    return out;
  };
  const fs::path snap = dir_ / "b-snap";
  const std::vector<fs::path> parts{b_.data, b_.home, cloud_};
  fs::create_directories(snap);
  for (const fs::path& p : parts) fs::copy(p, snap / p.filename(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The first step at which the pull dies with the file beside the card on disk and unrecorded.
  bool left = false;
  for (int n = 1; n < 400 && !left; ++n) {
    for (const fs::path& p : parts) {
      fs::remove_all(p);
      fs::copy(snap / p.filename(), p, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    std::vector<std::string> args = env_of(b_);
    args.push_back("TESSOMAR_CLOUD_KILL_AT=" + std::to_string(n));
    for (const char* word : {TSM_STANDIN_PATH, "--json", "sync", "pull", "--all"}) args.push_back(word);
    if (tsm_test::run_program("/usr/bin/env", args).exit_code == 0) break;
    const std::string state = tsm_test::read_file(b_.data / "backup/state.json");
    left = !besides().empty() && state.find("另一台电脑上的版本") == std::string::npos;
  }
  ASSERT_TRUE(left) << "no step leaves the file beside the card unrecorded";
  ASSERT_EQ(besides().size(), 1u);

  tsm_test::write_file(rain_ / "雨夜.md", "夜里听雨。\nA 的第二行。\n");
  ASSERT_EQ(last(a_, {"--json", "sync", "push"})["committed"], true);
  std::map<std::string, int> told;
  const json pushed = last(b_, {"--json", "sync", "push"});
  ASSERT_EQ(pushed["committed"], true) << pushed;
  for (const json& k : pushed["conflicts"]) told[k["beside"].get<std::string>()] += 1;
  for (const json& line : ok(b_, {"--json", "sync", "pull", "--all"}))
    for (const json& k : line.value("conflicts", json::array())) told[k["beside"].get<std::string>()] += 1;
  // Every file beside the card on B is told once, and holds a text A wrote.
  const std::set<std::string> on_disk = besides();
  EXPECT_EQ(on_disk.size(), 2u) << pushed << tsm_test::read_file(rain_b / "雨夜.md");
  for (const std::string& name : on_disk) {
    EXPECT_EQ(told[name], 1) << name << pushed;
    EXPECT_NE(tsm_test::read_file(rain_b / name).find("A 的"), std::string::npos) << name;
  }
  EXPECT_TRUE(lines_of(rain_b).contains("B 的一行。"));
  EXPECT_TRUE(lines_of(rain_b).contains("A 的第二行。"));
}

// Two computers editing one card, each pushing or pulling once a round at the same time, each run
// killed at a step drawn from a seeded schedule (or left to finish), then both brought in step:
// every file kept beside the card is told exactly once on each computer, in words true of what
// that computer holds, and no line is lost. A few rounds by default; TESSOMAR_KILL_ROUNDS asks for
// more (the long run) and TESSOMAR_KILL_SEED for another schedule.
TEST_F(SyncCommands, KilledPushesAndPullsAtOnceTellEveryFileKeptBesideOnceAndTruly) {
  back_up_two_books();
  restore_on(b_);
  const fs::path rain_b = book_at(b_, "雨书");
  int rounds = 6;
  if (const char* asked = std::getenv("TESSOMAR_KILL_ROUNDS")) rounds = std::max(1, std::atoi(asked));
  unsigned seed = 20261225;
  if (const char* asked = std::getenv("TESSOMAR_KILL_SEED")) seed = static_cast<unsigned>(std::strtoul(asked, nullptr, 10));
  std::mt19937 random(seed);
  struct Side {
    const Root* root;
    fs::path book;
    std::string name;
    std::map<std::string, int> told;  // file beside -> times told
    std::map<std::string, json> how;  // file beside -> how it was told last
  };
  Side sides[] = {{&a_, rain_, "A", {}, {}}, {&b_, rain_b, "B", {}, {}}};
  const auto take_told = [](Side& s, const std::string& out) {
    for (const json& line : tsm_test::json_lines(out))
      for (const json& k : line.value("conflicts", json::array())) {
        const std::string beside = k.value("beside", "");
        s.told[beside] += 1;
        s.how[beside] = k;
      }
  };
  const auto run = [&](Side& s, const std::vector<std::string>& words, std::optional<int> kill_at) {
    std::vector<std::string> args = env_of(*s.root);
    if (kill_at) args.push_back("TESSOMAR_CLOUD_KILL_AT=" + std::to_string(*kill_at));
    args.push_back(TSM_STANDIN_PATH);
    args.insert(args.end(), words.begin(), words.end());
    return tsm_test::run_program("/usr/bin/env", args);
  };
  std::set<std::string> lines;
  std::atomic<int> kills{0};
  for (int round = 0; round < rounds; ++round) {
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
      Side& s = sides[i];
      const std::string line = s.name + " 的第 " + std::to_string(round) + " 行。";
      lines.insert(line);
      tsm_test::write_file(s.book / "雨夜.md", tsm_test::read_file(s.book / "雨夜.md") + line + "\n");
      const bool push = std::uniform_int_distribution<int>(0, 1)(random) == 1;
      const int step = std::uniform_int_distribution<int>(0, 60)(random);
      const std::optional<int> kill_at = step == 0 ? std::nullopt : std::optional<int>(step);
      const std::vector<std::string> words = push ? std::vector<std::string>{"--json", "sync", "push"}
                                                  : std::vector<std::string>{"--json", "sync", "pull", "--all"};
      // Told is what a run that finished printed: the window takes nothing from a run that died.
      runs[i] = std::thread([&, words, kill_at, i] {
        const Ran ran = run(sides[i], words, kill_at);
        if (ran.exit_code == 0) take_told(sides[i], ran.out);
        if (ran.exit_code == -1) kills += 1;
      });
    }
    for (std::thread& t : runs) t.join();
  }
  // Both in step: each pushes, then each pulls, until neither brings anything new.
  for (int pass = 0; pass < 3; ++pass)
    for (Side& s : sides) {
      for (const std::vector<std::string>& words :
           {std::vector<std::string>{"--json", "sync", "push"}, std::vector<std::string>{"--json", "sync", "pull", "--all"}}) {
        Ran ran = run(s, words, std::nullopt);
        EXPECT_EQ(ran.exit_code, 0) << s.name << ran.out << ran.err;
        take_told(s, ran.out);
      }
    }
  // The figures of a long run: how many runs were killed, and how many files were kept beside.
  std::size_t kept_beside = 0;
  for (const Side& s : sides) kept_beside += s.told.size();
  RecordProperty("kills", kills.load());
  RecordProperty("lines", static_cast<int>(lines.size()));
  RecordProperty("kept_beside", static_cast<int>(kept_beside));
  for (Side& s : sides) {
    const Side& other = &s == &sides[0] ? sides[1] : sides[0];
    const std::set<std::string> held = lines_of(s.book);
    for (const std::string& line : lines) EXPECT_TRUE(held.contains(line)) << line << " on " << s.name;
    for (const auto& e : fs::directory_iterator(s.book)) {
      const std::string name = e.path().filename().string();
      if (name.find("另一台电脑上的版本") == std::string::npos || name.ends_with(".tmp")) continue;
      EXPECT_EQ(s.told[name], 1) << name << " on " << s.name;
      if (!s.how.contains(name)) continue;
      const json& k = s.how[name];
      // Only two computers: no file beside holds a text of neither.
      EXPECT_FALSE(k.value("kept_elsewhere", false)) << name << " on " << s.name << k;
      // Mine: it holds this computer's line; otherwise the other computer's, and not this one's last.
      const std::string text = tsm_test::read_file(e.path());
      const std::string whose = k.value("mine_beside", false) ? s.name : other.name;
      EXPECT_NE(text.find(whose + " 的第"), std::string::npos) << name << " on " << s.name << k << text;
    }
  }
}

// Three computers: a card edited, deleted, renamed or moved into a new folder, each by one of
// them, pushed in each order given, then all brought in step. Every computer ends with the card
// once, or with two texts as a pair it was told of, and all end alike; no line is lost.
TEST_F(SyncCommands, MovesAgainstEditsAndDeletesOnThreeComputersAreTold) {
  back_up_two_books();
  restore_on(b_);
  restore_on(c_);
  const fs::path snap = dir_ / "three";
  const std::vector<fs::path> parts{a_.data, a_.home, b_.data, b_.home, c_.data, c_.home, cloud_};
  fs::create_directories(snap);
  for (const fs::path& p : parts) fs::copy(p, snap / p.filename(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // What a computer does to the card: "edit", "delete", or the path it moves the card to.
  using Acts = std::map<char, std::string>;
  struct Case {
    std::string name;
    std::string order;  // the computers in the order they push
    Acts acts;
  };
  const Acts edit_delete_rename{{'A', "edit"}, {'B', "delete"}, {'C', "改名.md"}};
  const Acts move_edit{{'A', "edit"}, {'C', "新章/雨夜.md"}};
  const Acts two_renames{{'B', "改名.md"}, {'C', "另一个名字.md"}};
  const Acts edit_two_renames{{'A', "edit"}, {'B', "改名.md"}, {'C', "另一个名字.md"}};
  const Acts rename_move{{'B', "改名.md"}, {'C', "新章/雨夜.md"}};
  const Case cases[] = {
      {"edit, delete, rename", "ABC", edit_delete_rename},
      {"rename, delete, edit", "CBA", edit_delete_rename},
      {"delete, rename, edit", "BCA", edit_delete_rename},
      {"move into a new folder, then edit", "CA", move_edit},
      {"edit, then move into a new folder", "AC", move_edit},
      {"two renames to different names", "BC", two_renames},
      {"two renames the other way round", "CB", two_renames},
      {"edit, rename, rename", "ABC", edit_two_renames},
      {"rename, rename, edit", "CBA", edit_two_renames},
      {"rename, edit, rename", "BAC", edit_two_renames},
      {"rename, then move into a new folder", "BC", rename_move},
  };
  for (const Case& c : cases) {
    for (const fs::path& p : parts) {
      fs::remove_all(p);
      fs::copy(snap / p.filename(), p, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    std::map<char, const Root*> roots{{'A', &a_}, {'B', &b_}, {'C', &c_}};
    std::map<char, fs::path> books;
    std::map<char, std::set<std::pair<std::string, std::string>>> told;
    for (const char who : c.order) books[who] = book_at(*roots[who], "雨书");
    const bool edited = c.acts.contains('A');
    for (const char who : c.order) {
      const fs::path& book = books[who];
      const std::string& act = c.acts.at(who);
      if (act == "edit") {
        tsm_test::write_file(book / "雨夜.md", tsm_test::read_file(book / "雨夜.md") + "A 的一行。\n");
      } else if (act == "delete") {
        fs::remove(book / "雨夜.md");
      } else {
        fs::create_directories((book / act).parent_path());
        fs::rename(book / "雨夜.md", book / act);
      }
    }
    const auto run = [&](char who, const std::vector<std::string>& args) {
      Ran ran = at(*roots[who], args);
      EXPECT_EQ(ran.exit_code, 0) << c.name << " " << who << ran.out << ran.err;
      for (const json& line : tsm_test::json_lines(ran.out))
        for (const json& k : line.value("conflicts", json::array()))
          told[who].emplace(k.value("card", ""), k.value("beside", ""));
    };
    for (const char who : c.order) run(who, {"--json", "sync", "push"});
    for (int pass = 0; pass < 2; ++pass)
      for (const char who : c.order) {
        run(who, {"--json", "sync", "pull", "--all"});
        run(who, {"--json", "sync", "push"});
      }
    // The copies of the card: every card that holds its first line.
    const auto copies_on = [&](char who) {
      std::set<std::string> out;
      for (const auto& e : fs::recursive_directory_iterator(books[who])) {
        const std::string rel = fs::relative(e.path(), books[who]).generic_string();
        if (e.is_regular_file() && e.path().extension() == ".md" && !rel.starts_with(".tessomar") &&
            tsm_test::read_file(e.path()).find("夜里听雨。") != std::string::npos)
          out.insert(rel);
      }
      return out;
    };
    const std::set<std::string> first = copies_on(c.order[0]);
    for (const char who : c.order) {
      const std::string label = c.name + " on " + who;
      if (edited) {
        EXPECT_TRUE(lines_of(books[who]).contains("A 的一行。")) << label;
      }
      const std::set<std::string> copies = copies_on(who);
      EXPECT_EQ(copies, first) << label;
      ASSERT_FALSE(copies.empty()) << label;
      EXPECT_LE(copies.size(), 2u) << label;
      if (copies.size() == 2) {
        const std::string one = *copies.begin(), two = *copies.rbegin();
        EXPECT_TRUE(told[who].contains({one, two}) || told[who].contains({two, one})) << label << ": both texts, never told";
      }
    }
  }
}
