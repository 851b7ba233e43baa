#pragma once
// The chat page: the turns of the open conversation, the question being searched, the history side
// bar with its paging, search and clear-all, and the page's own small choices.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/chat/turn.h"
#include "workspace/chat_log.h"

namespace tessomar_desktop {

// What is known to be missing from the history list.
struct HistoryGap {
  enum class Kind : std::uint8_t { none, missing, broken };
  Kind kind = Kind::none;
  std::uint64_t missing = 0;  // with Kind::missing: how many chats the list lacks
  bool operator==(const HistoryGap&) const = default;
};

// Clearing all chats: idle, the fresh count before the delete (checking), or the delete (clearing),
// each with the count generation it started with.
struct ClearAllState {
  enum class Kind : std::uint8_t { idle, checking, clearing };
  Kind kind = Kind::idle;
  Generation generation = 0;
};

// The citation the author last clicked in an answer: the hit card cited under that number in that
// turn is highlighted while it is on.
struct CiteFocus {
  bool on = false;
  std::uint64_t turn_key = 0;
  std::uint64_t number = 0;
};

// A turn waiting to be stored until the chat it belongs to has its id (a first record of a new
// chat is under way).
struct QueuedRecord {
  std::uint64_t key = 0;
  std::string question;
  std::string said;
  std::string hits;
  std::optional<std::string> scope;
};

struct ChatState {
  // Counts the changes of this state: every operation that changes it raises it once, where it asks
  // for a pass (Chat::state_changed), so a view draws again what it built from the state when this
  // moved, without telling which fields it read.
  Generation changes = 0;

  std::vector<chat::Turn> turns;
  // The stored chat the page shows; none for a new chat until its first turn is stored.
  std::optional<std::string> session_id;
  std::optional<std::string> pending_question;
  std::uint64_t turn_seq = 0;

  // The search of the newest question. Only its result is applied; the flag kills an older one.
  Generation ask_generation = 0;
  // Raised when the page is shown: the keyboard goes to the question box, where the author types.
  Generation question_focus_request = 0;
  SharedFlag ask_cancel;
  // The chat the page belongs to: a new chat, an opened chat and an emptied page each begin
  // another, and a record that returns for an earlier one leaves the page's chat alone.
  Generation chat_generation = 0;
  // A first record of this chat is creating it; later turns wait for its id.
  bool creating_chat = false;
  std::deque<QueuedRecord> queued_records;
  // Opens apply only while no newer open, new chat or question came after them.
  Generation open_generation = 0;

  std::vector<tessomar_workspace::chat_log::ChatSession> sessions;
  std::string history_query;         // as last accepted, untrimmed
  std::string history_loaded_query;  // trimmed, the query of the list shown
  std::uint64_t history_total = 0;
  std::uint64_t history_next_offset = 0;
  Generation history_generation = 0;
  Generation history_search_generation = 0;
  bool history_loading = false;
  HistoryGap history_gap;
  bool search_open = false;

  // The chat whose deletion waits for the author's word: a chat has no trash.
  std::optional<std::string> remove_confirm;

  ClearAllState clear_state;
  std::optional<std::uint64_t> clear_count;
  Generation clear_generation = 0;
  bool clear_confirm_open = false;

  std::optional<std::string> filter_project;
  bool projects_expanded = false;
  CiteFocus cite_focus;
};

}  // namespace tessomar_desktop
