// The ignore matcher against git itself: each case writes `.gitignore` files and a tree of
// paths into a scratch repository, asks `git check-ignore --no-index` for its verdict on every
// path, and compares it with ours.

#include "project/ignore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/tests/support.h"

namespace {

using tessomar_project::ignore::IgnoreList;
using tessomar_project::ignore::Verdict;
namespace fs = std::filesystem;

// Lists must run from the outermost folder inwards, because our_verdict reads them from the back
// and takes the last one as the deepest.
struct OracleCase {
  const char* name;
  // Folder (relative, "" for the top) to the content of its `.gitignore`.
  std::vector<std::pair<std::string, std::string>> lists;
  // Paths to create and ask about; a trailing "/" makes a folder.
  std::vector<std::string> paths;
};

// Built once, on the first call, and handed out by reference. The expected verdicts are not stored
// here: git supplies them at run time, so a new case needs just its patterns and paths.
const std::vector<OracleCase>& oracle_cases() {
  static const std::vector<OracleCase> cases = {
      {"literals, anchoring, folders, comments and escapes",
       {{"", "# a comment\n*.log\n!keep.log\n/anchored.md\nbuild/\ndoc/*.txt\n\\#hash.md\n"
             "\\!bang.md\ntrail.md   \nesc\\ \n\\*star.md\na\\[b\\].md\nsp\\ ace.md\n"
             "case.MD\nbs\\\nnested/dir/\n"}},
       {"a.log", "keep.log", "sub/keep.log", "sub/b.log", "anchored.md", "sub/anchored.md",
        "build/", "build/x.md", "sub/build/", "sub/build/y.md", "other/build", "doc/a.txt",
        "doc/deeper/b.txt", "sub/doc/a.txt", "#hash.md", "!bang.md", "trail.md", "esc ",
        "esc", "*star.md", "xstar.md", "a[b].md", "ab.md", "sp ace.md", "case.md", "bs\\",
        "bs", "nested/dir/", "nested/dir/f.md", "x/nested/dir/", "x/nested/dir/g.md"}},
      {"single-character wildcards and brackets",
       {{"", "?x.md\n[abc]1.md\n[!a-c]2.md\n[^x]3.md\n[[:digit:]]4.md\n[]]5.md\n[a-]6.md\n"
             "unclosed[ab\n[[:upper:][:punct:]]7.md\n[[:bogus:]]8.md\n[a-c-e]9.md\n"}},
       {"ax.md", "abx.md", "x.md", "a1.md", "d1.md", "a2.md", "d2.md", "x3.md", "y3.md",
        "54.md", "a4.md", "]5.md", "a6.md", "-6.md", "b6.md", "unclosed[ab", "unclosedb",
        "Q7.md", "!7.md", "q7.md", "a8.md", "e9.md", "-9.md", "d9.md", "q/?x/", "q/?x/z.md"}},
      {"double stars",
       {{"", "**/logs\n**/cache/*.tmp\na/**/z.md\ndeep/**\nx**y.md\nmid/**/\nlead**/tail.md\n"
             "one/*/two.md\n"}},
       {"logs/", "logs/a.md", "p/logs/", "p/logs/b.md", "cache/f.tmp", "q/cache/g.tmp",
        "q/cache/h.md", "a/z.md", "a/b/z.md", "a/b/c/z.md", "b/a/z.md", "deep/k.md",
        "deep/e/f.md", "xy.md", "xaby.md", "x/y.md", "mid/m.md", "mid/n/", "mid/n/o.md",
        "leadX/tail.md", "lead/tail.md", "leadX/Y/tail.md", "one/x/two.md", "one/x/y/two.md",
        "one/two.md"}},
      {"negation against ignored folders",
       {{"", "*\n!*/\n!*.md\nsecret.md\nlocked/\n!locked/open.md\n"}},
       {"a.md", "b.txt", "d/", "d/c.md", "d/e.txt", "secret.md", "d/secret.md", "locked/",
        "locked/open.md"}},
      {"nested lists",
       {{"", "*.tmp\n/top.md\n"}, {"sub", "!keep.tmp\n/local.md\ninner/\n"}},
       {"a.tmp", "sub/keep.tmp", "sub/x.tmp", "top.md", "sub/top.md", "sub/local.md",
        "sub/deeper/local.md", "sub/inner/", "sub/inner/q.md", "inner/", "inner/r.md"}},
      {"runs of double stars",
       {{"", "**/**/**/deep.md\na/**/**/b/**/**/c.md\n**/**\n!x/**/**/**/keep.md\n"}},
       {"deep.md", "p/deep.md", "p/q/deep.md", "a/b/c.md", "a/p/b/q/c.md", "a/b/p/c.md", "x/keep.md",
        "x/p/q/keep.md"}},
      {"byte-order mark and CR LF lines",
       {{"", "\xEF\xBB\xBF*.bak\r\n!ok.bak\r\n\r\n  \n"}},
       {"a.bak", "ok.bak", "c.md"}},
  };
  return cases;
}

// The command goes through a shell, so args may hold a redirection, and the repository path must
// not contain a single quote. The exit status is dropped and a failed start gives an empty string;
// the caller notices by counting the fields it gets back.
std::string run_git(const fs::path& repo, const std::string& args) {
  std::string cmd = "git -C '" + repo.string() + "' " + args;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return {};
  // Filled by length and not as a C string, because the output of check-ignore -z contains NUL
  // bytes.
  std::string out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// Ours, evaluated the way a walk sees it: a path inside an ignored folder is never reached, and
// the deepest list with a verdict decides.
Verdict our_verdict(const std::vector<std::pair<std::string, IgnoreList>>& lists,
                    const std::string& path, bool is_dir) {
  // Verdict for one path on its own, ancestors left aside. The first list from the back that says
  // anything wins, a whitelist included: for sub/keep.tmp the "!keep.tmp" in sub settles it before
  // "*.tmp" at the top is asked.
  auto at = [&](std::string_view p, bool dir) {
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
      const std::string& base = it->first;
      // The slash after the base keeps a list in sub from applying to a name like subway. The size
      // comparison comes first so that the index stays in range.
      bool below = p.size() > base.size() && p.starts_with(base) && p[base.size()] == '/';
      if (!base.empty() && !below) continue;
      // Patterns are relative to the folder of their list: sub/local.md is passed as local.md,
      // which is what lets "/local.md" anchor there.
      Verdict v = it->second.matched(base.empty() ? p : p.substr(base.size() + 1), dir);
      if (v != Verdict::none) return v;
    }
    return Verdict::none;
  };
  // Tests each parent folder from the top down, always as a folder. For locked/open.md the prefix
  // "locked" is already ignored, so "!locked/open.md" gets no say. A whitelisted parent settles
  // nothing for what is inside it; the walk goes on.
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (at(std::string_view(path).substr(0, slash), true) == Verdict::ignore)
      return Verdict::ignore;
  }
  return at(path, is_dir);
}

const char* name_of(Verdict v) {
  switch (v) {
    case Verdict::none: return "none";
    case Verdict::ignore: return "ignore";
    case Verdict::whitelist: return "whitelist";
  }
  // Reached just for a value outside the three enumerators.
  return "?";
}

TEST(IgnoreMatcher, AgreesWithGitCheckIgnore) {
  tsm_test::TempDir home;
  // Keeps the user's and the system's git settings out of the answer; a global excludes file would
  // otherwise add patterns that our lists do not have.
  tsm_test::EnvScope env{{"HOME", home.path().string()},
                         {"XDG_CONFIG_HOME", home.path().string()},
                         {"GIT_CONFIG_NOSYSTEM", "1"}};
  for (const OracleCase& c : oracle_cases()) {
    SCOPED_TRACE(c.name);
    tsm_test::TempDir repo;
    run_git(repo.path(), "init -q");
    std::vector<std::pair<std::string, IgnoreList>> lists;
    for (const auto& [folder, content] : c.lists) {
      // Git reads the same content from disk that our parser gets in the next line, so both sides
      // judge identical rules.
      tsm_test::write_file(repo.path() / folder / ".gitignore", content);
      lists.emplace_back(folder, IgnoreList::parse(content));
    }
    std::string query;
    for (const std::string& p : c.paths) {
      if (p.ends_with('/')) {
        fs::create_directories(repo.path() / p);
        // The slash is cut from the query; git learns that the path is a folder from the disk,
        // which is why the folder has to be created first.
        query += p.substr(0, p.size() - 1);
      } else {
        tsm_test::write_file(repo.path() / p, "x");
        query += p;
      }
      // Ends each path the way -z expects on input. Appending the literal "\0" would add nothing,
      // as it counts as an empty string.
      query.push_back('\0');
    }
    // Stored in the home folder and not in the repository, so that the query is no part of the
    // tree under test.
    tsm_test::write_file(home.path() / "query", query);
    // With -n git also reports paths that no pattern matches, leaving their first three fields
    // empty, so each path yields exactly four fields and the answers can be paired with the
    // questions.
    std::string out = run_git(repo.path(), "check-ignore --no-index -v -n -z --stdin < '" +
                                               (home.path() / "query").string() + "'");
    // Records of four NUL-ended fields: source, line, pattern, path.
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < out.size();) {
      std::size_t end = out.find('\0', at);
      if (end == std::string::npos) break;
      fields.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    // Guards the indexing below, and also catches a git that is absent or failed, since the output
    // would then be too short.
    ASSERT_EQ(fields.size(), 4 * c.paths.size()) << "git check-ignore gave no usable answer";
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
      const std::string& pattern = fields[4 * i + 2];
      // The pattern comes back as written, so a leading "!" marks a whitelist, while "\!bang.md"
      // starts with the backslash and counts as ignore.
      Verdict git = pattern.empty() ? Verdict::none
                                    : pattern[0] == '!' ? Verdict::whitelist : Verdict::ignore;
      std::string path = fields[4 * i + 3];
      // Taken from our own list by position, which relies on git answering in the order of the
      // query.
      bool is_dir = c.paths[i].ends_with('/');
      // One side is turned into a std::string so that the texts are compared and not two pointers,
      // and a failure prints the verdict by name.
      EXPECT_EQ(name_of(our_verdict(lists, path, is_dir)), std::string(name_of(git)))
          << "path \"" << path << "\", git pattern \"" << pattern << "\"";
    }
  }
}

TEST(IgnoreMatcher, StarsNeverTakeExponentialTime) {
  auto repeat = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // 24 folders named a and then b.md. The patterns below end in x, which no path here does, so a
  // matcher has to rule out every way of spreading the stars before it can answer none.
  const std::string deep = repeat("a/", 24) + "b.md";
  struct Case {
    std::string pattern;
    std::string path;
  } cases[] = {
      {repeat("**/", 30) + "x", "a/a/a/a/a/a/a/a/b.md"},
      {repeat("**/", 40) + "x", "a/a/a/a/a/a/a/a/b.md"},
      {repeat("**/", 14) + "x", deep},
      // Runs that cannot be merged: each "**/" is followed by a folder name.
      {repeat("**/a/", 20) + "x", deep},
      {repeat("*a", 200) + "x", repeat("a", 300)},
      {repeat("**/a*/", 100) + "x", repeat("a/", 500) + "b.md"},
  };
  auto started = tsm_test::thread_cpu_time();
  // Parsing happens inside the timed span too, so a slow parse would count against the bound.
  for (const Case& c : cases) EXPECT_EQ(IgnoreList::parse(c.pattern).matched(c.path, false), Verdict::none);
  // Backtracking takes seconds to minutes on these; a bounded matcher takes milliseconds. The bound
  // is the processor time of this thread, so a loaded machine does not move it much.
  EXPECT_LT(tsm_test::thread_cpu_time() - started, std::chrono::milliseconds(2000));
}

// matched() judges just the path it is given: out/keep comes back whitelisted although its parent
// is ignored. Applying the parent's verdict is up to the caller, as our_verdict does above.
TEST(IgnoreMatcher, FolderOnlyPatternsNeedAFolder) {
  IgnoreList list = IgnoreList::parse("out/\n!out/keep/\n");
  EXPECT_EQ(list.matched("out", true), Verdict::ignore);
  EXPECT_EQ(list.matched("out", false), Verdict::none);
  // The slash at the end of "out/" asks for a folder but does not anchor the pattern, so it
  // matches at a deeper level as well.
  EXPECT_EQ(list.matched("a/out", true), Verdict::ignore);
  EXPECT_EQ(list.matched("out/keep", true), Verdict::whitelist);
  EXPECT_TRUE(IgnoreList::parse("# only a comment\n\n   \n").empty());
}

}  // namespace
