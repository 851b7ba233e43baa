#pragma once
// The long-card road of the AI panel without Qt: what the companion can take in one call (its
// capabilities), the plan of a long card and the pending confirmation, the lines of a streamed run,
// the note above a partial result, the schedule on which a finished run's companion is looked for,
// and the card text's private temporary file and its sweep. All functions are pure or touch only
// the files named to them, and may run on any thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/process.h"
#include "common/result.h"
#include "desktop/ai/ai_result.h"
#include "desktop/i18n/phrase.h"

namespace tessomar_desktop::ai {

// The companion's input limits as it reported them: per tab the most code points of a card one
// call takes, and the longest typesetting request (none: no limit).
struct AiCaps {
  std::array<std::uint64_t, kTabCount> input_max{};
  std::optional<std::uint64_t> hint_max;
  bool operator==(const AiCaps&) const = default;
};

// The capabilities read from the companion's answer; nothing when the answer is not version 1 or
// lacks an unsigned `inputMax` for any of the four tabs.
std::optional<AiCaps> parse_caps(const Json& answer);

// The most code points of a body the one-shot run takes on `tab`: the companion's limit when it
// said one, else 5000 on the check and 3000 elsewhere. A longer body takes the long road.
std::uint64_t long_road_limit(AiTab tab, const std::optional<AiCaps>& caps);

// The planned steps that go to the cloud: the elements of `steps` whose `kind` is not exactly
// "rhythm_local" (one without `kind` counts); 0 when `steps` is not an array.
std::uint64_t cloud_steps(const Json* steps);

// A plan waiting for the author's confirmation: the card and its exact text that were planned, the
// plan's fingerprint (never empty), and what the confirmation card says of it.
struct AiConfirm {
  std::optional<std::string> target_card;
  std::string body;
  std::string plan_fp;
  std::uint64_t chars = 0;
  std::uint64_t steps = 0;
  std::uint64_t est_tokens = 0;

  // Whether the open card is the planned one (both present and equal) and `text` its planned body,
  // byte for byte.
  bool matches_target(const std::optional<std::string>& open_card, std::string_view text) const;
};

// The confirmation of a plan answer for `body` of `card`; nothing when the answer has no text
// fingerprint, no step for the cloud, or no estimate (`estMaxBillableTokens`, else four times
// `estMaxBillableChars`).
std::optional<AiConfirm> read_plan_answer(const Json& answer, const std::optional<std::string>& card,
                                          std::string body);

// One line of a streamed run, as far as the run reads it.
struct StreamLine {
  enum class Kind : std::uint8_t {
    ignored,    // not JSON, not an object, or an event the run does not know
    plan,       // the run's plan: its fingerprint and its steps
    step,       // one step completed
    completed,  // the final result
    failed,     // stopped by a failure midway
    cancelled,  // stopped at the end of its input
    failure,    // the companion's error object instead of an event
  };
  Kind kind = Kind::ignored;
  Json value;
  // plan: the fingerprint (empty when absent or not text), and the cloud steps when `steps` is an
  // array.
  std::string plan_fp;
  std::optional<std::uint64_t> planned;
  // step: the tokens it billed (none when not an unsigned integer) and its snapshot when an object.
  std::optional<std::uint64_t> billed;
  std::optional<Json> snapshot;
  // failed: `/error/message`; failure: the error's message, and whether its code says the plan
  // changed since it was confirmed.
  i18n::Phrase message;
  bool plan_mismatch = false;
};
StreamLine read_stream_line(std::string_view line);

// The note above a partial result: what ended the run, then what of the card the result covers
// and lacks, which a batch accept of the result says again.
// A note's sentence and the details after it: a space between them after a sentence that ends in
// the Latin script ("Stopped." then "first 40 chars covered"); none after a Chinese full stop.
std::string join_note(std::string_view lead, std::string_view details);

struct PartialNote {
  std::string cause;
  // The imagery parts missing, the style portrait missing and the covered prefix of the card,
  // joined with "·"; empty when the event says none of them.
  std::string details;
  // `cause` followed by `details`.
  std::string text() const { return join_note(cause, details); }
  bool operator==(const PartialNote&) const = default;
};
PartialNote partial_note(std::string_view cause, const Json& event);

// Whether a final event or snapshot holds a completed step (`/envelope/steps`).
bool has_completed_step(const Json& event);

// The end of the unbroken run of covered ranges from 0 (ranges of code points, each starting where
// the one before ended); nothing when a range breaks the run, a bound is not an unsigned integer,
// or nothing is covered.
std::optional<std::uint64_t> covered_prefix(const Json* ranges);

// The waits between looks at a finished run's companion: 0.2 s, doubling, at most 30 s; `n` counts
// from 0.
std::chrono::milliseconds release_wait(std::size_t n);
// After this long of waiting the slot is said to be stuck and may be released by hand.
inline constexpr std::chrono::seconds kStuckAfter{20};

// Whether run `gen` no longer keeps the AI gate closed: it is not finishing, or its companion was
// reaped, in which case it leaves `retiring`.
bool release_reaped_run(std::set<std::uint64_t>& retiring, std::uint64_t gen,
                        const std::shared_ptr<tessomar_common::process::ReapLatch>& latch);

// The temporary file of long run `gen` of process `pid` in the data root's `tmp` folder.
std::filesystem::path long_run_file(const std::filesystem::path& tmp_dir, long pid, std::uint64_t gen);

// Writes `body` to `file` for the user alone: its folder made (0700, not a link), a file left at
// the name removed, and the file created afresh with mode 0600 without following a link.
tessomar_common::Status write_private_file(const std::filesystem::path& file, std::string_view body);

// Deletes the long runs' files in `tmp_dir` ("ai-long-*.txt") modified more than a day before
// `now`; what cannot be read, or was modified later, stays. Never fails.
void sweep_stale_files(const std::filesystem::path& tmp_dir, std::filesystem::file_time_type now);
inline constexpr std::chrono::seconds kStaleAfter{86400};

}  // namespace tessomar_desktop::ai
