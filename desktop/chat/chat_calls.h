#pragma once
// The chat page's companion calls, each the body of a background job: they block in the runner and
// touch no window state. Texts from the author go as `--key=value` or after "--", so none can turn
// into a flag. An answer that holds the companion's error object is a failure even when the
// companion exited with success.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/chat/chat_state.h"
#include "desktop/jobs/jobs.h"
#include "workspace/ask.h"
#include "workspace/chat_log.h"

namespace tessomar_desktop::chat::calls {

inline constexpr std::uint64_t kHistoryPage = 30;

// What a search found, with its opening line and its errors as phrases (the companion's words
// where it sent no phrase the tables know).
struct Found {
  tessomar_workspace::ask::AskResult result;
  i18n::Phrase said;
  std::vector<i18n::Phrase> errors;
};

// The question searched across every project, at most 20 hits.
Fallible<Found> search(const std::string& question, const jobs::CancelFlag& cancel);

// The turn stored in the chat `session`, or in a new chat (with the record's scope) when none is
// given: the chat's id and the turn's id (empty when the companion gave none), or the failure.
using Recorded = Fallible<std::pair<std::string, std::string>>;
Recorded record_turn(const QueuedRecord& record, const std::optional<std::string>& session);

// The answer stream of a question over its hits; none when the companion cannot be started.
struct AnswerStream {
  jobs::JobHandle job;
};
std::optional<AnswerStream> start_answer(const std::string& question, const std::vector<AskHit>& hits,
                                         jobs::EventSender events);

Fallible<jobs::Value> record_answer(const AnswerRecord& record);

// One page of the history at `offset` for the (trimmed) query, or the failure.
Fallible<tessomar_workspace::chat_log::HistoryPage> history_page(const std::string& query, std::uint64_t offset);
// The turns of a stored chat; none on any failure.
std::optional<std::vector<tessomar_workspace::chat_log::ChatTurn>> open(const std::string& id);
// The companion's answer to deleting one chat, or why the call failed.
Fallible<jobs::Value> remove(const std::string& id);
// How many chats clearing all would remove; none when that cannot be had.
std::optional<std::uint64_t> count();
// The companion's answer to clearing all: its refusal, or whether the number of chats changed
// under it (then nothing went; `would_remove` is the new number) and how many it removed.
struct Cleared {
  std::optional<std::string> refused;
  bool changed = false;
  std::uint64_t would_remove = 0;
  std::optional<std::uint64_t> removed;
};
// The answer read from `value`: every field absent or of another type takes its default; none when
// the answer is no object or repeats a field.
std::optional<Cleared> read_cleared(const jobs::Value& value);
// The companion's answer to clearing all when there are `expected`; none when the call failed or
// its answer cannot be read.
std::optional<Cleared> clear(std::uint64_t expected);

// The message of the companion's error object in `value`, when it holds one.
std::optional<std::string> refusal(const jobs::Value& value);

}  // namespace tessomar_desktop::chat::calls
