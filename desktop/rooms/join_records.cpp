#include "desktop/rooms/join_records.h"

#include <utility>

#include "common/strict_json.h"
#include "common/word_table.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::rooms {

namespace {

using Kind = tessomar_common::strict_json::Kind;

const jobs::Value* text_at(const jobs::Value& v, std::string_view key) {
  const jobs::Value* found = v.find(key);
  return found != nullptr && found->is_string() ? found : nullptr;
}

constexpr std::pair<std::string_view, std::string_view> kLinkProblems[] = {
    {"link.not_ours", "join.err_not_ours"},     {"link.too_long", "join.err_too_long"},
    {"link.truncated", "join.err_truncated"},   {"link.bad_room", "join.err_bad_link"},
    {"link.bad_secret", "join.err_bad_link"},   {"link.bad_relay", "join.err_bad_relay"},
    {"link.no_stdin", "join.err_process"},
};

constexpr std::pair<std::string_view, JoinEvent::Kind> kEvents[] = {
    {"phase", JoinEvent::Kind::phase},         {"key_received", JoinEvent::Kind::key_received},
    {"landed", JoinEvent::Kind::landed},       {"host_absent", JoinEvent::Kind::host_absent},
    {"note", JoinEvent::Kind::note},           {"failed", JoinEvent::Kind::failed},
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
  line.outside_details = facts->self_hosted != false;
  line.warns = facts->self_hosted == true;
  line.room = i18n::trf("join.from_link_room", {{"id", facts->room}});
  return line;
}

std::string link_problem_text(const jobs::JobFailure& failure) {
  if (failure.code) {
    if (const std::optional<std::string_view> key = tessomar_common::value_of_word(kLinkProblems, *failure.code)) {
      return std::string(i18n::tr(*key));
    }
  }
  return i18n::trf("join.err_other", {{"e", failure.message}});
}

JoinEvent read_join_event(std::string_view line) {
  JoinEvent out;
  tessomar_common::Result<jobs::Value> parsed = tessomar_common::strict_json::parse(line);
  if (!parsed || parsed->kind != Kind::object) return out;
  const jobs::Value& v = *parsed;
  if (const jobs::Value* error = v.find("error")) {
    StreamError e;
    if (const jobs::Value* code = text_at(*error, "code")) e.code = code->text;
    if (const jobs::Value* message = text_at(*error, "message")) e.message = message->text;
    out.error = std::move(e);
  }
  const jobs::Value* event = text_at(v, "event");
  if (event == nullptr) return out;
  out.kind = tessomar_common::value_of_word(kEvents, event->text).value_or(JoinEvent::Kind::other);
  switch (out.kind) {
    case JoinEvent::Kind::phase:
      if (const jobs::Value* phase = text_at(v, "phase")) out.text = phase->text;
      break;
    case JoinEvent::Kind::note:
      if (const jobs::Value* text = text_at(v, "text")) out.text = text->text;
      break;
    case JoinEvent::Kind::failed:
      if (const jobs::Value* note = text_at(v, "note")) out.text = note->text;
      break;
    case JoinEvent::Kind::landed:
      if (const jobs::Value* n = v.find("entries"); n != nullptr && n->kind == Kind::unsigned_integer) {
        out.entries = n->unsigned_integer;
      }
      if (const jobs::Value* k = v.find("skipped"); k != nullptr && k->kind == Kind::array) out.skipped = k->items.size();
      break;
    default:
      break;
  }
  return out;
}

bool phase_reached_room(std::string_view phase) { return phase == "online" || phase == "catching_up"; }

std::string_view landed_key(Landing landing, std::uint64_t skipped) {
  const bool partial = skipped > 0;
  switch (landing) {
    case Landing::open_now: return partial ? "join.landed_partial" : "join.landed";
    case Landing::already_open: return partial ? "join.landed_partial_reopen" : "join.landed_reopen";
    case Landing::busy: return partial ? "join.landed_partial_go_open" : "join.landed_go_open";
    case Landing::nothing: return partial ? "join.landed_none" : "join.landed_empty_book";
  }
  return "join.landed";
}

std::optional<std::string> join_end_text(bool ended_well, bool ever_online, const std::optional<StreamError>& last_error) {
  if (ended_well) return std::nullopt;
  if (last_error && last_error->code == "collab.session_active") return std::string(i18n::tr("join.err_session_active"));
  if (ever_online) return std::string(i18n::tr("join.err_session_died"));
  if (!last_error || last_error->message.empty()) return std::string(i18n::tr("join.err_never_online"));
  return i18n::trf("collab.err_other", {{"e", last_error->message}});
}

}  // namespace tessomar_desktop::rooms
