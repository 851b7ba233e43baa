#include "project/ignore.h"

#include <cstring>
#include <vector>

namespace tessomar_project::ignore {

namespace {

using U = unsigned char;

// Outcomes of one matching attempt. The two abort values let a star stop trying further split
// points early: abort_all when no later split can match, abort_to_starstar when only an enclosing
// "**" could still help (a single star cannot cross a "/").
enum class Wm { match, no_match, abort_all, abort_to_starstar };

bool is_special(U c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// Class names inside brackets, over ASCII as git defines them (its "space" has no VT or FF).
bool in_class(std::string_view name, U c, bool& known) {
  known = true;
  bool upper = c >= 'A' && c <= 'Z';
  bool lower = c >= 'a' && c <= 'z';
  bool digit = c >= '0' && c <= '9';
  bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
  bool print = c >= 0x20 && c <= 0x7e;
  if (name == "alnum") return upper || lower || digit;
  if (name == "alpha") return upper || lower;
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return c < 0x20 || c == 0x7f;
  if (name == "digit") return digit;
  if (name == "graph") return print && !space;
  if (name == "lower") return lower;
  if (name == "print") return print;
  if (name == "punct") return print && !space && !upper && !lower && !digit;
  if (name == "space") return space;
  if (name == "upper") return upper;
  if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  known = false;
  return false;
}

// The length of a run of two or more stars that makes a whole component of the pattern starting
// at `p` (followed by "/" or the end), else 0.
std::size_t star_component(const U* p, const U* pe) {
  const U* q = p;
  while (q < pe && *q == '*') ++q;
  if (q - p < 2 || (q < pe && *q != '/')) return 0;
  return static_cast<std::size_t>(q - p);
}

// Matches a pattern against a text with path semantics: "*", "?" and brackets never match "/",
// and "**" between slashes (or at either end) matches across folders. The answers are git's,
// found without its exponential backtracking: a star tries each later split point, and nested
// stars would retry the same (pattern, text) positions again and again. Once a match has
// recursed far enough to be worth it, the answer of every position met is kept, for the rest of
// the pattern as for a star's run of split points, so each is worked out once: polynomial time
// in the pattern's and the text's lengths.
class Wildmatch {
 public:
  Wildmatch(std::string_view pattern, std::string_view text)
      : p0_(reinterpret_cast<const U*>(pattern.data())),
        pe_(p0_ + pattern.size()),
        t0_(reinterpret_cast<const U*>(text.data())),
        te_(t0_ + text.size()) {}

  bool run() { return dowild(p0_, t0_) == Wm::match; }

 private:
  // Most patterns recurse a few times at most; only past this many calls are answers kept.
  static constexpr std::size_t kCallsBeforeMemo = 64;

  bool remembering() const { return calls_ >= kCallsBeforeMemo; }

  // The answers kept for pattern position `p`, one byte per text position: the low half for the
  // rest of the pattern from `p`, the high half for a star loop before `p`; 0 means not known yet,
  // else 1 + the answer. Rows are made only for the positions a star actually reaches.
  unsigned char& slot(const U* p, const U* t) {
    if (memo_.empty()) memo_.resize(static_cast<std::size_t>(pe_ - p0_) + 1);
    std::vector<unsigned char>& row = memo_[static_cast<std::size_t>(p - p0_)];
    if (row.empty()) row.assign(static_cast<std::size_t>(te_ - t0_) + 1, 0);
    return row[static_cast<std::size_t>(t - t0_)];
  }
  static bool known(unsigned char half) { return half != 0; }
  static Wm answer_of(unsigned char half) { return static_cast<Wm>(half - 1); }
  static unsigned char half_of(Wm m) { return static_cast<unsigned char>(static_cast<unsigned char>(m) + 1); }

  // The rest of the pattern from `p` against the text from `t`.
  Wm recurse(const U* p, const U* t) {
    ++calls_;
    if (!remembering()) return dowild(p, t);
    if (unsigned char rest = slot(p, t) & 0x0F; known(rest)) return answer_of(rest);
    Wm m = dowild(p, t);
    slot(p, t) |= half_of(m);
    return m;
  }

  Wm dowild(const U* p, const U* t);
  Wm star(const U* p, const U* t, bool match_slash);

  const U* p0_;
  const U* pe_;
  const U* t0_;
  const U* te_;
  std::size_t calls_ = 0;
  std::vector<std::vector<unsigned char>> memo_;  // by pattern offset, see slot()
  std::vector<const U*> pending_;  // split points of the star loops in progress, not yet answered
};

// A star (one, or "**" when `match_slash`) followed by the pattern from `p`, trying the split
// points from `t` on. Each split point's answer is that of the first one at or after it that
// decides, so all split points passed over on the way share the answer found.
Wm Wildmatch::star(const U* p, const U* t, bool match_slash) {
  std::size_t first_pending = pending_.size();
  Wm answer = Wm::abort_all;
  for (; t < te_; ++t) {
    if (remembering()) {
      if (unsigned char loop = slot(p, t) >> 4; known(loop)) {
        answer = answer_of(loop);
        break;
      }
      pending_.push_back(t);
    }
    if (!is_special(*p) && *t != *p) {
      // The text up to the next occurrence of the literal that follows belongs to the star; a
      // single star stops at the end of its component.
      if ((!match_slash && *t == '/') || t + 1 == te_) {
        answer = Wm::no_match;
        break;
      }
      continue;
    }
    Wm m = recurse(p, t);
    if (m != Wm::no_match) {
      if (!match_slash || m != Wm::abort_to_starstar) {
        answer = m;
        break;
      }
    } else if (!match_slash && *t == '/') {
      answer = Wm::abort_to_starstar;
      break;
    }
  }
  for (std::size_t i = first_pending; i < pending_.size(); ++i) slot(p, pending_[i]) |= half_of(answer) << 4;
  pending_.resize(first_pending);
  return answer;
}

Wm Wildmatch::dowild(const U* p, const U* t) {
  const U* const pe = pe_;
  const U* const te = te_;
  const U* const start = p;
  for (; p < pe; ++p, ++t) {
    U pc = *p;
    if (t == te && pc != '*') return Wm::abort_all;
    U tc = t < te ? *t : 0;
    switch (pc) {
      case '\\':
        // An escaped character matches itself; a trailing backslash matches nothing.
        ++p;
        if (p == pe || *p != tc) return Wm::no_match;
        break;
      case '?':
        if (tc == '/') return Wm::no_match;
        break;
      case '*': {
        bool match_slash = false;
        const U* first = p;
        while (p + 1 < pe && p[1] == '*') ++p;
        bool double_star = p != first;
        ++p;  // past the stars
        if (double_star) {
          bool open_before = first == start || first[-1] == '/';
          bool open_after = p == pe || *p == '/' || (*p == '\\' && p + 1 < pe && p[1] == '/');
          if (open_before && open_after) {
            // "**/**/" matches what "**/" matches, and each run left would multiply the work.
            while (p < pe && *p == '/') {
              std::size_t run = star_component(p + 1, pe);
              if (run == 0) break;
              p += 1 + run;
            }
            // "**/" may stand for no folder at all.
            if (p < pe && *p == '/' && recurse(p + 1, t) == Wm::match) return Wm::match;
            match_slash = true;
          }
        }
        if (p == pe) {
          if (!match_slash && std::memchr(t, '/', te - t) != nullptr) return Wm::abort_to_starstar;
          return Wm::match;
        }
        if (!match_slash && *p == '/') {
          // One star before a slash takes the rest of this component; the loop then matches
          // the slash itself.
          const U* slash = static_cast<const U*>(std::memchr(t, '/', te - t));
          if (slash == nullptr) return Wm::abort_all;
          t = slash;
          break;
        }
        return star(p, t, match_slash);
      }
      case '[': {
        ++p;
        U c = p < pe ? *p : 0;
        if (c == '^') c = '!';
        bool negated = c == '!';
        if (negated) {
          ++p;
          c = p < pe ? *p : 0;
        }
        U prev = 0;
        bool matched = false;
        // The first character after "[" (or "[!") is always a member, so "[]]" holds "]".
        do {
          if (c == 0) return Wm::abort_all;
          if (c == '\\') {
            ++p;
            c = p < pe ? *p : 0;
            if (c == 0) return Wm::abort_all;
            if (tc == c) matched = true;
          } else if (c == '-' && prev != 0 && p + 1 < pe && p[1] != ']') {
            ++p;
            c = *p;
            if (c == '\\') {
              ++p;
              c = p < pe ? *p : 0;
              if (c == 0) return Wm::abort_all;
            }
            if (tc <= c && tc >= prev) matched = true;
            c = 0;  // a range cannot start another range
          } else if (c == '[' && p + 1 < pe && p[1] == ':') {
            const U* s = p + 2;
            p = s;
            while (p < pe && *p != ']') ++p;
            if (p == pe) return Wm::abort_all;
            if (p - s - 1 < 0 || p[-1] != ':') {
              // No ":]": the "[" is an ordinary member.
              p = s - 2;
              c = '[';
              if (tc == c) matched = true;
              continue;
            }
            bool known = false;
            if (in_class(std::string_view(reinterpret_cast<const char*>(s), p - s - 1), tc, known))
              matched = true;
            if (!known) return Wm::abort_all;
            c = 0;
          } else if (tc == c) {
            matched = true;
          }
        } while (prev = c, ++p, (c = p < pe ? *p : 0) != ']');
        if (matched == negated || tc == '/') return Wm::no_match;
        break;
      }
      default:
        if (tc != pc) return Wm::no_match;
        break;
    }
  }
  return t == te ? Wm::match : Wm::no_match;
}

bool wildmatch(std::string_view pattern, std::string_view text) { return Wildmatch(pattern, text).run(); }

std::size_t simple_length(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && !is_special(static_cast<U>(s[n]))) ++n;
  return n;
}

// Trailing spaces end a pattern unless a backslash escapes them.
std::string_view trim_trailing_spaces(std::string_view s) {
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') {
      if (cut == std::string_view::npos) cut = i;
    } else if (s[i] == '\\') {
      if (++i == s.size()) return s;
      cut = std::string_view::npos;
    } else {
      cut = std::string_view::npos;
    }
  }
  return cut == std::string_view::npos ? s : s.substr(0, cut);
}

}  // namespace

IgnoreList IgnoreList::parse(std::string_view text) {
  IgnoreList list;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line.back() == '\r') line.remove_suffix(1);
    // git reads each line as a C string.
    line = line.substr(0, line.find('\0'));
    line = trim_trailing_spaces(line);

    Pattern p{};
    if (!line.empty() && line[0] == '!') {
      p.negated = true;
      line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
      p.dir_only = true;
      line.remove_suffix(1);
    }
    p.basename = line.find('/') == std::string_view::npos;
    if (!p.basename && line[0] == '/') line.remove_prefix(1);
    if (line.empty()) continue;  // matches no name
    p.literal = simple_length(line);
    p.ends_with = line[0] == '*' && simple_length(line.substr(1)) == line.size() - 1;
    p.glob = std::string(line);
    list.patterns_.push_back(std::move(p));
  }
  return list;
}

bool IgnoreList::matches(const Pattern& p, std::string_view rel, std::string_view name) const {
  std::string_view glob = p.glob;
  if (p.basename) {
    if (p.literal == glob.size()) return name == glob;
    if (p.ends_with) return name.ends_with(glob.substr(1));
    return wildmatch(glob, name);
  }
  // git compares the literal head of an anchored pattern first and wildmatches only the rest, so
  // a "**" right after that head counts as standing at the start of the pattern.
  if (p.literal > 0) {
    if (p.literal > rel.size() || rel.substr(0, p.literal) != glob.substr(0, p.literal))
      return false;
    glob.remove_prefix(p.literal);
    rel.remove_prefix(p.literal);
  }
  return wildmatch(glob, rel);
}

Verdict IgnoreList::matched(std::string_view rel, bool is_dir) const {
  std::size_t slash = rel.rfind('/');
  std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    if (matches(*it, rel, name)) return it->negated ? Verdict::whitelist : Verdict::ignore;
  }
  return Verdict::none;
}

}  // namespace tessomar_project::ignore
