/*
 * Reads one line of JSON text into a small record: the text is parsed strictly, checked against a
 * list of field names, and its event word is looked up in a table that decides which other field
 * is taken. The two readers part ways on a bad record: the adoption reader still returns a line
 * that reports nothing, the import reader returns none. No state is kept between calls, so each
 * line stands on its own.
 */
#include "desktop/library/stream_lines.h"

#include <string_view>
#include <utility>

#include "common/answer_record.h"
#include "common/record_fault.h"
#include "common/strict_json.h"
#include "common/word_table.h"

namespace tessomar_desktop::library {

namespace {

namespace strict_json = tessomar_common::strict_json;
using strict_json::Record;
using strict_json::Value;

enum class InitEvent : std::uint8_t { scanned, card };

constexpr std::pair<std::string_view, InitEvent> kInitEvents[] = {
    {"scanned", InitEvent::scanned},
    {"card", InitEvent::card},
};

constexpr std::pair<std::string_view, ImportLine::Event> kImportEvents[] = {
    {"item", ImportLine::Event::item},
    {"done", ImportLine::Event::done},
};

}  // namespace

std::optional<InitLine> read_init_line(std::string_view text) {
  tessomar_common::Result<Value> line = strict_json::parse(text);
  if (!line) return std::nullopt;
  InitLine out;
  tessomar_common::Result<Record> read = answer_record(*line, "adoption line", {"event", "total", "done"});
  // The line was JSON, so the caller gets an InitLine with both counts empty: `[1,2]` ends here,
  // while a line cut short ended above.
  if (!read) return out;
  const std::optional<std::string> word = text_if(*read, "event");
  const std::optional<InitEvent> event = word ? tessomar_common::value_of_word(kInitEvents, *word) : std::nullopt;
  if (event == InitEvent::scanned) out.total = count_if(*read, "total");
  if (event == InitEvent::card) out.done = count_if(*read, "done");
  return out;
}

std::optional<ImportLine> read_import_line(std::string_view text) {
  tessomar_common::Result<Value> line = strict_json::parse(text);
  if (!line) return std::nullopt;
  tessomar_common::Result<Record> read = answer_record(*line, "import line", {"event", "items"});
  if (!read) return std::nullopt;
  const std::optional<std::string> word = text_if(*read, "event");
  const std::optional<ImportLine::Event> event =
      word ? tessomar_common::value_of_word(kImportEvents, *word) : std::nullopt;
  if (!event) return std::nullopt;
  ImportLine out{*event, std::nullopt, std::nullopt};
  if (*event == ImportLine::Event::done) {
    if (const Value* items = read->get("items")) {
      auto items_read = tessomar_project::model::read_import_items(*items);
      if (items_read) {
        out.items = std::move(items_read).value();
      } else {
        // An empty list, unlike an absent one, says that `items` was there but could not be read;
        // the error's path gains the prefix, as in `items[0].status`.
        out.items.emplace();
        out.unreadable = tessomar_common::within("items", std::move(items_read).error());
      }
    }
  }
  return out;
}

}  // namespace tessomar_desktop::library
