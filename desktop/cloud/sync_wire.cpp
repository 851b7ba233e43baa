#include "desktop/cloud/sync_wire.h"

#include <string_view>

#include "common/answer_record.h"
#include "common/word_table.h"

namespace tessomar_desktop::sync_wire {

namespace {

using Kind = jobs::Value::Kind;
using tessomar_common::strict_json::Record;

// The steps of a `sync` run's progress lines that close a run or report a book.
enum class Step : std::uint8_t { on_all_done, pull_done, pull_book };

constexpr std::pair<std::string_view, Step> kSteps[] = {
    {"on_all_done", Step::on_all_done},
    {"pull_done", Step::pull_done},
    {"pull_book", Step::pull_book},
};

// What a pulled book's `status` may say of it.
enum class BookStatus : std::uint8_t { room_key_missing };

constexpr std::pair<std::string_view, BookStatus> kBookStatuses[] = {
    {"room_key_missing", BookStatus::room_key_missing},
};

// One progress line: an object, no field repeated.
tessomar_common::Result<Record> progress(const jobs::Value& line) {
  return answer_record(line, "sync progress",
                        {"step", "on", "already", "stopped", "failed", "landed", "updated", "status"});
}

std::optional<Step> step_of(const tessomar_common::Result<Record>& line) {
  const std::optional<std::string> word = line ? text_if(*line, "step") : std::nullopt;
  return word ? tessomar_common::value_of_word(kSteps, *word) : std::nullopt;
}

std::uint64_t count_of(const Record& line, std::string_view key) { return count_if(line, key).value_or(0); }


}  // namespace

std::optional<OnAllReceipt> on_all_receipt(const std::vector<jobs::Value>& lines) {
  for (const jobs::Value& value : lines) {
    const tessomar_common::Result<Record> line = progress(value);
    if (step_of(line) != Step::on_all_done) continue;
    return OnAllReceipt{count_of(*line, "on"), count_of(*line, "already"), count_of(*line, "stopped"),
                        count_of(*line, "failed")};
  }
  return std::nullopt;
}

std::optional<PullReceipt> pull_receipt(const std::vector<jobs::Value>& lines) {
  std::optional<PullReceipt> receipt;
  for (const jobs::Value& value : lines) {
    const tessomar_common::Result<Record> line = progress(value);
    if (step_of(line) == Step::pull_done) {
      receipt = PullReceipt{count_of(*line, "landed"), count_of(*line, "updated"), count_of(*line, "failed"), 0};
      break;
    }
  }
  if (!receipt) return std::nullopt;
  for (const jobs::Value& value : lines) {
    const tessomar_common::Result<Record> line = progress(value);
    if (step_of(line) != Step::pull_book) continue;
    const std::optional<std::string> status = text_if(*line, "status");
    if (status && tessomar_common::value_of_word(kBookStatuses, *status) == BookStatus::room_key_missing)
      receipt->room_key_missing += 1;
  }
  return receipt;
}

std::vector<jobs::Value> printed_lines(const Failure& failure) {
  if (failure.raw && failure.raw->kind == Kind::array) return failure.raw->items;
  return {};
}

}  // namespace tessomar_desktop::sync_wire
