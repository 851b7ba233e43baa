#pragma once
// Preference assets: their kinds, the content check of each kind, the identifier rule, the short
// safe quoting of user text inside messages, and the content digest that recognises content
// again. Plain functions without state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tessomar_workspace::preferences {

using tessomar_common::Status;

// The kind of an asset; stored in the preference table as its name.
class Kind {
 public:
  enum Value : std::uint8_t { style = 0, prompt = 1, rule = 2, reference = 3 };
  constexpr Kind(Value v) : v_(v) {}
  constexpr operator Value() const { return v_; }

  // "style", "prompt", "rule" or "reference".
  std::string_view name() const;
  static std::optional<Kind> from_name(std::string_view name);
  // Whether `content` may be used as an asset of this kind: a style must pass the typesetting-style
  // screening, a rule must be a rule set with at least one entry, a prompt or reference must be
  // non-blank and at most 40000 characters. The error carries the message for the author.
  Status check_content(std::string_view content) const;

 private:
  Value v_;
};

// One row of the preference table. Absent scope and pending are stored as ''.
struct Preference {
  Kind kind = Kind::style;
  std::optional<std::string> scope_work;
  std::string slug;
  std::string name;
  std::vector<std::string> targets;
  std::string origin;
  std::string content;
  std::string why;
  std::uint64_t created_ms = 0;
  std::uint64_t updated_ms = 0;
  // Non-empty: received but not to be used; the reason shown to the author.
  std::optional<std::string> pending;
};

// The rule set that holds the author's own rules (one for each work they were made in, and one
// for none): whichever way a rule is made, the proofreader's never-again or the command line, it
// lands there, and each of its rules is withdrawn on its own.
inline constexpr std::string_view kOwnRuleSet = "never-again";

// The text made safe to sit inside 「」 or “” of a message, cut to 40 characters plus "…".
std::string sanitize(std::string_view text);
// 1 to 32 characters: a lowercase ASCII letter, then lowercase letters, digits or '-'.
Status check_slug(std::string_view slug);
// The work an asset is scoped to (a project's id): 1 to 64 ASCII letters, digits, '-' or '_',
// starting with a letter or digit, so that it can never be read as an option.
Status check_scope(std::string_view scope);
// SHA-256 over each part's byte length (u64, little-endian) followed by its bytes; the first 32
// lowercase hex digits.
std::string content_digest(const std::vector<std::string_view>& parts);

}  // namespace tessomar_workspace::preferences
