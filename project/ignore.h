#pragma once
// One ignore file (`.ignore` or `.gitignore`) in gitignore syntax, matched the way git matches it:
// blank lines and "#" lines are skipped, "!" negates, a trailing "/" restricts a pattern to
// folders, a pattern holding a "/" (other than a trailing one) is anchored to the folder of the
// file while any other pattern matches the last path component at any depth, and `*`, `?`,
// `[...]` (ranges, "!" or "^" negation, [:class:] names), `**` and backslash escapes follow git's
// wildmatch. Matching is byte-wise and case-sensitive.
//
// A list is an immutable value after parsing and may be shared between threads.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_project::ignore {

enum class Verdict {
  none,       // no pattern matched
  ignore,     // the last matching pattern ignores the path
  whitelist,  // the last matching pattern is a negated ("!") one
};

class IgnoreList {
 public:
  // Parses the content of an ignore file. Nothing in it is an error: a malformed pattern (an
  // unclosed "[") simply never matches, as in git.
  static IgnoreList parse(std::string_view text);

  // The verdict of the last pattern that matches `rel`, a path relative to the folder that holds
  // the file, components joined by "/", without leading or trailing "/". `is_dir` says whether the
  // path names a folder. Only the path itself is tested, not its parent folders.
  Verdict matched(std::string_view rel, bool is_dir) const;

  bool empty() const { return patterns_.empty(); }

 private:
  struct Pattern {
    std::string glob;     // without "!", the trailing "/" and an anchoring leading "/"
    std::size_t literal;  // length of the leading part of `glob` that holds no wildcard
    bool negated;
    bool dir_only;
    bool basename;   // no "/": matched against the last path component only
    bool ends_with;  // a basename pattern "*<literal>"
  };
  bool matches(const Pattern& p, std::string_view rel, std::string_view name) const;

  std::vector<Pattern> patterns_;
};

}  // namespace tessomar_project::ignore
