#pragma once
// A text for the author kept as its table key and placeholder values instead of finished words, so
// that it is worded in the interface language each time it is shown: a result made before a language
// switch reads in the new language after it. The companion answers its texts in this form (beside
// its finished Chinese message) so the window words them from its own tables.
//
// On the wire a phrase is {"key": "<table key>", "args": {"<name>": <value>, ...}}, each value a
// string or a phrase of its own.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/strict_json.h"

namespace i18n {

struct Phrase {
  // A table key; empty for words given as they are (another program's, or the author's).
  std::string key;
  // The words themselves where there is no key.
  std::string words;
  // The placeholder this phrase fills when it is another phrase's value; empty otherwise.
  std::string name;
  std::vector<Phrase> args;

  Phrase() = default;
  // Words given as they are, shown unchanged in both languages.
  explicit Phrase(std::string plain) : words(std::move(plain)) {}

  // The table text of `key` with its placeholders filled by `args` (each made with `arg`).
  static Phrase of(std::string_view key, std::vector<Phrase> args = {});
  // `value` as the filler of the placeholder `name`.
  static Phrase arg(std::string_view name, Phrase value);
  static Phrase arg(std::string_view name, std::string words);

  // The words in the interface language at this moment.
  std::string text() const;
  bool empty() const { return key.empty() && words.empty(); }

  bool operator==(const Phrase&) const = default;
};

// The words of the phrase at this moment, for logs and test reports.
std::ostream& operator<<(std::ostream& out, const Phrase& phrase);

// Whether some table has `key`.
bool known_key(std::string_view key) noexcept;

// The phrase of a wire object; none unless its key and every nested key are in the tables (an
// older or newer companion's key falls back to its message).
std::optional<Phrase> read_phrase(const tessomar_common::strict_json::Value& value);

}  // namespace i18n
