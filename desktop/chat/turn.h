#pragma once
// One turn of the chat page and its answer, and how the answer stream changes it. No Qt: the turns
// live on the UI thread, and these functions run there with the page's turns borrowed.
//
// Each stream a turn asks for carries the turn's key and the turn's stream generation at its
// start: asking again raises the generation, so the last event of an older stream never settles
// the answer the newer one is bringing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/strict_json.h"
#include "desktop/i18n/phrase.h"
#include "desktop/jobs/jobs.h"
#include "workspace/ask.h"

namespace tessomar_desktop::chat {

using tessomar_workspace::ask::AskHit;
using tessomar_workspace::ask::Source;

// What a failed answer offers besides its message.
enum class FailAction : std::uint8_t { none, sign_in, retry };

struct NoAnswer {
  bool operator==(const NoAnswer&) const = default;
};
struct Waiting {
  bool operator==(const Waiting&) const = default;
};
struct Streaming {
  std::string text;  // what has arrived so far
  bool operator==(const Streaming&) const = default;
};
struct Answered {
  std::string text;
  std::vector<Source> sources;
  bool operator==(const Answered&) const = default;
};
struct Failed {
  i18n::Phrase message;
  FailAction action = FailAction::none;
  bool operator==(const Failed&) const = default;
};
using AnswerState = std::variant<NoAnswer, Waiting, Streaming, Answered, Failed>;

// Whether the answer is still coming (only then does a stream event change it).
bool in_progress(const AnswerState& answer);

struct Turn {
  std::string question;
  i18n::Phrase said;  // the search's opening line
  std::vector<AskHit> hits;
  std::vector<i18n::Phrase> errors;  // shown under the turn
  std::optional<std::string> turn_id;  // the turn's id in the history, once stored
  AnswerState answer = NoAnswer{};
  std::uint64_t key = 0;  // unique within the run; every background result finds the turn by it
  std::uint64_t total = 0;
  bool show_all_hits = false;
  bool answer_recorded = false;   // the answer needs no storing, or its storing has started
  bool answer_recording = false;  // a store of the answer is under way
  std::uint64_t stream_generation = 0;
};

// The turn with `key`; nullptr when the page holds none.
Turn* find_turn(std::vector<Turn>& turns, std::uint64_t key);

// What one line of the answer stream says.
struct Delta {
  std::string text;
};
struct Done {
  tessomar_common::strict_json::Value value;
};
struct ErrorLine {
  tessomar_common::strict_json::Value value;
};
struct OtherLine {};
using StreamLine = std::variant<Delta, Done, ErrorLine, OtherLine>;

StreamLine read_stream_line(std::string_view line);

// Applies a line of the stream started for (`key`, `generation`) to that turn while its answer is
// in progress; whether the turn changed. A final line settles the turn: later lines change nothing.
bool land_line(std::vector<Turn>& turns, std::uint64_t key, std::uint64_t generation, StreamLine line);
// The stream ended (`ended_well`: the companion exited with success) or its channel closed: a turn
// still waiting fails; whether it changed.
bool land_stream_end(std::vector<Turn>& turns, std::uint64_t key, std::uint64_t generation, bool ended_well);

// The failed answer a companion failure makes: a known code gives its text and action, any other
// its own message with no action.
Failed failed_answer(const Failure& failure);

// What storing a turn's finished answer sends.
struct AnswerRecord {
  std::string turn_id;
  std::string text;
  std::string sources;  // compact JSON
};
// The turn's answer to store, when it is due: a finished, non-blank answer of a stored turn that
// is neither stored nor being stored.
std::optional<AnswerRecord> answer_record(const Turn& turn);

}  // namespace tessomar_desktop::chat
