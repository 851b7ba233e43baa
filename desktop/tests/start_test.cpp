/*
 * Covers what happens before the window opens: how a command line becomes an action, what the
 * built program prints without a display, and what the start-up check of the data root reports or
 * sets right. Most command line cases call read_command_line in this process; one starts the real
 * binary. The start-up cases build a root in a temporary folder, spoil it on purpose, then compare
 * the returned notice and the files left on disk. The interface language is a process-wide flag,
 * so the case that sets it directly also puts the old value back.
 */
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/tests/support.h"
#include "desktop/main/command_line.h"
#include "desktop/main/start_check.h"
#include "desktop/app/version.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"
#include "project/project.h"
#include "workspace/library.h"
#include "workspace/profile.h"
#include "workspace/store.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using LineAction = CommandLine::Action;

// Puts a program path in front, because the reader is given the full argument list. argv_of({}) is
// therefore a list of one, which stands for a start with no arguments.
QStringList argv_of(std::initializer_list<const char*> args) {
  QStringList out{QStringLiteral("/usr/bin/tessomar-desktop")};
  for (const char* a : args) out << QString::fromUtf8(a);
  return out;
}

TEST(CommandLineTest, HelpVersionAndRefusalsAndTheItemsToOpen) {
  struct Case {
    // Each list's array lives as long as `cases`, because it is initialised in place as part of
    // that aggregate. A Case copied elsewhere would still point into it.
    std::initializer_list<const char*> args;
    LineAction action;
    int exit_code;
    std::vector<std::string> items;
  };
  // Help and a refusal both come back with no items, even when one was given: "/p" is dropped
  // after "-h", and also before the unknown "-x". Paths, links and relative names otherwise pass
  // through in order and unchanged.
  const Case cases[] = {
      {{}, LineAction::run, 0, {}},
      {{"/home/a/书稿", "tessomar://join/x1?t=2", "rel"}, LineAction::run, 0, {"/home/a/书稿", "tessomar://join/x1?t=2", "rel"}},
      // The platform layer's own options are passed over, their values too.
      {{"-platform", "offscreen", "-reverse", "/p"}, LineAction::run, 0, {"/p"}},
      // After "--" an item may start with a dash.
      {{"--", "-odd-name"}, LineAction::run, 0, {"-odd-name"}},
      {{"--help"}, LineAction::help, 0, {}},
      {{"-h", "/p"}, LineAction::help, 0, {}},
      {{"--version"}, LineAction::version, 0, {}},
      {{"-v"}, LineAction::version, 0, {}},
      {{"--frobnicate"}, LineAction::refuse, 2, {}},
      {{"/p", "-x"}, LineAction::refuse, 2, {}},
  };
  for (const Case& c : cases) {
    const QStringList args = argv_of(c.args);
    const CommandLine got = read_command_line(args);
    SCOPED_TRACE(args.join(' ').toStdString());
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.exit_code, c.exit_code);
    EXPECT_EQ(got.items, c.items);
  }
  // The output is compared whole, so its closing line end is part of what the reader returns.
  const CommandLine version = read_command_line(argv_of({"--version"}));
  EXPECT_EQ(version.output, std::string("tessomar-desktop ") + kAppVersion + "\n");
  EXPECT_NE(read_command_line(argv_of({"--help"})).output.find("--version"), std::string::npos);
  // The message names the option without its dashes: "--frobnicate" is reported as "frobnicate".
  const CommandLine refused = read_command_line(argv_of({"--frobnicate"}));
  EXPECT_EQ(refused.output, i18n::trf("cli.unknown_option", {{"o", "frobnicate"}}) + "\n" +
                                i18n::trf("cli.help_hint", {{"p", "tessomar-desktop"}}) + "\n");
}

// The real program, with no display of any kind: help, the version and a refusal still work.
TEST(CommandLineTest, TheProgramAnswersWithoutADisplay) {
  tsm_test::TempDir tmp;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  // Both the data root and HOME lead into the temporary folder, so the runs stay away from the
  // user's own data and the root's existence can be checked afterwards.
  env.insert(QStringLiteral("TESSOMAR_ROOT"), QString::fromStdString((tmp / "root").string()));
  env.insert(QStringLiteral("HOME"), QString::fromStdString(tmp.path().string()));
  struct Case {
    const char* arg;
    int exit_code;
    // An empty string is found at position 0 of any output, so "" here and below means that
    // nothing is required of that stream.
    const char* stdout_has;
    const char* stderr_has;
  };
  const Case cases[] = {
      {"--help", 0, "--version", ""},
      {"--version", 0, kAppVersion, ""},
      {"--no-such-option", 2, "", "--help"},
      // The window itself cannot open: one sentence of ours, not the platform layer's abort.
      {nullptr, 1, "", "WAYLAND_DISPLAY"},
  };
  for (const Case& c : cases) {
    const char* label = c.arg ? c.arg : "(no argument)";
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TSM_DESKTOP_PROGRAM), c.arg ? QStringList{QString::fromLatin1(c.arg)} : QStringList{});
    // False both when a minute passes and when the program could not be started. The checks below
    // need a finished process.
    ASSERT_TRUE(program.waitForFinished(60000)) << label;
    const std::string out = program.readAllStandardOutput().toStdString();
    const std::string err = program.readAllStandardError().toStdString();
    // An abort ends the process as a crash, which the exit code alone would not show.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << label;
    EXPECT_EQ(program.exitCode(), c.exit_code) << label << "\n" << err;
    EXPECT_NE(out.find(c.stdout_has), std::string::npos) << label << ": " << out;
    EXPECT_NE(err.find(c.stderr_has), std::string::npos) << label << ": " << err;
    // Qt's own message about a missing display speaks of its platform plugin, so the word's
    // absence shows that the program answered first.
    EXPECT_EQ(err.find("plugin"), std::string::npos) << err;
    // The start without an argument is exempt, as it is a real start. All rows share one root, so
    // that row has to stay last: a folder it made would fail the check of a later row.
    if (c.arg) {
      EXPECT_FALSE(fs::exists(tmp / "root")) << label << " created the data folder";
    }
  }
}

TEST(CommandLineTest, HelpSpeaksTheWindowsLanguage) {
  // Only EXPECT checks follow, so a failure still reaches the line at the end that puts this value
  // back.
  const bool english = i18n::EN;
  for (const bool en : {false, true}) {
    i18n::EN = en;
    const std::string help = read_command_line(argv_of({"--help"})).output;
    SCOPED_TRACE(help);
    // Comparing with the flag checks both directions: each heading has to appear in its own
    // language and be absent in the other.
    EXPECT_EQ(help.find("Usage:") != std::string::npos, en);
    EXPECT_EQ(help.find("用法：") != std::string::npos, !en);
    EXPECT_NE(help.find(i18n::tr("cli.version")), std::string::npos);
    EXPECT_NE(help.find("--version"), std::string::npos);
  }
  i18n::EN = english;
}

// Reads in binary mode so that bytes are compared as stored. A file that cannot be opened gives an
// empty string, not an exception.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StartCheckTest, AHealthyRootSaysNothing) {
  tsm_test::TempDir tmp;
  // Asked twice: the first call meets a root that does not exist yet, the second whatever the
  // first one left there.
  EXPECT_EQ(check_data_root(tmp / "root"), std::nullopt);
  EXPECT_EQ(check_data_root(tmp / "root"), std::nullopt);
}

TEST(StartCheckTest, APathThroughAFileNamesTheFile) {
  tsm_test::TempDir tmp;
  std::ofstream(tmp / "plain") << "x";
  std::optional<StartNotice> notice = check_data_root(tmp / "plain" / "deeper" / "root");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->problem, StartProblem::root_through_file);
  // The notice names the ancestor that is a file, not the path asked for: for plain/deeper/root it
  // is plain.
  EXPECT_EQ(notice->path, (tmp / "plain").string());
  EXPECT_NE(notice_text(*notice).find((tmp / "plain").string()), std::string::npos);
  EXPECT_EQ(file_bytes(tmp / "plain"), "x");
}

TEST(StartCheckTest, AnUnwritableRootIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "every folder is writable for the superuser";
  tsm_test::TempDir tmp;
  // The folder itself and a missing one inside it. In both cases the notice names the root that
  // was asked for, not the parent that forbids writing.
  for (const fs::path& root : {tmp / "ro", tmp / "ro" / "missing"}) {
    fs::create_directories(tmp / "ro");
    ::chmod((tmp / "ro").c_str(), 0500);
    // The notice is kept and write permission given back before anything is asserted, since a
    // failed ASSERT leaves the test at once and the temporary folder would stay locked.
    std::optional<StartNotice> notice = check_data_root(root);
    ::chmod((tmp / "ro").c_str(), 0700);
    ASSERT_TRUE(notice) << root;
    EXPECT_EQ(notice->problem, StartProblem::root_unwritable);
    EXPECT_EQ(notice->path, root.string());
  }
}

// Garbage where the store was: it is set aside beside itself with its bytes unchanged, a new store
// lists every project of the projects folder (nothing else there), and the author is told once, in
// the window's language; the next start finds nothing to tell.
TEST(StartCheckTest, ADamagedStoreIsSetAsideAndTheLibraryListedAgainFromTheProjectsFolder) {
  for (bool en : {false, true}) {
    SCOPED_TRACE(en ? "en" : "zh");
    tsm_i18n_test::Lang lang(en);
    tsm_test::TempDir tmp;
    tsm_test::EnvScope home{{"HOME", (tmp / "home").string()}};
    const fs::path books = tmp / "home" / "tessomar";
    for (const char* title : {"雨夜", "Harbour", "第三本", "四"}) {
      ASSERT_TRUE(tessomar_project::Project::write_scaffold(books / title, title));
    }
    // Neither a folder without a project's files nor a loose page may count, so the notice below
    // says 4 projects, not 5 or 6.
    fs::create_directories(books / "不是书");
    std::ofstream(books / "散页.md") << "x";
    const fs::path root = tmp / "root";
    tessomar_common::Result<fs::path> dir = tessomar_workspace::profile::profile_dir_at(root);
    ASSERT_TRUE(dir);
    const fs::path store = *dir / "tessomar.sqlite";
    // No SQLite header at the start, so no part of this can be read as a database.
    const std::string damaged(8192, '\x5a');
    std::ofstream(store, std::ios::binary) << damaged;

    std::optional<StartNotice> notice = check_data_root(root);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->problem, StartProblem::store_set_aside);
    EXPECT_EQ(notice->projects, 4u);
    const fs::path aside = notice->path;
    EXPECT_EQ(aside.parent_path(), *dir);
    // rfind with position 0 tests for a prefix; the rest of the name is left open.
    EXPECT_EQ(aside.filename().string().rfind("tessomar.sqlite.damaged-", 0), 0u) << aside;
    EXPECT_EQ(file_bytes(aside), damaged);
    std::string text = notice_text(*notice);
    ASSERT_NE(text.find(aside.string()), std::string::npos) << text;
    // The path is the same in both languages and is not prose, so it is cut out before the
    // sentence's language is judged.
    text.erase(text.find(aside.string()), aside.string().size());
    EXPECT_EQ(tsm_i18n_test::has_cjk(text), !en) << text;
    EXPECT_EQ(tsm_i18n_test::has_english_sentence(text), en) << text;

    std::vector<std::string> titles;
    for (const auto& meta : tessomar_workspace::projects_list_at(root)) titles.push_back(meta.title);
    // The order of the listing is not under test. Sorting by UTF-8 bytes puts "Harbour" first and
    // the Chinese titles by code point.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Harbour", "四", "第三本", "雨夜"}));
    EXPECT_EQ(check_data_root(root), std::nullopt);
  }
}

// A store that holds `lang=en` and enough writing-log rows that its last pages hold nothing else,
// with those last pages overwritten: damaged, while the settings' page still reads.
void damage_the_store_past_its_settings(const fs::path& file) {
  {
    // The inner block ends this object's life before the file is overwritten below.
    tessomar_common::Result<tessomar_workspace::Store> store = tessomar_workspace::Store::open(file);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set_pref("lang", "en"));
    // A different day key each time, "d0" to "d2999", so no call can land on an earlier row.
    for (int day = 0; day < 3000; ++day) ASSERT_TRUE(store->log_words_added("d" + std::to_string(day), day));
  }
  const auto size = fs::file_size(file);
  // Opened for reading too, because writing alone would empty the file first.
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  // The file has to be longer than 8192 bytes, or the unsigned subtraction would wrap. With 100000
  // bytes the noise starts at 91808 and runs to the end.
  out.seekp(static_cast<std::streamoff>(size - 8192));
  const std::string noise(8192, '\x5a');
  out.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

// A store damaged only in part gives what it still holds to the new one: the language stays.
TEST(StartCheckTest, ASetAsideStoreHandsOnTheSettingsItStillHolds) {
  tsm_test::TempDir tmp;
  tsm_test::EnvScope home{{"HOME", (tmp / "home").string()}};
  const fs::path root = tmp / "root";
  tessomar_common::Result<fs::path> file = tessomar_workspace::active_store_file_at(root);
  ASSERT_TRUE(file);
  // An ASSERT inside the helper leaves only the helper; this wrapper stops the test as well.
  ASSERT_NO_FATAL_FAILURE(damage_the_store_past_its_settings(*file));
  // Set aside as the start-up check does once the store refuses to open (the store's own check of a
  // file it has seen pass may be skipped within one process, so the step is taken here directly).
  tessomar_common::Result<tessomar_workspace::StoreSetAside> aside = tessomar_workspace::set_aside_damaged_store_at(root);
  ASSERT_TRUE(aside) << aside.error().to_string();
  EXPECT_TRUE(fs::exists(aside->aside));
  // The same path now leads to the new store, so this reads the value that was handed on, not the
  // damaged file.
  EXPECT_EQ(tessomar_workspace::pref_get_untouched(*file, "lang"), "en");
  // A store that opens is never set aside.
  EXPECT_FALSE(tessomar_workspace::set_aside_damaged_store_at(root));
  EXPECT_TRUE(fs::exists(*file));
}

TEST(StartCheckTest, ADamagedStoreStillGivesItsSavedLanguageAndIsNotWritten) {
  tsm_test::TempDir tmp;
  // Characters an SQLite URI would read as its own syntax.
  const fs::path root = tmp / "a?mode=rwc#b%20 c" / "root";
  tessomar_common::Result<fs::path> file = tessomar_workspace::active_store_file_at(root);
  ASSERT_TRUE(file);
  ASSERT_NO_FATAL_FAILURE(damage_the_store_past_its_settings(*file));
  const std::string damaged = file_bytes(*file);
  EXPECT_EQ(tessomar_workspace::pref_get_untouched(*file, "lang"), "en");
  // A setting that was never saved and a file that does not exist give the same answer: no value.
  EXPECT_EQ(tessomar_workspace::pref_get_untouched(*file, "theme"), std::nullopt);
  EXPECT_EQ(tessomar_workspace::pref_get_untouched(file->parent_path() / "absent.sqlite", "lang"), std::nullopt);
  EXPECT_EQ(file_bytes(*file), damaged);
  // SQLite keeps these files beside a database it works on, so finding one would show that the
  // read left traces.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(file->string() + suffix)) << suffix;
  // A path cut off at its question mark would have led to this name.
  EXPECT_FALSE(fs::exists(tmp / "a"));

  // Now nothing of the store is readable, and the answer is again no value.
  std::ofstream(*file, std::ios::binary | std::ios::trunc) << std::string(8192, '\x5a');
  EXPECT_EQ(tessomar_workspace::pref_get_untouched(*file, "lang"), std::nullopt);
}

}  // namespace
}  // namespace tessomar_desktop
