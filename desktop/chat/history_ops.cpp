// The history side bar: pages of stored chats, their search, opening, deleting and clearing all.

#include <unordered_set>

#include "common/fill.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/chat/chat_calls.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::chat {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::fill;
using tessomar_workspace::chat_log::ChatTurn;
using tessomar_workspace::chat_log::HistoryPage;

namespace {

std::string trimmed(const std::string& text) { return std::string(utf8::trim(text)); }

// A stored turn as the page shows it; it counts as stored, so its answer is never stored again.
Turn reopened(const ChatTurn& stored, std::uint64_t key) {
  Turn turn;
  turn.question = stored.ask;
  turn.said = stored.said;
  auto hits = tessomar_workspace::ask::read_hits_text(stored.hits_json);
  if (hits) {
    turn.hits = std::move(hits).value();
  } else {
    turn.errors.push_back(fill("\xe8\xbf\x99\xe4\xb8\x80\xe8\xbd\xae\xe7\x9a\x84\xe5\x91\xbd\xe4\xb8\xad\xe8\xaf\xbb\xe4\xb8\x8d"
                               "\xe5\x87\xba\xe6\x9d\xa5\xe4\xba\x86\xef\xbc\x9a{}",  // 这一轮的命中读不出来了：{}
                               hits.error().to_string()));
  }
  turn.total = turn.hits.size();
  if (!utf8::is_blank(stored.answer)) {
    auto sources = tessomar_workspace::ask::read_sources_text(stored.cites_json);
    turn.answer = Answered{stored.answer, sources ? std::move(sources).value() : std::vector<Source>{}};
  }
  turn.turn_id = stored.id;
  turn.key = key;
  turn.answer_recorded = true;
  return turn;
}

}  // namespace

void Chat::reload_history() {
  state_.history_generation += 1;
  state_.history_loading = true;
  state_.history_next_offset = 0;
  state_.history_gap = HistoryGap{};
  fetch_history(0);
}

void Chat::fetch_history(std::uint64_t offset) {
  const Generation gen = state_.history_generation;
  const std::string query = trimmed(state_.history_query);
  app().run_in_background(
      [query, offset] { return calls::history_page(query, offset); },
      [this, gen, query, offset](App&, Fallible<HistoryPage> result) {
        if (gen != state_.history_generation) return;
        state_.history_loading = false;
        if (!result) {
          app().flash_err(fill("\xe5\xaf\xb9\xe8\xaf\x9d\xe5\x8e\x86\xe5\x8f\xb2\xe6\xb2\xa1\xe8\xaf\xbb\xe5\x87\xba\xe6\x9d\xa5"
                               "\xef\xbc\x9a{}",  // 对话历史没读出来：{}
                               result.error().message));
          state_.history_gap = HistoryGap{HistoryGap::Kind::broken};
          app().notify();
          return;
        }
        HistoryPage page = std::move(result).value();
        if (page.offset != offset) {
          // 对话历史那一页对不上（要第 {} 条起，回来的是第 {} 条起）
          app().flash_err(fill("\xe5\xaf\xb9\xe8\xaf\x9d\xe5\x8e\x86\xe5\x8f\xb2\xe9\x82\xa3\xe4\xb8\x80\xe9\xa1\xb5\xe5\xaf\xb9\xe4\xb8\x8d"
                               "\xe4\xb8\x8a\xef\xbc\x88\xe8\xa6\x81\xe7\xac\xac {} \xe6\x9d\xa1\xe8\xb5\xb7\xef\xbc\x8c\xe5\x9b\x9e"
                               "\xe6\x9d\xa5\xe7\x9a\x84\xe6\x98\xaf\xe7\xac\xac {} \xe6\x9d\xa1\xe8\xb5\xb7\xef\xbc\x89",
                               offset, page.offset));
          state_.history_gap = HistoryGap{HistoryGap::Kind::broken};
          app().notify();
          return;
        }
        state_.history_total = page.total;
        if (offset == 0) {
          state_.sessions = std::move(page.sessions);
          state_.history_loaded_query = query;
        } else {
          if (page.sessions.empty()) state_.history_gap = HistoryGap{HistoryGap::Kind::broken};
          std::unordered_set<std::string> listed;
          for (const auto& s : state_.sessions) listed.insert(s.id);
          for (auto& s : page.sessions) {
            if (!listed.contains(s.id)) state_.sessions.push_back(std::move(s));
          }
        }
        state_.history_next_offset = offset / calls::kHistoryPage * calls::kHistoryPage + calls::kHistoryPage;
        app().notify();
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

void Chat::search_changed(const std::string& text) {
  if (trimmed(text) == trimmed(state_.history_query)) return;
  state_.history_query = text;
  const Generation gen = ++state_.history_search_generation;
  state_.history_loading = true;
  app().notify();
  search_timer(kSearchPause, [this, gen] {
    if (gen == state_.history_search_generation) reload_history();
  });
}

void Chat::toggle_search() {
  TextInput* input = app().inputs.chat_search_input;
  if (state_.search_open) {
    state_.search_open = false;
    input->clear();
    search_changed("");
  } else {
    state_.search_open = true;
    input->setFocus();
  }
  app().notify();
}

void Chat::history_scrolled(int left) {
  if (left >= 120 || state_.history_gap.kind == HistoryGap::Kind::broken) return;
  if (trimmed(state_.history_query) != trimmed(state_.history_loaded_query)) return;
  if (state_.history_next_offset >= state_.history_total || state_.history_loading) return;
  state_.history_loading = true;
  fetch_history(state_.history_next_offset);
}

void Chat::open_session(const std::string& id) {
  state_.ask_generation += 1;
  if (state_.ask_cancel) state_.ask_cancel->store(true);
  state_.pending_question.reset();
  app().inputs.chat_input->clear();
  // A later open, question or new chat supersedes this one: its turns would replace theirs.
  const Generation gen = ++state_.open_generation;
  app().notify();
  app().run_in_background([id] { return calls::open(id); },
                          [this, gen, id](App&, std::optional<std::vector<ChatTurn>> turns) {
                            if (gen != state_.open_generation) return;
                            if (!turns) {
                              // 这次对话打不开了，可能已经在别处删掉了。
                              app().flash_err("\xe8\xbf\x99\xe6\xac\xa1\xe5\xaf\xb9\xe8\xaf\x9d\xe6\x89\x93\xe4\xb8\x8d\xe5\xbc\x80"
                                              "\xe4\xba\x86\xef\xbc\x8c\xe5\x8f\xaf\xe8\x83\xbd\xe5\xb7\xb2\xe7\xbb\x8f\xe5\x9c\xa8"
                                              "\xe5\x88\xab\xe5\xa4\x84\xe5\x88\xa0\xe6\x8e\x89\xe4\xba\x86\xe3\x80\x82");
                              reload_history();
                              app().notify();
                              return;
                            }
                            forget_chat();
                            state_.session_id = id;
                            for (const ChatTurn& t : *turns) state_.turns.push_back(reopened(t, state_.turn_seq++));
                            app().notify();
                          });
}

void Chat::remove_session(const std::string& id) {
  app().run_in_background([id] { return calls::remove(id); },
                          [this, id](App&, Fallible<jobs::Value> answer) {
                            if (state_.session_id == id) forget_chat();
                            if (!answer) {
                              // 没等到结果，刷新看看删掉没有
                              app().flash_err("\xe6\xb2\xa1\xe7\xad\x89\xe5\x88\xb0\xe7\xbb\x93\xe6\x9e\x9c\xef\xbc\x8c\xe5\x88\xb7"
                                              "\xe6\x96\xb0\xe7\x9c\x8b\xe7\x9c\x8b\xe5\x88\xa0\xe6\x8e\x89\xe6\xb2\xa1\xe6\x9c\x89");
                            } else if (auto refused = calls::refusal(*answer)) {
                              app().flash_err(*refused);
                            }
                            reload_history();
                            app().notify();
                          });
}

void Chat::clear_pressed() {
  if (state_.clear_state.kind != ClearAllState::Kind::idle) {
    app().flash_err("\xe6\xad\xa3\xe5\x9c\xa8\xe6\xb8\x85\xe7\xa9\xba\xef\xbc\x8c\xe7\xad\x89\xe5\xae\x83\xe8\xb7\x91\xe5\xae\x8c"
                    "\xe5\x86\x8d\xe6\x9d\xa5\xe3\x80\x82");  // 正在清空，等它跑完再来。
    return;
  }
  state_.clear_confirm_open = true;
  const Generation gen = ++state_.clear_generation;
  state_.clear_count.reset();
  app().notify();
  app().run_in_background([] { return calls::count(); }, [this, gen](App&, std::optional<std::uint64_t> n) {
    if (gen != state_.clear_generation) return;
    if (n) {
      state_.clear_count = n;
      app().notify();
      return;
    }
    state_.clear_confirm_open = false;
    state_.clear_generation += 1;
    if (state_.clear_state.kind == ClearAllState::Kind::checking) state_.clear_state = ClearAllState{};
    app().notify();
    app().flash_err("\xe6\x95\xb0\xe4\xb8\x8d\xe5\x87\xba\xe6\x9c\x89\xe5\xa4\x9a\xe5\xb0\x91\xe6\xac\xa1\xe5\xaf\xb9\xe8\xaf\x9d"
                    "\xef\xbc\x8c\xe5\x85\x88\xe6\xb2\xa1\xe6\x95\xa2\xe5\xbe\x80\xe4\xb8\x8b\xe8\xb5\xb0\xe3\x80\x82");
    // 数不出有多少次对话，先没敢往下走。
  });
}

void Chat::cancel_clear() {
  state_.clear_confirm_open = false;
  state_.clear_generation += 1;
  state_.clear_count.reset();
  if (state_.clear_state.kind == ClearAllState::Kind::checking) state_.clear_state = ClearAllState{};
  app().notify();
}

void Chat::count_changed(std::uint64_t now, std::optional<std::uint64_t> expected) {
  state_.clear_state = ClearAllState{};
  state_.clear_count = now;
  if (expected) {
    // 对话数变了（刚才 {} 次，现在 {} 次），没有动手。看一眼再按。
    app().flash_err(fill("\xe5\xaf\xb9\xe8\xaf\x9d\xe6\x95\xb0\xe5\x8f\x98\xe4\xba\x86\xef\xbc\x88\xe5\x88\x9a\xe6\x89\x8d {} "
                         "\xe6\xac\xa1\xef\xbc\x8c\xe7\x8e\xb0\xe5\x9c\xa8 {} \xe6\xac\xa1\xef\xbc\x89\xef\xbc\x8c\xe6\xb2\xa1\xe6\x9c\x89"
                         "\xe5\x8a\xa8\xe6\x89\x8b\xe3\x80\x82\xe7\x9c\x8b\xe4\xb8\x80\xe7\x9c\xbc\xe5\x86\x8d\xe6\x8c\x89\xe3\x80\x82",
                         *expected, now));
  } else {
    // 还没数出来就按了。现在是 {} 次，没有动手。看一眼再按。
    app().flash_err(fill("\xe8\xbf\x98\xe6\xb2\xa1\xe6\x95\xb0\xe5\x87\xba\xe6\x9d\xa5\xe5\xb0\xb1\xe6\x8c\x89\xe4\xba\x86\xe3\x80\x82"
                         "\xe7\x8e\xb0\xe5\x9c\xa8\xe6\x98\xaf {} \xe6\xac\xa1\xef\xbc\x8c\xe6\xb2\xa1\xe6\x9c\x89\xe5\x8a\xa8\xe6\x89\x8b"
                         "\xe3\x80\x82\xe7\x9c\x8b\xe4\xb8\x80\xe7\x9c\xbc\xe5\x86\x8d\xe6\x8c\x89\xe3\x80\x82",
                         now));
  }
  app().notify();
}

void Chat::clear_all() {
  // The go button is inert until the count it confirms has arrived.
  if (state_.clear_state.kind != ClearAllState::Kind::idle || !state_.clear_count) return;
  const std::uint64_t expected = *state_.clear_count;
  const Generation gen = state_.clear_generation;
  state_.clear_state = ClearAllState{ClearAllState::Kind::checking, gen};
  app().notify();
  app().run_in_background([] { return calls::count(); }, [this, gen, expected](App&, std::optional<std::uint64_t> n) {
    if (gen != state_.clear_generation) return;
    if (!n) {
      state_.clear_confirm_open = false;
      state_.clear_generation += 1;
      state_.clear_count.reset();
      state_.clear_state = ClearAllState{};
      app().notify();
      // 数不出现在有多少次对话，没敢往下走。
      app().flash_err("\xe6\x95\xb0\xe4\xb8\x8d\xe5\x87\xba\xe7\x8e\xb0\xe5\x9c\xa8\xe6\x9c\x89\xe5\xa4\x9a\xe5\xb0\x91\xe6\xac\xa1"
                      "\xe5\xaf\xb9\xe8\xaf\x9d\xef\xbc\x8c\xe6\xb2\xa1\xe6\x95\xa2\xe5\xbe\x80\xe4\xb8\x8b\xe8\xb5\xb0\xe3\x80\x82");
      return;
    }
    if (*n != expected) {
      count_changed(*n, expected);
      return;
    }
    state_.clear_confirm_open = false;
    state_.clear_count.reset();
    state_.clear_state = ClearAllState{ClearAllState::Kind::clearing, gen};
    app().notify();
    app().run_in_background([n = *n] { return calls::clear(n); }, [this, gen](App&, std::optional<calls::Cleared> answer) {
      if (state_.clear_state.kind != ClearAllState::Kind::idle && state_.clear_state.generation == gen)
        state_.clear_state = ClearAllState{};
      if (!answer) {
        forget_chat();
        // 没等到结果，刷新看看清掉没有
        app().flash_err("\xe6\xb2\xa1\xe7\xad\x89\xe5\x88\xb0\xe7\xbb\x93\xe6\x9e\x9c\xef\xbc\x8c\xe5\x88\xb7\xe6\x96\xb0\xe7\x9c\x8b"
                        "\xe7\x9c\x8b\xe6\xb8\x85\xe6\x8e\x89\xe6\xb2\xa1\xe6\x9c\x89");
      } else if (answer->refused) {
        app().flash_err(*answer->refused);
      } else if (answer->changed) {
        // 最后一刻对话数变了（现在 {} 次），一条都没删。再看一眼。
        app().flash_err(fill("\xe6\x9c\x80\xe5\x90\x8e\xe4\xb8\x80\xe5\x88\xbb\xe5\xaf\xb9\xe8\xaf\x9d\xe6\x95\xb0\xe5\x8f\x98\xe4\xba\x86"
                             "\xef\xbc\x88\xe7\x8e\xb0\xe5\x9c\xa8 {} \xe6\xac\xa1\xef\xbc\x89\xef\xbc\x8c\xe4\xb8\x80\xe6\x9d\xa1\xe9\x83\xbd"
                             "\xe6\xb2\xa1\xe5\x88\xa0\xe3\x80\x82\xe5\x86\x8d\xe7\x9c\x8b\xe4\xb8\x80\xe7\x9c\xbc\xe3\x80\x82",
                             answer->would_remove));
      } else {
        forget_chat();
        state_.sessions.clear();
        state_.history_total = 0;
        if (answer->removed)
          app().flash(fill("\xe5\xb7\xb2\xe6\xb8\x85\xe6\x8e\x89 {} \xe6\xac\xa1\xe5\xaf\xb9\xe8\xaf\x9d", *answer->removed));  // 已清掉 {} 次对话
      }
      reload_history();
      app().notify();
    });
  });
}

}  // namespace tessomar_desktop::chat
