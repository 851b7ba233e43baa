/*
 * Checks what a failed companion call leaves in desktop.log. The table tests feed argument lists,
 * free text and error-stream tails to the redaction functions and compare whole strings, so a
 * change in one placeholder shows up here. The `LogFile` tests call `log_failure` under a private
 * data root and then look at the file itself: line form, mode, size limit, and a root that cannot
 * be written.
 */
#include "desktop/jobs/job_log.h"

#include <sys/stat.h>

#include <regex>

#include "common/tests/support.h"
#include <gtest/gtest.h>

namespace {

namespace jobs = tessomar_desktop::jobs;
using Args = std::vector<std::string>;

TEST(JobLog, ArgumentRedaction) {
  struct Case {
    Args args;
    std::string want;
  };
  // The value after `--card` stays while those of `--project`, `--name` and `--why` go. After a
  // bare `--` everything is hidden, even words shaped like options, and an option that ends the
  // list stays as it is.
  const Case cases[] = {
      {{"--json", "--project", "/home/a/我的书", "ai", "check", "--card", "c1"},
       "--json --project <…> ai check --card c1"},
      {{"--json", "prefs", "add", "--name", "my style name", "--why=因为 喜欢", "--card=c-9"},
       "--json prefs add --name <…> --why=<…> --card=c-9"},
      {{"--json", "collab", "link-info", "-"}, "--json collab link-info <…>"},
      {{"--json", "x", "--", "--title", "y", "--all"}, "--json x -- <…> <…> <…>"},
      {{"--json", "find", "--", "--all"}, "--json find -- <…>"},
      {{"--json", "version", "save", "--title"}, "--json version save --title"},
      {{"--url=https://h.example/a?token=abc", "tessomar://join/XYZ"}, "--url=<链接> <链接>"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(jobs::redact_args(c.args), c.want) << c.want;
}

TEST(JobLog, DynamicRedaction) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Runs of Chinese are cut one by one to eight characters. An apostrophe counts as an opening
  // quote, so "can't" loses its rest. Seventeen single letters (33 characters with spaces) are
  // dropped whole, sixteen (31) stay.
  const Case cases[] = {
      {"open \"/home/a/b.md\" failed", "open \"…\" failed"},
      {"一二三四五六七八九十十一", "一二三四五六七八…"},
      {"一二三四五六七八九十 一二三四五六七八九十", "一二三四五六七八… 一二三四五六七八…"},
      {"书名《长夜》不对", "书名《…》不对"},
      {"卡片「草稿", "卡片「…<未闭合引号·后文略>"},
      {"can't open the file", "can'…<未闭合引号·后文略>"},
      {"a b c d e f g h i j k l m n o p q", "<消息含长动态内容·已整体略去（原 33 字符）>"},
      {"a b c d e f g h i j k l m n o p", "a b c d e f g h i j k l m n o p"},
      {"see https://cloud.example/cb?code=XYZ123 now", "see <链接> now"},
      {"device code abc tessomar://join/r00m?key=s3cret", "device code abc <链接>"},
      {"key 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 bad", "key <长串> bad"},
      {"token=dGhpcyBpcyBhIHNlY3JldCB0b2tlbjEyMzQ1Njc4OTA= end", "<长串> end"},
      {"internationalization_of_the_whole_application", "internationalization_of_the_whole_application"},
  };
  for (const auto& c : cases) EXPECT_EQ(jobs::redact_dynamic(c.in), c.want) << c.in;
}

TEST(JobLog, StderrTail) {
  using tessomar_common::process::Drained;
  EXPECT_EQ(jobs::stderr_tail_of(Drained{" \n\t ", false}), "");
  EXPECT_EQ(jobs::stderr_tail_of(Drained{"\nfirst\nsecond\n", false}), "first ⏎ second");
  EXPECT_EQ(jobs::stderr_tail_of(Drained{"oops", true}), "oops [stderr 超 1 MiB 已截断·这不是最后一句]");
  // Only the last 400 characters count: the long head goes, the short end stays.
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "w ";
  long_text += "end";
  // `long_text` has 603 characters. Its last 400 are still many short words, so they are replaced
  // whole, and the count given is 400.
  EXPECT_EQ(jobs::stderr_tail_of(Drained{long_text, false}), "<消息含长动态内容·已整体略去（原 400 字符）>");
  // The cut comes before newlines are rewritten: 400 less the 11 characters of "\nlast words"
  // leaves 389.
  EXPECT_EQ(jobs::stderr_tail_of(Drained{std::string(500, 'x') + "\nlast words", false}),
            std::string(389, 'x') + " ⏎ last words");
}

class LogFile : public ::testing::Test {
 protected:
  tsm_test::TempDir dir_;
  // Must stay below `dir_`, whose path its initializer reads.
  tsm_test::EnvScope env_{{"TESSOMAR_ROOT", (dir_ / "root").string()}};
  std::filesystem::path file() const { return dir_ / "root" / "desktop.log"; }
};

TEST_F(LogFile, LineFormAndPrivateFile) {
  jobs::log_failure({"--json", "sync", "push"}, "退出码非 0: exit status: 1", "");
  jobs::log_failure({"--json", "--project", "/p", "index"}, "超时击杀（或进程态不可查）", "tail text");
  const std::string text = tsm_test::read_file(file());
  std::regex form(
      R"(\[\d+\] jobs 失败: tessomar --json sync push · 退出码非 0: exit status: 1\n)"
      R"(\[\d+\] jobs 失败: tessomar --json --project <…> index · 超时击杀（或进程态不可查） · stderr尾: tail text\n)");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFile, DeletedOnceLargerThanOneMebibyte) {
  // At exactly the limit the line is appended; one byte more and the old file goes, leaving only
  // the new line.
  for (std::size_t size : {jobs::kLogLimit, jobs::kLogLimit + 1}) {
    tsm_test::write_file(file(), std::string(size, 'o'));
    jobs::log_failure({"x"}, "r", "");
    const auto after = std::filesystem::file_size(file());
    if (size == jobs::kLogLimit) {
      EXPECT_GT(after, size);
    } else {
      EXPECT_LT(after, 200u);
    }
  }
}

TEST_F(LogFile, UnwritableRootLosesTheLineQuietly) {
  // With a plain file as the root, no log can be created below it; the call must still return and
  // leave that file untouched.
  tsm_test::write_file(dir_ / "root", "a file where the data root should be");
  jobs::log_failure({"x"}, "r", "");
  EXPECT_EQ(tsm_test::read_file(dir_ / "root"), "a file where the data root should be");
}

}  // namespace
