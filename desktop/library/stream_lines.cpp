#include "desktop/library/stream_lines.h"

#include <string_view>
#include <utility>

#include "common/strict_json.h"
#include "common/word_table.h"

namespace tessomar_desktop::library {

namespace {

namespace strict_json = tessomar_common::strict_json;
using strict_json::Kind;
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

// The line's `event` word, when the line is an object that names one as a text.
const std::string* event_of(const Value& line) {
  const Value* event = line.kind == Kind::object ? line.find("event") : nullptr;
  return event != nullptr && event->is_string() ? &event->text : nullptr;
}

std::optional<std::uint64_t> count_of(const Value& line, std::string_view key) {
  const Value* value = line.find(key);
  if (value == nullptr || value->kind != Kind::unsigned_integer) return std::nullopt;
  return value->unsigned_integer;
}

}  // namespace

std::optional<InitLine> read_init_line(std::string_view text) {
  tessomar_common::Result<Value> line = strict_json::parse(text);
  if (!line) return std::nullopt;
  InitLine out;
  const std::string* word = event_of(*line);
  const std::optional<InitEvent> event = word ? tessomar_common::value_of_word(kInitEvents, *word) : std::nullopt;
  if (event == InitEvent::scanned) out.total = count_of(*line, "total");
  if (event == InitEvent::card) out.done = count_of(*line, "done");
  return out;
}

std::optional<ImportLine> read_import_line(std::string_view text) {
  tessomar_common::Result<Value> line = strict_json::parse(text);
  if (!line) return std::nullopt;
  const std::string* word = event_of(*line);
  const std::optional<ImportLine::Event> event =
      word ? tessomar_common::value_of_word(kImportEvents, *word) : std::nullopt;
  if (!event) return std::nullopt;
  ImportLine out{*event, std::nullopt};
  if (*event == ImportLine::Event::done) {
    if (const Value* items = line->find("items")) {
      auto read = tessomar_project::model::read_import_items(*items);
      out.items = read ? std::move(read).value() : std::vector<tessomar_project::model::ImportItem>{};
    }
  }
  return out;
}

}  // namespace tessomar_desktop::library
