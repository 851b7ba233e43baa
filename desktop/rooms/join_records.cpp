/*
 * Turns the companion's answer about an invitation link into what the join dialog says. A good
 * answer passes through read_link_facts once, and server_line then words the stored facts at each
 * render against the field's current text. A failed answer goes to link_problem_text instead.
 */
#include "desktop/rooms/join_records.h"

#include <utility>

#include "common/strict_json.h"
#include "common/word_table.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::rooms {

namespace {

using Kind = tessomar_common::strict_json::Kind;

// A missing key and a value of another type both give null, so callers treat them alike.
const jobs::Value* text_at(const jobs::Value& v, std::string_view key) {
  const jobs::Value* found = v.find(key);
  return found != nullptr && found->is_string() ? found : nullptr;
}

// Codes may share a text, as link.bad_room and link.bad_secret do; a code not listed here ends in
// join.err_other.
constexpr std::pair<std::string_view, std::string_view> kLinkProblems[] = {
    {"link.not_ours", "join.err_not_ours"},     {"link.too_long", "join.err_too_long"},
    {"link.truncated", "join.err_truncated"},   {"link.bad_room", "join.err_bad_link"},
    {"link.bad_secret", "join.err_bad_link"},   {"link.bad_relay", "join.err_bad_relay"},
    {"link.no_stdin", "join.err_process"},
};

}  // namespace

std::optional<LinkFacts> read_link_facts(const jobs::Value& answer) {
  const jobs::Value* room = text_at(answer, "room");
  if (room == nullptr || room->text.empty()) return std::nullopt;
  LinkFacts facts{room->text, std::nullopt, std::nullopt};
  if (const jobs::Value* relay = text_at(answer, "relay")) facts.relay = relay->text;
  if (const jobs::Value* self = answer.find("self_hosted"); self != nullptr && self->kind == Kind::boolean) {
    facts.self_hosted = self->boolean;
  }
  return facts;
}

ServerLine server_line(std::string_view dialog_link, const std::optional<LinkFacts>& facts, bool reading,
                       std::string_view field) {
  const bool same = field == dialog_link;
  if (!same || !facts) {
    // An edited field gets the "reading" text even when no reading runs; "unreadable" needs the
    // unedited link, a finished reading and no facts.
    return ServerLine{std::string(i18n::tr(same && !reading ? "join.from_link_unreadable" : "join.from_link_reading")),
                      true, false, std::nullopt};
  }
  ServerLine line;
  if (!facts->relay) {
    line.text = std::string(i18n::tr("join.from_link_no_relay"));
  } else {
    const std::string_view key = !facts->self_hosted   ? "join.from_link_relay_unsure"
                                 : *facts->self_hosted ? "join.from_link_relay_self"
                                                       : "join.from_link_relay";
    line.text = i18n::trf(key, {{"r", *facts->relay}});
  }
  // An absent self_hosted differs from false and from true alike, so an unsure relay stands
  // outside the details without a warning. True stands outside and warns; false goes inside.
  line.outside_details = facts->self_hosted != false;
  line.warns = facts->self_hosted == true;
  line.room = i18n::trf("join.from_link_room", {{"id", facts->room}});
  return line;
}

i18n::Phrase link_problem_text(const Failure& failure) {
  if (failure.code) {
    if (const std::optional<std::string_view> key = tessomar_common::value_of_word(kLinkProblems, *failure.code)) {
      return i18n::Phrase::of(*key);
    }
  }
  return i18n::Phrase::of("join.err_other", {i18n::Phrase::arg("e", failure.shown())});
}

}  // namespace tessomar_desktop::rooms
