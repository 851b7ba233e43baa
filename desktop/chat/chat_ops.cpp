// The ask road: the search of a question, its turn, the turn's record in the history, the streamed
// answer and the record of the finished answer; and the page's own small choices.

#include <QTimer>

#include <memory>
#include <thread>

#include "common/channel.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/chat/chat_calls.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/app/stream_pump.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::chat {

namespace utf8 = tessomar_common::utf8;

// Both inputs come from App, as a single-line box for the search and a growing one, set up with 1,
// 8 and true, for the question. The timer and the connection below take App as their context
// object, so neither calls back once App has been destroyed.
Chat::Chat(App& app) : Feature(app) {
  chat_search_input_ = app.make_input({"chat_search_input", "chat.search_placeholder", TextInput::Mode::single_line});
  chat_input_ = app.make_input({"chat_input", "chat.placeholder", TextInput::Mode::auto_grow, 1, 8, true});
  search_timer = [this](std::chrono::milliseconds pause, std::function<void()> fire) {
    QTimer::singleShot(pause, &this->app(), std::move(fire));
  };
  TextInput* search = chat_search_input_;
  // The connection hangs on App and the search box, not on Chat, so it would outlive a destroyed
  // Chat and call into it; the handle is kept for the destructor to cut it.
  search_subscription_ =
      QObject::connect(search, &TextInput::changed, &app, [this, search] { search_changed(search->text()); });
}

Chat::~Chat() {
  QObject::disconnect(search_subscription_);
}

// Starts a question: the checks come before the input is emptied, so a question refused during a
// clearing stays in the box. The search runs in the background and its result goes to
// take_search_result; until then the question is shown as pending.
void Chat::ask(const std::string& question) {
  if (state_.clear_state.kind != ClearAllState::Kind::idle) {
    app().flash_err(i18n::tr("chat.clear_busy_ask"));
    return;
  }
  const std::string q(utf8::trim(question));
  if (q.empty()) return;
  chat_input_->clear();
  // The project open at the moment of asking is carried along with the search, so the turn is
  // recorded under it even if another project is opened before the result arrives.
  std::optional<std::string> scope;
  if (const auto* project = app().session().project()) scope = project->id();
  // Each question gets a new number, and take_search_result drops a result with an older one. With
  // search 4 under way, a second question becomes 5, and the late result of 4 changes nothing.
  const Generation gen = ++state_.ask_generation;
  state_.open_generation += 1;
  // The old flag is raised before it is replaced. The running search shares that flag and sees it
  // go up, while the new search starts with a lowered flag of its own.
  if (state_.ask_cancel) state_.ask_cancel->store(true);
  state_.ask_cancel = std::make_shared<std::atomic<bool>>(false);
  state_.pending_question = q;
  state_changed();
  app().run_in_background([q, cancel = state_.ask_cancel] { return calls::search(q, cancel); },
                          [gen, q, scope](App& a, Fallible<calls::Found> result) {
                            a.chat().take_search_result(gen, q, scope, std::move(result));
                          });
}

// Turns a search result into a turn of the page. A failed search becomes a turn too, with its
// error as a note, but it returns before record_turn and ask_answer, so it is neither stored nor
// answered.
void Chat::take_search_result(Generation gen, const std::string& question, const std::optional<std::string>& scope,
                              Fallible<calls::Found> result) {
  if (gen != state_.ask_generation) return;
  state_.pending_question.reset();
  Turn turn;
  turn.question = question;
  // Later results find their turn by this key, not by its place in the list. forget_chat empties
  // the turns without resetting the counter, so a late result cannot land on a newer turn that
  // took the same place.
  turn.key = state_.turn_seq++;
  if (!result) {
    turn.said = i18n::Phrase::of("chat.failed");
    turn.errors.push_back(result.error().shown());
    turn.answer_recorded = true;
    state_.turns.push_back(std::move(turn));
    state_changed();
    return;
  }
  calls::Found found = std::move(result).value();
  turn.said = std::move(found.said);
  turn.hits = std::move(found.result.hits);
  turn.errors = std::move(found.errors);
  turn.total = found.result.total;
  // A reply that came with the search is a finished answer at once; without one, hits put the turn
  // in waiting. With neither, the answer stays as a new turn has it.
  if (found.result.reply) turn.answer = Answered{std::move(found.result.reply->text), std::move(found.result.reply->sources)};
  else if (!turn.hits.empty()) turn.answer = Waiting{};
  const std::uint64_t key = turn.key;
  const bool answer = !turn.hits.empty();
  // A copy is stored, so the local turn still holds the question and the hits that record_turn
  // takes by reference below.
  state_.turns.push_back(turn);
  record_turn(key, turn.question, turn.said.text(), turn.hits, scope);
  if (answer) ask_answer(key);
  state_changed();
}

// Drops the chat on the page along with the records still queued for it. Moving chat_generation
// tells the records already under way that their chat has been left, so they set neither the
// session id nor creating_chat when they return. It does not notify; the caller does.
void Chat::forget_chat() {
  state_.turns.clear();
  state_.session_id.reset();
  state_.chat_generation += 1;
  state_.creating_chat = false;
  state_.queued_records.clear();
}

void Chat::new_chat() {
  forget_chat();
  state_.pending_question.reset();
  chat_input_->clear();
  // The cancel flag alone is not enough: a search that has already finished may have its result on
  // the way, and the new number makes take_search_result drop it.
  state_.ask_generation += 1;
  state_.open_generation += 1;
  if (state_.ask_cancel) state_.ask_cancel->store(true);
  state_changed();
}

// Stores a turn in the chat, creating the chat with the first one. For two quick questions, the
// first starts with no session and sets creating_chat, and the second waits in the queue until the
// id arrives. Without the flag each would create a chat of its own.
void Chat::record_turn(std::uint64_t key, const std::string& question, const std::string& said,
                       const std::vector<AskHit>& hits, const std::optional<std::string>& scope) {
  QueuedRecord record{key, question, said, tessomar_workspace::ask::write_hits(hits), scope};
  if (!state_.session_id && state_.creating_chat) {
    // The chat is being created by the record before: this turn goes into it once it has its id.
    state_.queued_records.push_back(std::move(record));
    return;
  }
  if (!state_.session_id) state_.creating_chat = true;
  start_record(std::move(record), state_.session_id);
}

// Runs one record in the background; a record without a session is the one that creates the chat.
// On return it settles the queue as well: on success the waiting turns follow into the new chat,
// on failure the first of them takes over the creation.
void Chat::start_record(QueuedRecord record, std::optional<std::string> session) {
  const Generation chat = state_.chat_generation;
  const bool creates = !session;
  const std::uint64_t key = record.key;
  app().run_in_background(
      [record = std::move(record), session] { return calls::record_turn(record, session); },
      [this, chat, creates, key](App&, calls::Recorded outcome) {
        const bool same_chat = chat == state_.chat_generation;
        // Limited to the creating record of the chat still on the page: after new_chat another
        // creation may be running, and its flag must stay up.
        if (creates && same_chat) state_.creating_chat = false;
        Turn* turn = find_turn(state_.turns, key);
        if (!outcome) {
          if (turn) turn->errors.push_back(i18n::Phrase::of("chat.turn_not_recorded", {i18n::Phrase::arg("why", outcome.error().shown())}));
          // The next waiting turn makes the chat in its place.
          if (creates && same_chat && !state_.queued_records.empty()) {
            QueuedRecord next = std::move(state_.queued_records.front());
            state_.queued_records.pop_front();
            // Raised again since it was lowered just above; turns asked from now on keep queueing
            // behind the new creating record.
            state_.creating_chat = true;
            start_record(std::move(next), std::nullopt);
          }
          state_changed();
          return;
        }
        const auto& [session_id, turn_id] = outcome.value();
        // A record that returns for a chat the page has left keeps its chat to itself.
        if (same_chat && (!state_.session_id || *state_.session_id == session_id)) state_.session_id = session_id;
        if (turn && !turn_id.empty()) turn->turn_id = turn_id;
        if (creates && same_chat) {
          // These records are given the id, so they count as appending ones and do not touch
          // creating_chat or the queue when they return.
          while (!state_.queued_records.empty()) {
            QueuedRecord next = std::move(state_.queued_records.front());
            state_.queued_records.pop_front();
            start_record(std::move(next), session_id);
          }
        }
        // The answer streams while the turn is being recorded and may have finished first, so its
        // record is tried again now that the turn's own record is back.
        maybe_record_answer(key);
        reload_history();
        state_changed();
      });
}

// Starts or restarts the answer of a turn. The stream_generation moves with each start and travels
// with each event, so events of a stream from before a retry can be told from those of the current
// one.
void Chat::ask_answer(std::uint64_t key) {
  Turn* turn = find_turn(state_.turns, key);
  if (turn == nullptr) return;
  const std::uint64_t generation = ++turn->stream_generation;
  auto [sender, receiver] = tessomar_common::make_channel<jobs::StreamEvent>();
  std::optional<calls::AnswerStream> stream = calls::start_answer(turn->question, turn->hits, std::move(sender));
  if (!stream) {
    // A failed start replaces an answer that is in progress; one that is already finished stays.
    if (in_progress(turn->answer)) turn->answer = failed_answer(jobs::answer_spawn_failure());
    state_changed();
    return;
  }
  // A companion that never ends is stopped at the limit; the stream then ends as a failure.
  auto job = std::make_shared<std::optional<jobs::JobHandle>>(std::move(stream->job));
  // The time limit holds the job weakly, so the timer does not keep it alive. Once the stream is
  // over, the pointer has expired or the optional is empty, and the timer does nothing.
  std::weak_ptr<std::optional<jobs::JobHandle>> weak = job;
  QTimer::singleShot(kStreamLimit, &app(), [weak] {
    if (auto held = weak.lock(); held && *held) (*held)->cancel_and_reap();
  });
  pump_stream(app(), std::move(receiver),
              [key, generation, job](App& a, std::optional<jobs::StreamEvent> event) mutable {
                const bool over = a.chat().take_answer_event(key, generation, std::move(event));
                // Lets go of the job handle as soon as the stream is over, while the shared holder
                // itself may live a little longer with the callback.
                if (over) job->reset();
                return over;
              });
}

// Applies one stream event and returns true when the stream is over. A line continues it, a
// closing event ends it with its own outcome, and a missing event ends it as not ok. The page is
// notified when the event landed.
bool Chat::take_answer_event(std::uint64_t key, std::uint64_t generation, std::optional<jobs::StreamEvent> event) {
  bool landed = false;
  bool over = true;
  if (!event) {
    landed = land_stream_end(state_.turns, key, generation, false);
  } else if (event->kind == jobs::StreamEvent::Kind::Line) {
    landed = land_line(state_.turns, key, generation, read_stream_line(event->text));
    over = false;
  } else {
    landed = land_stream_end(state_.turns, key, generation, event->ok);
    maybe_record_answer(key);
  }
  if (landed) state_changed();
  return over;
}

// Stores a finished answer once. The recorded flag goes up before the background call and comes
// down again if the call fails, or if the answer is no longer the one that was sent.
void Chat::maybe_record_answer(std::uint64_t key) {
  Turn* turn = find_turn(state_.turns, key);
  if (turn == nullptr) return;
  std::optional<AnswerRecord> record = answer_record(*turn);
  if (!record) return;
  turn->answer_recorded = true;
  turn->answer_recording = true;
  // The sent text is kept to compare on return. If a retry has replaced the answer in the
  // meantime, the stored text is out of date and the new answer gets a record of its own.
  const std::string sent = record->text;
  app().run_in_background([record = std::move(*record)] { return calls::record_answer(record); },
                          [this, key, sent](App&, Fallible<jobs::Value> result) {
                            Turn* t = find_turn(state_.turns, key);
                            if (t == nullptr) {
                              state_changed();
                              return;
                            }
                            t->answer_recording = false;
                            if (!result) {
                              t->answer_recorded = false;
                              t->errors.push_back(i18n::Phrase::of("chat.answer_not_recorded", {i18n::Phrase::arg("why", result.error().shown())}));
                            } else if (const auto* done = std::get_if<Answered>(&t->answer); !done || done->text != sent) {
                              // The answer changed while it was stored: the new one is stored once finished.
                              t->answer_recorded = false;
                              maybe_record_answer(key);
                            }
                            state_changed();
                          });
}

// Asks again for an answer from the same hits, without a new search. It does nothing for a turn
// without hits or one already waiting; lowering answer_recorded lets the new answer be stored in
// its turn.
void Chat::retry_answer(std::size_t index) {
  if (index >= state_.turns.size()) return;
  Turn& turn = state_.turns[index];
  if (turn.hits.empty() || std::holds_alternative<Waiting>(turn.answer)) return;
  turn.answer = Waiting{};
  turn.answer_recorded = false;
  ask_answer(turn.key);
  state_changed();
}

// An empty project means all of them. With the filter on A, picking A again or picking all removes
// it, and picking B moves it to B; with no filter, picking all leaves it off.
void Chat::pick_filter(const std::optional<std::string>& project) {
  if (state_.filter_project && (!project || *project == *state_.filter_project)) {
    state_.filter_project.reset();
  } else if (project) {
    state_.filter_project = project;
  }
  state_changed();
}

void Chat::toggle_projects_expanded() {
  state_.projects_expanded = !state_.projects_expanded;
  state_changed();
}

void Chat::show_all_hits(std::size_t index) {
  if (index >= state_.turns.size()) return;
  state_.turns[index].show_all_hits = true;
  state_changed();
}

// One focus serves the whole page: the same mark clicked twice turns it off, another mark moves
// it. It remembers the turn's key, since a place in the list could later belong to another turn.
void Chat::toggle_cite(std::size_t index, std::uint64_t number) {
  if (index >= state_.turns.size()) return;
  const std::uint64_t key = state_.turns[index].key;
  CiteFocus& f = state_.cite_focus;
  if (f.on && f.turn_key == key && f.number == number) f.on = false;
  else f = CiteFocus{true, key, number};
  state_changed();
}

namespace {

// The matched text of a hit: the snippet's characters within its span, when the span marks some.
std::string matched_text(const AskHit& hit) {
  // The span counts characters, so the snippet is widened to UTF-32 before it is cut; byte offsets
  // would split letters outside ASCII. For "naïve" the span 2 to 4 gives "ïv". An empty or
  // reversed span, or one past the end, gives no text.
  if (!hit.match_span) return {};
  const auto [from, to] = *hit.match_span;
  const std::u32string chars = utf8::to_u32(hit.snippet);
  if (from >= to || to > chars.size()) return {};
  return utf8::from_u32(chars.substr(from, to - from));
}

}  // namespace

void Chat::copy_hit(std::size_t turn, std::size_t hit) {
  if (turn >= state_.turns.size() || hit >= state_.turns[turn].hits.size()) return;
  const AskHit& h = state_.turns[turn].hits[hit];
  const std::string matched = matched_text(h);
  std::optional<std::size_t> start;
  // A match that is not empty proves that match_span is set, so it can be read here without
  // another check.
  if (!matched.empty()) start = static_cast<std::size_t>(h.match_span->first);
  app().studio().copy_hit(h.project_path, h.card_id, h.snippet, start, matched);
}

void Chat::open_hit(std::size_t turn, std::size_t hit) {
  if (turn >= state_.turns.size() || hit >= state_.turns[turn].hits.size()) return;
  const AskHit& h = state_.turns[turn].hits[hit];
  // Only a project of the library opens: the path comes from the companion's index.
  const auto& roots = app().library().state().roots;
  // Both sides are compared as canonical paths in text form, so another spelling of a known root
  // still matches. An empty path is refused without being resolved.
  const std::string root = h.project_path.empty() ? "" : tessomar_common::canon_path(h.project_path).string();
  if (root.empty() || std::find(roots.begin(), roots.end(), root) == roots.end()) {
    app().flash_err(i18n::tr("chat.open_unknown"));
    return;
  }
  AfterOpen after;
  after.kind = AfterOpen::Kind::card;
  after.card_id = h.card_id;
  after.needle = matched_text(h);
  app().session().open_project_async(h.project_path, after);
}

void Chat::go_sign_in() { app().shell().navigate(Screen::account); }

void Chat::screen_changed(Screen /*from*/, Screen to) {
  if (to != Screen::chat) return;
  // A counter, not a flag: ChatPage::render compares it with the last value it applied and so
  // moves the focus once for each visit.
  state_.question_focus_request += 1;
  reload_history();
  state_changed();
}

bool Chat::shows_window_dialog() const { return state_.clear_confirm_open; }

// Every change that the conversation shows must end here: ChatPage::render_body rebuilds the turns
// when this counter has moved, and a notify alone would leave them as they were.
void Chat::state_changed() {
  state_.changes += 1;
  app().notify();
}

}  // namespace tessomar_desktop::chat
