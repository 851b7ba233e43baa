#pragma once
// What joining a shared book reads from the companion, and the texts it turns that into: the facts
// of an invitation link (`collab link-info -`), the refusal of a link, the events of a join stream
// (`collab join -`) and what the author is told when the book lands or the stream ends. No Qt, no
// state: every function answers from its arguments and the interface language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::rooms {

// What the companion read from an invitation link. `relay` is the relay's address as the link
// gives it (an empty text stays empty); `self_hosted` is absent when the companion did not say
// whether the relay is the owner's own.
struct LinkFacts {
  std::string room;
  std::optional<std::string> relay;
  std::optional<bool> self_hosted;
  bool operator==(const LinkFacts&) const = default;
};

// The facts of a `collab link-info` answer: none unless `room` is a non-empty text; `relay` and
// `self_hosted` are taken only when they have their JSON type.
std::optional<LinkFacts> read_link_facts(const jobs::Value& answer);

// The server line of a join dialog opened from a link, worked out from the link field's current
// value: its text, whether it stands outside the details, whether it warns (the owner's own
// server), and the room line. The facts count only while the field holds the dialog's link exactly;
// a relay the companion says is not the owner's own is named inside the details only.
struct ServerLine {
  std::string text;
  bool outside_details = true;
  bool warns = false;
  std::optional<std::string> room;
  bool operator==(const ServerLine&) const = default;
};
ServerLine server_line(std::string_view dialog_link, const std::optional<LinkFacts>& facts, bool reading,
                       std::string_view field);

// The dialog's text for a link the companion refused: the `link.*` codes by whole string, any other
// failure the companion's or the runner's message inside `join.err_other`.
std::string link_problem_text(const jobs::JobFailure& failure);

// The companion's error carried by a line of a join stream: its code, when a text, and its message
// (empty when not a text).
struct StreamError {
  std::optional<std::string> code;
  std::string message;
  bool operator==(const StreamError&) const = default;
};

// One line of a join stream as far as joining reads it. Lines that are not a JSON object, or carry
// no `event` text, give `kind` none (their `error` is still read).
struct JoinEvent {
  enum class Kind : std::uint8_t { none, phase, key_received, landed, host_absent, note, failed, other };
  Kind kind = Kind::none;
  // phase: the phase word (empty when not a text); note and failed: the text to show.
  std::string text;
  // landed: `entries` when a non-negative integer (else 0) and the length of `skipped` when an
  // array (else 0).
  std::uint64_t entries = 0;
  std::uint64_t skipped = 0;
  std::optional<StreamError> error;
};
JoinEvent read_join_event(std::string_view line);

// Whether a phase word means the session reached the room (`online` or `catching_up`).
bool phase_reached_room(std::string_view phase);

// Where the author is when the book lands, which decides the landing's toast and whether the book
// opens now.
enum class Landing : std::uint8_t {
  open_now = 0,      // nothing else going on: the book is opened
  already_open = 1,  // the landed book is the open project, or the one being opened
  busy = 2,          // a card is being written, or another project is being opened
  nothing = 3,       // nothing arrived
};
// The text key of a landing with `skipped` cards left on the owner's side; the toast is an error
// exactly when `skipped` is above 0.
std::string_view landed_key(Landing landing, std::uint64_t skipped);

// What to tell the author when the join stream ended (`ended_well`: the child exited with status
// 0); none when there is nothing to say. A join is always the author's own doing.
std::optional<std::string> join_end_text(bool ended_well, bool ever_online, const std::optional<StreamError>& last_error);

}  // namespace tessomar_desktop::rooms
