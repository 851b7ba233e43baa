#pragma once
// The chat page: the turns of the open conversation and the history side bar.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/app/pending_types.h"

namespace tessomar_desktop {

// One question and its answer; what it holds comes with the chat page.
struct ChatTurn {};
// One stored conversation of the history.
struct ChatSession {};

struct ChatState {
  std::vector<ChatTurn> turns;
  std::optional<std::string> session_id;
  std::optional<std::string> turn_id;
  std::optional<std::string> error;
  ScrollHandle scroll;
  Generation ask_generation = 0;
  std::optional<PendingRecord> card_mark;

  std::vector<ChatSession> sessions;
  std::string history_query;
  std::string history_error;
  std::optional<PendingRecord> history_state;
  std::uint64_t history_offset = 0;
  std::uint64_t history_total = 0;
  Generation history_generation = 0;
  bool search_open = false;
  bool search_dirty = false;
  Generation search_generation = 0;
  bool filter_expanded = false;

  bool clear_confirm_open = false;
  std::optional<std::uint64_t> clear_expected;
  std::optional<std::uint64_t> clear_count;
  Generation clear_generation = 0;
};

}  // namespace tessomar_desktop
