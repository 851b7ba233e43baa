#pragma once
// The chat history as the companion prints it: one page of chats (`chat ls`) and the turns of one
// chat (`chat show`), read by the strict rules of common/strict_json.h. The application never
// reads the history's store itself.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tessomar_workspace::chat_log {

// One chat as the history lists it.
struct ChatSession {
  std::string id;
  std::string title;  // may be empty
  std::string scope;
  std::int64_t created_ms = 0;
  std::int64_t updated_ms = 0;
  std::int64_t turns = 0;  // how many turns it holds
  bool operator==(const ChatSession&) const = default;
};

// One stored turn.
struct ChatTurn {
  std::string id;
  std::string session_id;
  std::int64_t seq = 0;
  std::string ask;
  std::string said;
  std::string hits_json;
  std::int64_t created_ms = 0;
  std::string answer;            // empty when none was stored
  std::string cites_json = "[]";
  bool operator==(const ChatTurn&) const = default;
};

// One page of the history.
struct HistoryPage {
  std::uint64_t total = 0;
  std::uint64_t offset = 0;
  std::vector<ChatSession> sessions;
};

// The default of a turn's sources: the text `[]`.
std::string empty_array();

tessomar_common::Result<HistoryPage> read_page(const tessomar_common::strict_json::Value& value);
// The value must be an array of turns.
tessomar_common::Result<std::vector<ChatTurn>> read_turns(const tessomar_common::strict_json::Value& value);

}  // namespace tessomar_workspace::chat_log
