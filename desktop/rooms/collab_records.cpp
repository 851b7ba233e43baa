/*
 * Turns the companion's answers about a shared book into the window's records, and picks the texts
 * shown for them. The status and sync readers check one field after another and stop at the first
 * that fails, so a caller gets either a whole record or a protocol-error phrase. The invite reader
 * is looser and returns an optional without saying what was wrong. The rest maps phases, failure
 * codes, landings and session ends to text. Nothing here keeps state between calls.
 */
#include "desktop/rooms/collab_records.h"

#include <limits>

#include "common/answer_record.h"
#include "common/utf8.h"
#include "common/word_table.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/relative_time.h"
#include "desktop/jobs/codes.h"
#include "room/ids.h"

namespace tessomar_desktop::collab {

namespace sj = tessomar_common::strict_json;

namespace {

// `unknown` has no word of its own here; it is what `parse_phase` falls back to when no entry
// matches.
constexpr std::pair<std::string_view, SessionPhase> kPhases[] = {
    {"connecting", SessionPhase::connecting}, {"online", SessionPhase::online},
    {"catching_up", SessionPhase::catching_up}, {"offline", SessionPhase::offline},
    {"stopped", SessionPhase::stopped},
};

// A signed 64-bit time, or null / absent for none.
tessomar_common::Result<std::optional<std::int64_t>> optional_time(const sj::Record& record, std::string_view field) {
  const sj::Value* v = record.get(field);
  if (v == nullptr || v->kind == sj::Value::Kind::null) return std::optional<std::int64_t>();
  if (v->kind == sj::Value::Kind::integer) return std::optional<std::int64_t>(v->integer);
  // The parsed number may be of signed or unsigned kind. An unsigned one is taken up to
  // 9223372036854775807; one more would turn negative in the cast, so it falls through to the type
  // error below.
  if (v->kind == sj::Value::Kind::unsigned_integer &&
      v->unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::optional<std::int64_t>(static_cast<std::int64_t>(v->unsigned_integer));
  return record.type_error(field, *v, "i64");
}

// The names of `collaborators`: each entry an object with a text `name`.
tessomar_common::Result<std::vector<std::string>> read_names(const sj::Record& record) {
  const sj::Value* v = record.get("collaborators");
  // Without the field there are no names, so `parse_status` counts all peers as unnamed.
  if (v == nullptr) return std::vector<std::string>{};
  return sj::read_list(*v, [](const sj::Value& item) -> tessomar_common::Result<std::string> {
    auto peer = sj::answer_record(item, "PeerWire", {"name"});
    if (!peer) return std::move(peer).error();
    return peer->required_string("name");
  });
}

// How many peers took part: an array of non-negative integers.
tessomar_common::Result<std::size_t> count_peers(const sj::Record& record) {
  const sj::Value* v = record.get("peers");
  if (v == nullptr) return std::size_t{0};
  auto peers = sj::read_list(*v, [&](const sj::Value& item) -> tessomar_common::Result<std::uint64_t> {
    // The values are checked for type and then dropped; only the length of the list is used.
    if (item.kind != sj::Value::Kind::unsigned_integer) return record.type_error("peers", item, "u64");
    return item.unsigned_integer;
  });
  if (!peers) return std::move(peers).error();
  return peers->size();
}

}  // namespace

// `baseline_warning` counts by being present, even when its text is empty.
bool SyncReport::has_notes() const {
  return !trashed.empty() || !unknown.empty() || !emptied.empty() || baseline_warning.has_value();
}

SessionPhase parse_phase(std::string_view word) {
  return tessomar_common::value_of_word(kPhases, word).value_or(SessionPhase::unknown);
}

i18n::Phrase shape_err(std::string_view what, std::string_view problem) {
  return i18n::Phrase::of("collab.err_protocol",
                          {i18n::Phrase::arg("what", std::string(what)), i18n::Phrase::arg("e", std::string(problem))});
}

StatusRead parse_status(const jobs::Value& answer, std::int64_t now_ms) {
  // Each failed check below leaves through this, so a failure never carries a partly filled
  // status.
  const auto fail = [](const tessomar_common::Error& e) { return StatusRead{std::nullopt, shape_err("status", e.to_string())}; };
  auto record = sj::answer_record(answer, "StatusWire",
                                  {"enabled", "peers", "collaborators", "synced_at", "online_action", "room_unreadable"});
  if (!record) return fail(record.error());
  auto enabled = record->required_bool("enabled");
  if (!enabled) return fail(enabled.error());
  auto peers = count_peers(*record);
  if (!peers) return fail(peers.error());
  auto names = read_names(*record);
  if (!names) return fail(names.error());
  auto synced_at = optional_time(*record, "synced_at");
  if (!synced_at) return fail(synced_at.error());
  auto action = record->optional_string("online_action");
  if (!action) return fail(action.error());
  auto unreadable = record->optional_string("room_unreadable");
  if (!unreadable) return fail(unreadable.error());

  CollabStatus status;
  // With 5 peers and 3 names, 2 are unnamed. With 2 peers and 3 names the result is 0; the
  // comparison is needed because the unsigned subtraction would wrap to a huge number. This has to
  // come before the next line, which moves the names away.
  status.unnamed = *peers > names->size() ? *peers - names->size() : 0;
  status.collaborators = std::move(*names);
  status.synced_text = i18n::synced_ago_phrase(*synced_at, now_ms);
  status.room_unreadable = std::move(*unreadable);
  status.enabled = *enabled;
  // An absent action or any other word leaves `none` and is not an error, unlike a value of the
  // wrong type, which was refused above.
  if (*action == "host") status.online_action = OnlineAction::host;
  if (*action == "rejoin") status.online_action = OnlineAction::rejoin;
  return {std::move(status), {}};
}

SyncRead parse_sync(const jobs::Value& answer) {
  const auto fail = [](const tessomar_common::Error& e) { return SyncRead{std::nullopt, shape_err("sync", e.to_string())}; };
  auto record = sj::answer_record(answer, "SyncWire", {"synced", "emptied", "trashed", "unknown", "baseline_warning"});
  if (!record) return fail(record.error());
  // `synced` must be there and be a boolean, but its value is not used: `false` still yields a
  // report.
  if (auto synced = record->required_bool("synced"); !synced) return fail(synced.error());
  SyncReport report;
  // Pairs each field with the list it fills, so the three share one read and one error path. The
  // lists go into a local report, which is dropped if a later field fails.
  for (auto [field, list] : {std::pair{"emptied", &report.emptied}, std::pair{"trashed", &report.trashed},
                             std::pair{"unknown", &report.unknown}}) {
    auto read = record->strings_or_empty(field);
    if (!read) return fail(read.error());
    *list = std::move(*read);
  }
  auto warning = record->optional_string("baseline_warning");
  if (!warning) return fail(warning.error());
  report.baseline_warning = std::move(*warning);
  return {std::move(report), {}};
}

i18n::Phrase collab_error_text(const Failure& failure) {
  using jobs::Code;
  // A code picks a fixed text. Both a failure without a code and one whose code has no case below
  // reach the general text at the end, which carries the failure's own message.
  const std::optional<Code> code = jobs::code_of(failure);
  if (code) {
    switch (*code) {
      case Code::collab_locked: return i18n::Phrase::of("collab.err_locked");
      case Code::collab_lineage: return i18n::Phrase::of("collab.err_lineage");
      case Code::collab_other_book: return i18n::Phrase::of("collab.err_other_book");
      case Code::collab_self_merge: return i18n::Phrase::of("collab.err_self");
      case Code::collab_not_project: return i18n::Phrase::of("collab.err_not_project");
      case Code::collab_session_active: return i18n::Phrase::of("join.err_session_active");
      case Code::collab_no_login: return i18n::Phrase::of("collab.err_no_login");
      case Code::collab_no_invite: return i18n::Phrase::of("collab.err_no_invite");
      default: break;
    }
  }
  return i18n::Phrase::of("collab.err_other", {i18n::Phrase::arg("e", failure.shown())});
}

// Only the link decides whether there is an answer at all. A missing or mistyped `published` reads
// as false, and a malformed `invite` as an empty id, so a usable link is not lost over either of
// them.
std::optional<InviteAnswer> read_invite(const jobs::Value& answer) {
  if (answer.kind != jobs::Value::Kind::object) return std::nullopt;
  const jobs::Value* link = answer.find("link");
  if (link == nullptr || !link->is_string() || link->text.empty()) return std::nullopt;
  const jobs::Value* published = answer.find("published");
  const jobs::Value* invite = answer.find("invite");
  const bool named = invite != nullptr && invite->is_string() && static_cast<bool>(tessomar_room::InviteId::parse(invite->text));
  return InviteAnswer{link->text, published != nullptr && published->kind == jobs::Value::Kind::boolean && published->boolean,
                      named ? invite->text : std::string()};
}

// The flag in the result marks an alarm.
std::pair<std::string, bool> session_line(std::optional<SessionPhase> phase, std::size_t present) {
  if (!phase) return {std::string(i18n::tr("collab.chip_offline")), false};
  // Stays in force for `unknown`, whose case below sets no key.
  std::string_view key = "join.phase_unknown";
  switch (*phase) {
    case SessionPhase::connecting: key = "join.phase_connecting"; break;
    case SessionPhase::online: key = "join.phase_online"; break;
    case SessionPhase::catching_up: key = "join.phase_catching_up"; break;
    case SessionPhase::offline: key = "join.phase_offline"; break;
    case SessionPhase::stopped: key = "join.phase_stopped"; break;
    case SessionPhase::unknown: break;
  }
  std::string text(i18n::tr(key));
  // Presence is added only in the two phases with a live connection: 3 present gives the label, a
  // dot and the count text with n = 3, while 0 gives the text for nobody. In other phases
  // `present` is ignored.
  if (*phase == SessionPhase::online || *phase == SessionPhase::catching_up) {
    text += " \u00b7 ";
    text += present > 0 ? i18n::trf("collab.online_count", {{"n", std::to_string(present)}})
                        : std::string(i18n::tr("collab.nobody_online"));
  }
  // `offline` is no alarm; only a stopped session or a phase word the window does not know is.
  return {std::move(text), *phase == SessionPhase::stopped || *phase == SessionPhase::unknown};
}

// One skipped card is enough to switch to the second set of keys. For `nothing` this tells a book
// whose cards were all left behind from one that was empty: 4 skipped gives `join.landed_none`, 0
// gives `join.landed_empty_book`.
std::string_view landed_key(Landing landing, std::uint64_t skipped) {
  const bool partial = skipped > 0;
  switch (landing) {
    case Landing::opened: return partial ? "join.landed_partial" : "join.landed";
    case Landing::open_already: return partial ? "join.landed_partial_reopen" : "join.landed_reopen";
    case Landing::busy_elsewhere: return partial ? "join.landed_partial_go_open" : "join.landed_go_open";
    case Landing::nothing: return partial ? "join.landed_none" : "join.landed_empty_book";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "join.landed";
}

// The order of the checks decides which text wins. The two silent cases come first, then the two
// codes with a fixed text, and only then whether the session was ever online. So a session that
// was online and ended for want of a login gets the login text, while one that was online and
// ended with another error gets the general "died" text without its message. The message itself is
// shown only when the session never came online.
std::optional<std::string> session_end_text(bool ended_well, bool author_started, bool ever_online,
                                            const std::optional<LastError>& last_error) {
  if (ended_well) return std::nullopt;
  if (!author_started && !ever_online) return std::nullopt;
  // Stays empty when there is no error, no code in it, or a code name the table does not know.
  const std::optional<jobs::Code> code = last_error && last_error->code ? jobs::code_named(*last_error->code) : std::nullopt;
  if (code == jobs::Code::collab_session_active) return std::string(i18n::tr("join.err_session_active"));
  if (code == jobs::Code::collab_no_login) return std::string(i18n::tr("collab.err_no_login"));
  if (ever_online) return std::string(i18n::tr("join.err_session_died"));
  if (!last_error || last_error->message.empty()) return std::string(i18n::tr("join.err_never_online"));
  return i18n::trf("collab.err_other", {{"e", last_error->message}});
}

std::string member_label(const std::string& id, const std::optional<std::string>& name) {
  if (name) return *name;
  // The ellipsis is added whatever the id's length.
  return std::string(tessomar_common::utf8::take_chars(id, 8)) + "\u2026";
}

}  // namespace tessomar_desktop::collab
