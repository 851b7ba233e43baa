// Live room sessions: one streamed companion child per book (a first join with an invite link
// included), its event lines, the landing of a joined book, a collaborator's change reaching the
// open card, and the end of every session when the application quits.

#include <utility>

#include "common/channel.h"
#include "common/ident.h"
#include "common/fs.h"
#include "common/strict_json.h"
#include "desktop/app/app.h"
#include "desktop/app/stream_pump.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/phrase.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "project/body.h"
#include "project/names.h"
#include "project/project.h"

namespace tessomar_desktop::rooms {

namespace sj = tessomar_common::strict_json;

namespace {

// A field of the wrong kind counts as absent: `"online": "yes"` asked for as a boolean gives null,
// so callers need only one check.
const sj::Value* field_of(const sj::Value& line, std::string_view name, sj::Value::Kind kind) {
  const sj::Value* v = line.find(name);
  return v != nullptr && v->kind == kind ? v : nullptr;
}

std::optional<std::string> text_of(const sj::Value& line, std::string_view name) {
  const sj::Value* v = field_of(line, name, sj::Value::Kind::string);
  return v ? std::optional<std::string>(v->text) : std::nullopt;
}

// A card path as the author knows the card: its file name without the card extension.
std::string card_name(std::string_view rel) {
  // `part/one` plus its extension becomes `one`; a path without a slash is used whole.
  const std::size_t slash = rel.rfind('/');
  return tessomar_project::model::strip_card_ext(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
}

// What the author is told of the cards both sides changed at once, named by the first of them;
// none when the line names none.
// The text of `said`, a phrase the window words itself, or else the companion's own words in
// `words` (a companion that sends no phrase).
i18n::Phrase phrase_of(const sj::Value& line, std::string_view said, std::string_view words) {
  // A phrase that is present but can't be read also falls through to the plain words; with
  // neither, the result is an empty phrase, never a failure.
  if (const sj::Value* phrase = line.find(said))
    if (std::optional<i18n::Phrase> read = i18n::read_phrase(*phrase)) return std::move(*read);
  return i18n::Phrase(text_of(line, words).value_or(""));
}

// The cards that wait, as a `not_applied` line tells them: `waiting` holds all of them with their
// reasons; a companion that sends no `waiting` tells only the news in `cards` and `why`.
void note_waiting(CollabSession& s, const sj::Value& line, const sj::Value* cards) {
  // The full list replaces what was known, so a card missing from it no longer waits and an empty
  // object clears them all. `keys[i]` names the card whose reason is `items[i]`.
  if (const sj::Value* waiting = field_of(line, "waiting", sj::Value::Kind::object)) {
    s.waiting.clear();
    for (std::size_t i = 0; i < waiting->items.size(); ++i) {
      const sj::Value& why = waiting->items[i];
      std::optional<i18n::Phrase> read = i18n::read_phrase(why);
      s.waiting[std::string(waiting->keys[i])] = read ? std::move(*read) : i18n::Phrase(why.is_string() ? why.text : std::string());
    }
    return;
  }
  // The older form can only add cards or overwrite their reasons; nothing is removed, since the
  // line doesn't say which cards stopped waiting.
  if (!cards) return;
  const sj::Value* why = field_of(line, "why", sj::Value::Kind::object);
  for (const sj::Value& card : cards->items) {
    if (!card.is_string()) continue;
    s.waiting[card.text] = i18n::Phrase(why ? text_of(*why, card.text).value_or("") : std::string());
  }
}

// Only the first pair is named, the rest are counted: three cards give the `join.kept_both_many`
// text with n = 3 and the first card's two names. A first item lacking either name gives no text
// at all.
std::optional<std::string> kept_both_text(const sj::Value& cards) {
  const sj::Value* first = cards.items.empty() ? nullptr : &cards.items.front();
  if (first == nullptr || first->kind != sj::Value::Kind::object) return std::nullopt;
  const std::optional<std::string> card = text_of(*first, "card");
  const std::optional<std::string> copy = text_of(*first, "copy");
  if (!card || !copy) return std::nullopt;
  const std::string n = std::to_string(cards.items.size());
  const std::string card_text = card_name(*card);
  const std::string copy_text = card_name(*copy);
  return i18n::trf(cards.items.size() == 1 ? "join.kept_both" : "join.kept_both_many",
                   {{"n", n}, {"card", card_text}, {"copy", copy_text}});
}

}  // namespace

// The final `-` makes the companion read the link from standard input, which keeps the link itself
// out of the process arguments.
jobs::Args Rooms::session_args(const std::string& root, StartKind kind) {
  switch (kind) {
    case StartKind::host: return {"--json", "--project", root, "collab", "host"};
    case StartKind::rejoin: return {"--json", "--project", root, "collab", "join"};
    case StartKind::join_with_link: return {"--json", "--project", root, "collab", "join", "-"};
  }
  return {};
}

// Both refusals come before the child is started, so a refused call leaves no process and no state
// behind. True means that the child started and its session is recorded, not that it is online.
bool Rooms::attach_session(const std::string& root, StartKind kind, bool author_started, const std::string& link) {
  App& a = app();
  if (session(root)) {
    a.flash(i18n::tr("collab.already_online"));
    return false;
  }
  if (a.library().recycling_shell(tessomar_common::canon_path(root).string())) {
    a.flash(i18n::tr("toast.shell_recycling"));
    return false;
  }
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  const std::optional<std::string> input = kind == StartKind::join_with_link ? std::optional<std::string>(link) : std::nullopt;
  Fallible<jobs::StreamJob> job = jobs::stream(session_args(root, kind), {.input = input}, std::move(sender));
  if (!job) {
    a.flash_err(i18n::tr("join.err_process"));
    return false;
  }
  // The number is taken only once the child runs. One counter serves all books, so a session
  // started later for the same root can't share a number with an earlier one.
  state_.session_generation += 1;
  const std::uint64_t number = state_.session_generation;
  const bool with_link = kind == StartKind::join_with_link;
  // `with_link` fills two fields that part ways later: `awaiting_key` drops when the key arrives,
  // while `joined_with_link` stays set until the end, where it decides whether the shell is
  // tidied.
  state_.sessions.emplace(root_key(root), CollabSession{std::move(job->job), {}, std::nullopt, {}, number, {}, false,
                                                        author_started, with_link, with_link,
                                                        collab::SessionPhase::connecting, {}});
  changed();
  // The callback holds the root and number instead of a reference to the session, because the map
  // entry may be erased while events are still queued.
  pump_stream(a, std::move(receiver), [this, root, number](App&, std::optional<jobs::StreamEvent> event) {
    return apply_session_event(root, number, std::move(event));
  });
  return true;
}

// Events are matched by root and number. If session 4 of a book was replaced by 5, a late line
// from 4 is ignored with false, so its stream goes on draining, and its end returns true without
// touching session 5.
bool Rooms::apply_session_event(const std::string& root, std::uint64_t number, std::optional<jobs::StreamEvent> event) {
  App& a = app();
  auto it = state_.sessions.find(root_key(root));
  const bool current = it != state_.sessions.end() && it->second.number == number;
  // A channel that closes without an end event removes the session silently: no toast, and no
  // tidying of a join shell.
  if (!event) {
    if (current) {
      state_.sessions.erase(it);
      changed();
    }
    return true;
  }
  if (event->kind == jobs::StreamEvent::Kind::End) {
    if (!current) return true;
    const CollabSession& ended = it->second;
    // Text and shell flag are taken before the erase, which destroys the entry that `ended` refers
    // to.
    const std::optional<std::string> said =
        collab::session_end_text(event->ok, ended.author_started, ended.ever_online, ended.last_error);
    const bool shell = ended.joined_with_link;
    state_.sessions.erase(it);
    if (said) a.flash_err(*said);
    changed();
    // A join shell the book never reached goes; one it reached is kept by the recycling.
    if (shell) tidy_join_shell(root);
    return true;
  }
  if (!current) return false;
  CollabSession& s = it->second;
  // A line that isn't a JSON object is skipped and the session carries on.
  auto parsed = sj::parse(event->text);
  if (!parsed || parsed->kind != sj::Value::Kind::object) return false;
  const sj::Value& line = *parsed;
  // The error is only stored here; it is worded when the session ends. A later one replaces it,
  // and the same line may still carry an event, so handling continues.
  if (const sj::Value* error = line.find("error")) {
    collab::LastError last;
    if (error->kind == sj::Value::Kind::object) {
      last.code = text_of(*error, "code");
      last.message = text_of(*error, "message").value_or("");
    }
    s.last_error = std::move(last);
  }
  const std::optional<std::string> kind = text_of(line, "event");
  if (!kind) return false;
  if (*kind == "phase") {
    if (const std::optional<std::string> word = text_of(line, "phase")) {
      s.phase = collab::parse_phase(*word);
      // `ever_online` is never reset, so the end text can tell a lost session from one that never
      // got through. Any other phase empties the presence lists, which would otherwise show
      // members from before the break.
      if (s.phase == collab::SessionPhase::online || s.phase == collab::SessionPhase::catching_up) {
        s.ever_online = true;
      } else {
        s.online.clear();
        s.member_names.clear();
      }
    }
    s.note = phrase_of(line, "said", "note");
  } else if (*kind == "presence") {
    const std::optional<std::string> member = text_of(line, "member");
    const sj::Value* online = field_of(line, "online", sj::Value::Kind::boolean);
    if (member && !member->empty() && online) {
      if (online->boolean) {
        s.online.insert(*member);
      } else {
        s.online.erase(*member);
      }
    }
  } else if (*kind == "presence_name") {
    const std::optional<std::string> member = text_of(line, "member");
    const std::optional<std::string> name = text_of(line, "name");
    if (!member || !name) return false;
    s.member_names[*member] = *name;
  } else if (*kind == "key_received") {
    s.awaiting_key = false;
  } else if (*kind == "note") {
    if (const std::optional<std::string> text = text_of(line, "text")) a.flash(*text);
  } else if (*kind == "failed") {
    if (const std::optional<std::string> note = text_of(line, "note")) a.flash_err(*note);
  } else if (*kind == "applied") {
    peer_wrote(root);
  } else if (*kind == "not_applied") {
    const sj::Value* cards = field_of(line, "cards", sj::Value::Kind::array);
    // The toast counts only this line's cards, but the waiting list is updated even when there are
    // none, as the line may carry a `waiting` object that shortens it.
    if (cards && !cards->items.empty())
      a.flash_err(i18n::trf("join.not_applied", {{"n", std::to_string(cards->items.size())}}));
    note_waiting(s, line, cards);
  } else if (*kind == "kept_both") {
    const sj::Value* cards = field_of(line, "cards", sj::Value::Kind::array);
    if (std::optional<std::string> said = cards ? kept_both_text(*cards) : std::nullopt) peer_wrote(root, std::move(said));
  } else if (*kind == "landed") {
    const sj::Value* entries = field_of(line, "entries", sj::Value::Kind::unsigned_integer);
    const sj::Value* skipped = field_of(line, "skipped", sj::Value::Kind::array);
    // A missing or mistyped entry count is taken as 0, which lands as "nothing" and opens no book.
    land(root, entries ? entries->unsigned_integer : 0, skipped ? skipped->items.size() : 0);
  } else if (*kind == "host_absent") {
    s.note = i18n::Phrase::of("join.host_absent");
    a.flash(s.note.text());
  } else if (*kind == "waiting_for_peer") {
    s.note = i18n::Phrase::of("join.waiting_for_peer");
  }
  changed();
  return false;
}

// The cases are tried in order. With 12 entries while the author edits a card of another book, the
// landing is `busy_elsewhere`: the text gets n = 12 and the book isn't opened over the author's
// work.
void Rooms::land(const std::string& root, std::uint64_t entries, std::uint64_t skipped) {
  App& a = app();
  const SessionState& opened = a.session().state();
  const auto is_root = [&root](const std::string& path) {
    return !path.empty() && tessomar_common::same_components(path, root);
  };
  collab::Landing landing = collab::Landing::opened;
  if (entries == 0) {
    landing = collab::Landing::nothing;
  } else if (is_root(opened.project_path) || (opened.opening_path && is_root(*opened.opening_path))) {
    landing = collab::Landing::open_already;
  } else if (a.save().state().editing_id || opened.opening_path) {
    landing = collab::Landing::busy_elsewhere;
  }
  // The library still shows the empty shell; the book the author is told to open is there now.
  if (entries > 0) a.library().refresh();
  a.flash_outcome(
      i18n::trf(collab::landed_key(landing, skipped), {{"n", std::to_string(entries)}, {"k", std::to_string(skipped)}}),
      skipped > 0);
  if (landing == collab::Landing::opened) a.session().open_project_async(root, AfterOpen::studio());
}

void Rooms::peer_wrote(const std::string& root, std::optional<std::string> instead) {
  App& a = app();
  // A notice waits for the open card to follow, even through a newer read.
  if (instead) live_notice_ = std::move(instead);
  // The exchange empties the notice as it is read, so it is told once, and the result says whether
  // there was one.
  const auto tell = [this](App& a) {
    if (std::optional<std::string> notice = std::exchange(live_notice_, std::nullopt)) {
      a.flash_err(*notice);
      return true;
    }
    return false;
  };
  const tessomar_project::Project* open = a.session().project();
  const EditorState& editor = a.save().state();
  // Nothing to follow when the book isn't the open one, no card is being edited, or a conflict
  // already waits for the author's decision.
  if (!open || !tessomar_common::same_components(open->root(), root) || !editor.editing_id || editor.conflict_disk_text) {
    tell(a);
    return;
  }
  state_.live_reload_generation += 1;
  // Generation, card and baseline are copied now and compared when the read returns, as the author
  // may type, save or switch cards meanwhile.
  const Generation gen = state_.live_reload_generation;
  const std::string id = *editor.editing_id;
  const std::optional<std::string> baseline = editor.baseline_sha;
  a.run_in_background(
      [root, id]() -> std::optional<std::string> {
        // The background read opens its own project object instead of using the session's. A
        // failed open, a failed read or a body that isn't text all come back as nullopt.
        auto project = tessomar_project::Project::open_impl(root, true);
        if (!project) return std::nullopt;
        auto read = project->read_body_for_edit(id);
        if (!read) return std::nullopt;
        const auto* text = std::get_if<tessomar_project::format::BodyRead::Text>(&read->v);
        return text ? std::optional<std::string>(text->text) : std::nullopt;
      },
      [this, root, id, gen, baseline, tell](App& a, std::optional<std::string> text) {
        // A newer read took over, and says what there is to say.
        if (gen != state_.live_reload_generation) return;
        const tessomar_project::Project* open = a.session().project();
        const EditorState& editor = a.save().state();
        // A changed baseline means the card was saved or reloaded during the read, so the text
        // just read may be out of date and is dropped.
        if (!text || !open || !tessomar_common::same_components(open->root(), root) || editor.editing_id != id ||
            !editor.baseline_sha || editor.baseline_sha != baseline) {
          tell(a);
          return;
        }
        const std::string arrived = tessomar_common::fingerprint_text(*text);
        // Equal to the baseline, the file hasn't changed since the editor took it, for instance
        // when the collaborator changed another card. Equal to the text to save, both sides
        // already agree. Handing over either could only raise a needless update or conflict.
        if (arrived == *editor.baseline_sha || arrived == tessomar_common::fingerprint_text(a.save().text_to_save())) {
          tell(a);
          return;
        }
        const bool conflict = a.save().take_collaborator_text(*text);
        // Cards kept both ways are told as such, whatever the editor did with the new text.
        if (tell(a)) return;
        if (conflict) {
          a.flash_err(i18n::tr("collab.live_conflict"));
        } else {
          a.flash(i18n::tr("collab.live_updated"));
        }
      });
}

// Children are cancelled without calling `changed()`, since the feature itself is going away.
Rooms::~Rooms() {
  for (auto& [root, s] : state_.sessions) s.job.cancel_and_reap();
}

// The map is emptied before any child is cancelled, so the end events that follow find no session:
// they raise no toast and recycle no shell.
void Rooms::stop_all_sessions() {
  // A first join's shell is left for the next start's sweep.
  std::map<std::string, CollabSession> stopping = std::exchange(state_.sessions, {});
  for (auto& [root, s] : stopping) s.job.cancel_and_reap();
  if (!stopping.empty()) changed();
}

}  // namespace tessomar_desktop::rooms
