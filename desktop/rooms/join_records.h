#pragma once
// What joining a shared book reads from the companion about an invitation link, and the texts it
// turns that into: the facts of a link (`collab link-info -`), the join dialog's server line and the
// refusal of a link. No Qt, no state: every function answers from its arguments and the interface
// language. The join's session itself is a live session like any other (collab_records.h).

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
// failure the companion's or the runner's message inside `join.err_other`; worded where it is shown.
i18n::Phrase link_problem_text(const Failure& failure);

}  // namespace tessomar_desktop::rooms
