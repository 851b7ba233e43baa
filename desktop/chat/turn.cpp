/*
 * Turns the lines of an answer stream into changes of a turn's answer state. A raw line first goes
 * through read_stream_line, which sorts it into a kind and touches no turn; land_line then applies
 * that kind, and land_stream_end settles a turn whose stream stopped without a final line. Both
 * find the turn through receiving, so an event for a removed turn, an older stream or a settled
 * answer changes nothing. Failures reported by the companion get their wording from failed_answer,
 * and answer_record turns an Answered state into what is sent for storing.
 */
#include "desktop/chat/turn.h"

#include "common/answer_record.h"
#include "common/utf8.h"
#include "common/wire_words.h"
#include "common/word_table.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/codes.h"

namespace tessomar_desktop::chat {

namespace sj = tessomar_common::strict_json;
namespace utf8 = tessomar_common::utf8;
namespace wire = tessomar_common::wire;

namespace {

struct CodeAnswer {
  const char* key;
  FailAction action;
};

// Searched by code from the top, so a second row for the same code would never be reached. Codes
// may share a text, as ai_unavailable and capability_disabled do.
constexpr std::pair<jobs::Code, CodeAnswer> kCodeAnswers[] = {
    {jobs::Code::busy, {"chat.answer_busy", FailAction::none}},
    {jobs::Code::llm_failed, {"chat.answer_llm_failed", FailAction::none}},
    {jobs::Code::server_error, {"chat.answer_server_err", FailAction::none}},
    {jobs::Code::ai_need_login, {"chat.answer_needs_login", FailAction::sign_in}},
    {jobs::Code::ai_no_receipt, {"chat.answer_no_receipt", FailAction::none}},
    {jobs::Code::ai_unavailable, {"chat.answer_paused", FailAction::retry}},
    {jobs::Code::invalid_request, {"chat.answer_bad_input", FailAction::retry}},
    {jobs::Code::capability_disabled, {"chat.answer_paused", FailAction::retry}},
};

// The events of the answer stream the page follows; any other line is passed over.
enum class StreamEvent : std::uint8_t { done, delta };

constexpr std::pair<std::string_view, StreamEvent> kStreamEvents[] = {
    {"done", StreamEvent::done},
    {"delta", StreamEvent::delta},
};

// The turn a stream event is for: the one with the key, asked for by this stream, still waiting.
Turn* receiving(std::vector<Turn>& turns, std::uint64_t key, std::uint64_t generation) {
  Turn* t = find_turn(turns, key);
  // If a turn has been asked again and its generation went from 1 to 2, a late line carrying 1
  // stops here. NoAnswer is not in progress either, so the turn has to be Waiting before its first
  // line lands.
  if (t == nullptr || t->stream_generation != generation || !in_progress(t->answer)) return nullptr;
  return t;
}

}  // namespace

bool in_progress(const AnswerState& answer) {
  return std::holds_alternative<Waiting>(answer) || std::holds_alternative<Streaming>(answer);
}

// The pointer aims into the vector, so it holds only until turns are added, removed or moved; keep
// the key, not the pointer.
Turn* find_turn(std::vector<Turn>& turns, std::uint64_t key) {
  for (Turn& t : turns) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

StreamLine read_stream_line(std::string_view line) {
  tessomar_common::Result<sj::Value> parsed = sj::parse(line);
  if (!parsed) return OtherLine{};
  tessomar_common::Result<sj::Record> read = sj::answer_record(*parsed, "answer line", {"error", "event", "s", "text"});
  if (!read) return OtherLine{};
  // Tested before the event word, so a line with both an error and the event "done" counts as an
  // error.
  if (read->get("error") != nullptr) return ErrorLine{std::move(*parsed)};
  const std::optional<std::string> word = text_if(*read, "event");
  const std::optional<StreamEvent> event = word ? tessomar_common::value_of_word(kStreamEvents, *word) : std::nullopt;
  // Passed on whole and unchecked: land_line reads the answer's fields, so a malformed final line
  // fails the turn there instead of being passed over here.
  if (event == StreamEvent::done) return Done{std::move(*parsed)};
  if (event == StreamEvent::delta) {
    std::optional<std::string> s = text_if(*read, "s");
    // The companion's own words come as a phrase too, a line each: worded in the interface language.
    if (const sj::Value* phrased = object_if(*read, "text")) {
      // A readable phrase wins over s; an object that is no phrase falls through to s. The newline
      // is needed because land_line joins deltas with nothing between them.
      if (std::optional<i18n::Phrase> p = i18n::read_phrase(*phrased)) return Delta{p->text() + "\n"};
    }
    // An empty s becomes OtherLine, so it cannot move a turn from Waiting to Streaming.
    if (s && !s->empty()) return Delta{std::move(*s)};
  }
  return OtherLine{};
}

Failed failed_answer(const Failure& failure) {
  if (const std::optional<jobs::Code> code = jobs::code_of(failure)) {
    for (const auto& [known, answer] : kCodeAnswers) {
      if (known == *code) return Failed{i18n::Phrase::of(answer.key), answer.action};
    }
  }
  // Reached both when the failure carries no code and when its code has no row in the table.
  return Failed{failure.shown(), FailAction::none};
}

bool land_line(std::vector<Turn>& turns, std::uint64_t key, std::uint64_t generation, StreamLine line) {
  Turn* t = receiving(turns, key, generation);
  if (t == nullptr) return false;
  if (auto* d = std::get_if<Delta>(&line)) {
    // The first delta starts from nothing, later ones append: "Hel" and then "lo" leave Streaming
    // with "Hello".
    std::string text = std::holds_alternative<Streaming>(t->answer) ? std::get<Streaming>(t->answer).text : "";
    t->answer = Streaming{text + d->text};
    return true;
  }
  if (auto* done = std::get_if<Done>(&line)) {
    // The answer and the passages it cites.
    tessomar_common::Result<sj::Record> read = sj::answer_record(done->value, "answer", {wire::kText, wire::kSources});
    // The final text comes from this line alone; whatever was streamed before is replaced, even
    // when this line turns out unusable.
    const std::optional<std::string> said = read ? text_if(*read, wire::kText) : std::nullopt;
    if (!said) {
      t->answer = Failed{i18n::Phrase::of("chat.answer_bad_shape"), FailAction::retry};
      return true;
    }
    const std::string_view text = utf8::trim(*said);
    if (text.empty()) {
      t->answer = Failed{i18n::Phrase::of("chat.answer_empty"), FailAction::none};
      return true;
    }
    std::vector<Source> sources;
    if (const sj::Value* cites = read->get(wire::kSources)) {
      // Sources that are absent or do not read leave the list empty; the answer itself still
      // stands.
      auto read = tessomar_workspace::ask::read_sources(*cites);
      if (read) sources = std::move(*read);
    }
    t->answer = Answered{std::string(text), std::move(sources)};
    return true;
  }
  if (auto* error = std::get_if<ErrorLine>(&line)) {
    t->answer = failed_answer(jobs::error_object_failure(std::move(error->value), false));
    return true;
  }
  return false;
}

bool land_stream_end(std::vector<Turn>& turns, std::uint64_t key, std::uint64_t generation, bool ended_well) {
  Turn* t = receiving(turns, key, generation);
  if (t == nullptr) return false;
  // Even a stream that ended well fails the turn here: it was still in progress, so no final line
  // had landed. Partly streamed text is replaced by the failure.
  t->answer = failed_answer(jobs::error_object_failure(std::nullopt, ended_well));
  return true;
}

// Only reads the turn. Until the caller sets one of the two recording flags, each call gives the
// same record again.
std::optional<AnswerRecord> answer_record(const Turn& turn) {
  if (turn.answer_recorded || turn.answer_recording || !turn.turn_id) return std::nullopt;
  const auto* done = std::get_if<Answered>(&turn.answer);
  if (done == nullptr || utf8::is_blank(done->text)) return std::nullopt;
  return AnswerRecord{*turn.turn_id, done->text, tessomar_workspace::ask::write_sources(done->sources)};
}

}  // namespace tessomar_desktop::chat
