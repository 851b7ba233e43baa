#pragma once
// What the search index's upkeep reads from the companion, without Qt: how much of a book its
// index still lacks, and the text that tells how an index run ended.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "desktop/jobs/jobs.h"
#include "desktop/i18n/phrase.h"

namespace tessomar_desktop::index_upkeep {

using namespace std::chrono_literals;

// The wait after the last autosave before the index is looked at.
inline constexpr std::chrono::seconds kIdleWait = 300s;
inline constexpr std::chrono::seconds kStatusLimit = 20s;
inline constexpr std::chrono::seconds kIndexLimit = 1800s;

// How much of a book is missing from its index; zero means that part is complete.
struct Missing {
  std::uint64_t lexical = 0;
  std::uint64_t semantic = 0;
  bool any() const { return lexical > 0 || semantic > 0; }
};

// The status check's answer: both `词法` and `语义` must be non-negative integers, else none; none
// also when the answer repeats a field.
std::optional<Missing> read_missing(const jobs::Value& answer);

// What an index run said: a whole-library run (`all` true) counts the books built and failed; a
// one-book run says whether its semantic part was built (`ai.ok`) and, if not, why (`ai.reason`,
// worded by the window from `ai.reason_text` where the companion gives that phrase).
// Counts that are not non-negative integers read as 0; `ai_ok` is none unless a boolean.
struct IndexRun {
  bool all = false;
  std::uint64_t done = 0;
  std::uint64_t failed = 0;
  std::optional<bool> ai_ok;
  i18n::Phrase reason;
};
// None when the answer, or its `ai` object, is not an object or repeats a field; other fields
// absent or of another type take their defaults.
std::optional<IndexRun> read_index_run(const jobs::Value& answer);

// The status line for the end of an index run: a whole-library run tells how many books were built;
// a one-book run tells whether its semantic part was built, or why not; a failed run says so with
// the companion's message in full-width parentheses. A phrase, so it is worded when shown.
i18n::Phrase outcome_text(const Fallible<jobs::Value>& result);

jobs::Args status_args(const std::string& root_text);
jobs::Args index_args(const std::string& root_text);

}  // namespace tessomar_desktop::index_upkeep
