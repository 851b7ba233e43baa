// The failures the window meets, made to happen, each told in the author's language with a way
// forward: every outcome of a companion call that fails (the program missing or unable to run, no
// answer in time, too much output, no readable answer, a coded refusal, an exit without a word),
// and the file and folder failures of the window's own calls (not found, a file where a folder
// belongs, something that is no plain file, permission, read-only, full, gone while open).
// In each language the sentence holds nothing of the other beyond the words given to it as they
// are: a path, the companion's own error stream.
//
// The store set aside when damaged and the project folder gone while open have their ways forward
// performed where they are built (desktop/main/tests, desktop/save/tests).

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/folder.h"
#include "common/fs.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"
#include "desktop/jobs/jobs.h"
#include "desktop/jobs/tests/job_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace jobs = tessomar_desktop::jobs;
namespace fs = std::filesystem;
using tessomar_desktop::Failure;
using tessomar_desktop::FailureKind;
using tessomar_common::Error;

class FailureTable : public tsm_jobs_test::StandinFixture {};

// The sentence in both languages: English holds no Chinese and Chinese no English sentence, once
// the words that stand as they are (`given`) are taken out; and it says what to do (`forward`, a
// piece of the English sentence).
void told_in_both(const std::function<std::string()>& said, const std::vector<std::string>& given,
                  const std::string& forward, const std::string& row) {
  for (bool en : {false, true}) {
    SCOPED_TRACE(row + (en ? " (en)" : " (zh)"));
    tsm_i18n_test::Lang lang(en);
    std::string text = said();
    ASSERT_FALSE(text.empty());
    if (en) {
      EXPECT_NE(text.find(forward), std::string::npos) << text;
    }
    for (const std::string& words : given) {
      for (std::size_t at; !words.empty() && (at = text.find(words)) != std::string::npos;) {
        text.erase(at, words.size());
      }
    }
    EXPECT_EQ(tsm_i18n_test::has_cjk(text), !en) << text;
    EXPECT_FALSE(!en && tsm_i18n_test::has_english_sentence(text)) << text;
  }
}

TEST_F(FailureTable, EveryCompanionFailureIsToldInTheAuthorsLanguage) {
  const fs::path missing = dir() / "none" / "tessomar";
  const fs::path unrunnable = dir() / "plain" / "tessomar";
  tsm_test::write_file(unrunnable, "#!/bin/sh\n");
  fs::permissions(unrunnable, fs::perms::owner_read | fs::perms::owner_write);
  const std::string coded = R"({"error":{"code":"sync.locked","message":"书被锁住","text":{"key":"job.timeout"}}})";
  struct Row {
    const char* name;
    json entry;
    jobs::CallOptions options;
    FailureKind kind;
    std::vector<std::string> given;
    std::string forward;
  };
  const Row rows[] = {
      {"the companion missing", {}, {.limit = 5s, .program = missing}, FailureKind::not_started, {missing.string()}, "Reinstall"},
      {"the companion not executable", {}, {.limit = 5s, .program = unrunnable}, FailureKind::not_started,
       {unrunnable.string(), "tessomar-desktop", "tessomar"}, "Reinstall"},
      {"no answer in time", {{"hang", true}}, {.limit = 200ms}, FailureKind::timed_out, {}, "stopped"},
      {"too much output", {{"stdout_repeat", {{"text", " "}, {"bytes", jobs::kStdoutCap}}}}, {.limit = 60s},
       FailureKind::output_too_big, {}, "Try a smaller scope"},
      {"no readable answer", {{"stdout", {"hello"}}}, {.limit = 20s}, FailureKind::unreadable, {"JSON", "stdout"}, "result"},
      {"a coded refusal with its phrase", {{"stdout", {coded}}, {"exit", 1}}, {.limit = 20s}, FailureKind::refused, {},
       "stopped"},
      {"an exit without a word", {{"exit", 3}}, {.limit = 20s}, FailureKind::failed, {}, "exit code 3"},
      {"ended by a signal", {{"signal", 9}}, {.limit = 20s}, FailureKind::failed, {}, "signal 9"},
  };
  for (const Row& row : rows) {
    answer(row.entry);
    auto r = jobs::call({"--json", "x"}, row.options);
    ASSERT_FALSE(r) << row.name;
    EXPECT_EQ(r.error().kind, row.kind) << row.name;
    // A failure kept on screen is worded again at each showing: its phrase carries it.
    ASSERT_TRUE(r.error().text) << row.name << ": " << r.error().message;
    told_in_both([&] { return r.error().shown().text(); }, row.given, row.forward, row.name);
  }
}

TEST_F(FailureTable, EveryFileFailureOfTheWindowIsToldInTheAuthorsLanguage) {
  const fs::path file = dir() / "散页.md";
  tsm_test::write_file(file, "x");
  const fs::path pipe = dir() / "管道";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Row {
    const char* name;
    std::function<Error()> make;
    fs::path path;
  };
  auto failure_of = [](auto result) -> Error { return result ? Error::msg("") : Error(std::move(result).error()); };
  // The superuser passes every permission check and this machine has no small volume to fill:
  // those rows take the errors the calls answer with there.
  const Row rows[] = {
      {"not found", [&] { return failure_of(tessomar_common::Folder::open(dir() / "没有")); }, dir() / "没有"},
      {"a file where a folder belongs", [&] { return failure_of(tessomar_common::Folder::open(file / "卷")); }, file / "卷"},
      {"no plain file", [&] { return failure_of(tessomar_common::read_bounded(pipe, tessomar_common::file_bound::kCard)); }, pipe},
      {"permission", [] { return Error::sys(EACCES); }, file},
      {"read-only", [] { return Error::sys(EROFS); }, file},
      {"full", [] { return Error::sys(ENOSPC); }, file},
      {"gone while open", [] { return Error::sys(ESTALE); }, file},
      {"the disk failing", [] { return Error::sys(EIO); }, file},
  };
  for (const Row& row : rows) {
    const Error e = row.make();
    // Each row failed, with a number or a kind the window words.
    ASSERT_TRUE(e.errnum() != 0 || e.kind() != tessomar_common::ErrorKind::other) << row.name << ": " << e.to_string();
    told_in_both([&] { return i18n::error_text(e, row.path.string()); }, {row.path.string()}, "", row.name);
    told_in_both([&] { return i18n::error_phrase(e).text(); }, {}, "", row.name);
  }
}

}  // namespace
