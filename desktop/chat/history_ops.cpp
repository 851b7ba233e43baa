// The history side bar: pages of stored chats, their search, opening, deleting and clearing all.

#include <unordered_set>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/chat/chat_calls.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::chat {

namespace utf8 = tessomar_common::utf8;
using tessomar_workspace::chat_log::ChatTurn;
using tessomar_workspace::chat_log::HistoryPage;

namespace {

// Returns an owned copy without the outer white space, so a query of spaces alone compares equal
// to an empty one.
std::string trimmed(const std::string& text) { return std::string(utf8::trim(text)); }

// A stored turn as the page shows it; it counts as stored, so its answer is never stored again.
Turn reopened(const ChatTurn& stored, std::uint64_t key) {
  Turn turn;
  turn.question = stored.ask;
  turn.said = i18n::Phrase(stored.said);
  auto hits = tessomar_workspace::ask::read_hits_text(stored.hits_json);
  // Unreadable hits don't lose the turn: question and summary still show, with the reason among
  // the turn's errors and a total of 0.
  if (hits) {
    turn.hits = std::move(hits).value();
  } else {
    turn.errors.push_back(i18n::Phrase::of("chat.hits_unreadable", {i18n::Phrase::arg("why", hits.error().to_string())}));
  }
  turn.total = turn.hits.size();
  // A blank stored answer leaves `answer` unset, so the turn holds no answer rather than an empty
  // one.
  if (!utf8::is_blank(stored.answer)) {
    // Sources that can't be read cost only the citations; the answer's text is kept with an empty
    // source list.
    auto sources = tessomar_workspace::ask::read_sources_text(stored.cites_json);
    turn.answer = Answered{stored.answer, sources ? std::move(sources).value() : std::vector<Source>{}};
  }
  turn.turn_id = stored.id;
  turn.key = key;
  turn.answer_recorded = true;
  return turn;
}

}  // namespace

// Starts the list again from its first page. Raising the generation makes pages still under way
// for the earlier list drop out when they return. The chats already listed stay until the new
// first page replaces them.
void Chat::reload_history() {
  state_.history_generation += 1;
  state_.history_loading = true;
  state_.history_next_offset = 0;
  state_.history_gap = HistoryGap{};
  fetch_history(0);
  state_changed();
}

// Asks for one page in the background and merges it into the list when it returns. Generation,
// query and offset are copied now, since the state may have moved on by then. It doesn't raise the
// generation itself: a later page belongs to the same list as the one before it.
void Chat::fetch_history(std::uint64_t offset) {
  const Generation gen = state_.history_generation;
  const std::string query = trimmed(state_.history_query);
  app().run_in_background(
      [query, offset] { return calls::history_page(query, offset); },
      [this, gen, query, offset](App&, Fallible<HistoryPage> result) {
        if (gen != state_.history_generation) return;
        state_.history_loading = false;
        if (!result) {
          app().flash_err(i18n::trf("chat.hist_unreadable", {{"why", result.error().message}}));
          state_.history_gap = HistoryGap{HistoryGap::Kind::broken};
          state_changed();
          return;
        }
        HistoryPage page = std::move(result).value();
        // A page that starts elsewhere than asked would leave a hole or an overlap, so it is not
        // merged. The broken mark also stops further paging until a reload resets it.
        if (page.offset != offset) {
          app().flash_err(i18n::trf("chat.hist_page_mismatch",
                                    {{"asked", std::to_string(offset)}, {"got", std::to_string(page.offset)}}));
          state_.history_gap = HistoryGap{HistoryGap::Kind::broken};
          state_changed();
          return;
        }
        state_.history_total = page.total;
        // The first page replaces the list and records which query it answers; later pages are
        // only appended.
        if (offset == 0) {
          state_.sessions = std::move(page.sessions);
          state_.history_loaded_query = query;
        } else {
          if (page.sessions.empty()) state_.history_gap = HistoryGap{HistoryGap::Kind::broken};
          // When stored chats shift between two requests, a chat already listed can come back in
          // the next page. Matching by id keeps it from being listed twice.
          std::unordered_set<std::string> listed;
          for (const auto& s : state_.sessions) listed.insert(s.id);
          for (auto& s : page.sessions) {
            if (!listed.contains(s.id)) state_.sessions.push_back(std::move(s));
          }
        }
        // Moves to the start of the next page by page size, not by the number of chats received,
        // so short pages and skipped duplicates don't shift it. If a page held 50, offset 0 would
        // give 50, and offset 70 would give 70 / 50 * 50 + 50 = 100.
        state_.history_next_offset = offset / calls::kHistoryPage * calls::kHistoryPage + calls::kHistoryPage;
        state_changed();
        // False while a newly typed query waits for its pause; the old list then isn't paged any
        // further.
        const bool same_query = trimmed(state_.history_query) == trimmed(state_.history_loaded_query);
        if (state_.history_next_offset < state_.history_total) {
          if (state_.history_gap.kind != HistoryGap::Kind::broken && same_query && !state_.history_loading) {
            state_.history_loading = true;
            fetch_history(state_.history_next_offset);
          }
          return;
        }
        if (state_.history_gap.kind == HistoryGap::Kind::broken) return;
        if (state_.history_total > state_.sessions.size())
          state_.history_gap = HistoryGap{HistoryGap::Kind::missing, state_.history_total - state_.sessions.size()};
        else
          state_.history_gap = HistoryGap{};
      });
}

// Waits for a pause in typing before it searches. Each accepted change raises the search
// generation, so of "a" and "ab" typed quickly, only the timer of "ab" still matches and reloads.
// A change in outer spaces alone starts nothing.
void Chat::search_changed(const std::string& text) {
  if (trimmed(text) == trimmed(state_.history_query)) return;
  state_.history_query = text;
  const Generation gen = ++state_.history_search_generation;
  state_.history_loading = true;
  state_changed();
  search_timer(kSearchPause, [this, gen] {
    if (gen == state_.history_search_generation) reload_history();
  });
}

// Closing also drops the query, which brings the full list back; if it was already blank,
// `search_changed` returns early and nothing is reloaded.
void Chat::toggle_search() {
  TextInput* input = chat_search_input_;
  if (state_.search_open) {
    state_.search_open = false;
    input->clear();
    search_changed("");
  } else {
    state_.search_open = true;
    input->setFocus();
  }
  state_changed();
}

// Fetches the next page when less than 120 is left to scroll. It holds back when the list is
// broken, answers another query, is complete or is already loading, so one page is not asked for
// twice.
void Chat::history_scrolled(int left) {
  if (left >= 120 || state_.history_gap.kind == HistoryGap::Kind::broken) return;
  if (trimmed(state_.history_query) != trimmed(state_.history_loaded_query)) return;
  if (state_.history_next_offset >= state_.history_total || state_.history_loading) return;
  state_.history_loading = true;
  fetch_history(state_.history_next_offset);
  state_changed();
}

void Chat::open_session(const std::string& id) {
  // Opening a chat gives up the question being searched: the raised generation discards its result
  // and the flag tells the search to stop.
  state_.ask_generation += 1;
  if (state_.ask_cancel) state_.ask_cancel->store(true);
  state_.pending_question.reset();
  chat_input_->clear();
  // A later open, question or new chat supersedes this one: its turns would replace theirs.
  const Generation gen = ++state_.open_generation;
  state_changed();
  app().run_in_background([id] { return calls::open(id); },
                          [this, gen, id](App&, std::optional<std::vector<ChatTurn>> turns) {
                            if (gen != state_.open_generation) return;
                            // The chat shown stays as it was; the reload brings the list back in
                            // line with what is stored.
                            if (!turns) {
                              app().flash_err(i18n::tr("chat.open_gone"));
                              reload_history();
                              state_changed();
                              return;
                            }
                            forget_chat();
                            state_.session_id = id;
                            for (const ChatTurn& t : *turns) state_.turns.push_back(reopened(t, state_.turn_seq++));
                            state_changed();
                          });
}

// Only one id is held, so asking about a second chat withdraws the question about the first.
void Chat::ask_remove_session(const std::string& id) {
  state_.remove_confirm = id;
  state_changed();
}

void Chat::cancel_remove_session() {
  state_.remove_confirm.reset();
  state_changed();
}

void Chat::remove_session(const std::string& id) {
  // A question open about another chat stays open.
  if (state_.remove_confirm == id) state_.remove_confirm.reset();
  state_changed();
  app().run_in_background([id] { return calls::remove(id); },
                          [this, id](App&, Fallible<jobs::Value> answer) {
                            if (state_.session_id == id) forget_chat();
                            if (!answer) {
                              app().flash_err(i18n::tr("chat.remove_unknown"));
                            } else if (auto refused = calls::refusal(*answer)) {
                              app().flash_err(*refused);
                            }
                            reload_history();
                            state_changed();
                          });
}

// Opens the dialog without a number and counts in the background. `clear_all` refuses until that
// count is in, and a cancel or a newer press makes a late count ignored.
void Chat::clear_pressed() {
  if (state_.clear_state.kind != ClearAllState::Kind::idle) {
    app().flash_err(i18n::tr("chat.clear_busy"));
    return;
  }
  state_.clear_confirm_open = true;
  const Generation gen = ++state_.clear_generation;
  state_.clear_count.reset();
  state_changed();
  app().run_in_background([] { return calls::count(); }, [this, gen](App&, std::optional<std::uint64_t> n) {
    if (gen != state_.clear_generation) return;
    if (n) {
      state_.clear_count = n;
      state_changed();
      return;
    }
    // Without a count there is nothing to confirm, so the dialog closes.
    state_.clear_confirm_open = false;
    state_.clear_generation += 1;
    if (state_.clear_state.kind == ClearAllState::Kind::checking) state_.clear_state = ClearAllState{};
    state_changed();
    app().flash_err(i18n::tr("chat.count_failed"));
  });
}

// Drops a count under way by raising the generation. A delete already sent is not stopped: its
// clearing state stays, and `clear_pressed` refuses until the answer is in.
void Chat::cancel_clear() {
  state_.clear_confirm_open = false;
  state_.clear_generation += 1;
  state_.clear_count.reset();
  if (state_.clear_state.kind == ClearAllState::Kind::checking) state_.clear_state = ClearAllState{};
  state_changed();
}

// Returns to idle with the new count and leaves the dialog as it is, so the next confirmation is
// for the number now shown.
void Chat::count_changed(std::uint64_t now, std::optional<std::uint64_t> expected) {
  state_.clear_state = ClearAllState{};
  state_.clear_count = now;
  if (expected) {
    app().flash_err(
        i18n::trf("chat.count_changed", {{"was", std::to_string(*expected)}, {"now", std::to_string(now)}}));
  } else {
    app().flash_err(i18n::trf("chat.count_pending", {{"now", std::to_string(now)}}));
  }
  state_changed();
}

void Chat::clear_all() {
  // The go button is inert until the count it confirms has arrived.
  if (state_.clear_state.kind != ClearAllState::Kind::idle || !state_.clear_count) return;
  const std::uint64_t expected = *state_.clear_count;
  const Generation gen = state_.clear_generation;
  state_.clear_state = ClearAllState{ClearAllState::Kind::checking, gen};
  state_changed();
  app().run_in_background([] { return calls::count(); }, [this, gen, expected](App&, std::optional<std::uint64_t> n) {
    if (gen != state_.clear_generation) return;
    if (!n) {
      state_.clear_confirm_open = false;
      state_.clear_generation += 1;
      state_.clear_count.reset();
      state_.clear_state = ClearAllState{};
      state_changed();
      app().flash_err(i18n::tr("chat.recount_failed"));
      return;
    }
    // Nothing is deleted unless the fresh count equals the confirmed one. With 12 confirmed and 13
    // found, the dialog takes 13 and needs another press.
    if (*n != expected) {
      count_changed(*n, expected);
      return;
    }
    state_.clear_confirm_open = false;
    state_.clear_count.reset();
    state_.clear_state = ClearAllState{ClearAllState::Kind::clearing, gen};
    state_changed();
    // The confirmed number goes along with the delete, whose answer can still report that the
    // count has changed.
    app().run_in_background([n = *n] { return calls::clear(n); }, [this, gen](App&, std::optional<calls::Cleared> answer) {
      // Compares with the generation kept in the clearing state, because a cancel may have raised
      // `clear_generation` meanwhile.
      if (state_.clear_state.kind != ClearAllState::Kind::idle && state_.clear_state.generation == gen)
        state_.clear_state = ClearAllState{};
      // Whether the delete happened is unknown here, so the page lets go of a chat that may no
      // longer exist.
      if (!answer) {
        forget_chat();
        app().flash_err(i18n::tr("chat.clear_unknown"));
      } else if (answer->refused) {
        app().flash_err(*answer->refused);
      } else if (answer->changed) {
        app().flash_err(i18n::trf("chat.clear_changed", {{"now", std::to_string(answer->would_remove)}}));
      } else {
        forget_chat();
        state_.sessions.clear();
        state_.history_total = 0;
        if (answer->removed)
          app().flash(i18n::trf("chat.cleared", {{"n", std::to_string(*answer->removed)}}));
      }
      // Whatever the outcome, the list is read again from the store.
      reload_history();
      state_changed();
    });
  });
}

}  // namespace tessomar_desktop::chat
