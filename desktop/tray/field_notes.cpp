#include "desktop/tray/field_notes.h"

#include <cstdio>
#include <optional>

#include "common/utf8.h"

namespace tessomar_desktop::field_notes {

namespace utf8 = tessomar_common::utf8;
using tessomar_project::Project;
using tessomar_project::model::Card;
using tessomar_project::NodeKind;

std::string day_text(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

std::string note_title(std::string_view note) {
  for (std::string_view line : utf8::lines(note)) {
    std::string_view trimmed = utf8::trim(line);
    if (!trimmed.empty()) return std::string(utf8::take_chars(trimmed, kTitleChars));
  }
  return {};
}

tessomar_common::Status append_note(Project& book, std::string_view day, std::string_view note) {
  std::optional<std::string> folder;
  for (const Card& card : book.list_cards(Project::Bodies::skip)) {
    if (!card.parent && card.kind == NodeKind::folder && card.title == day) {
      folder = card.id;
      break;
    }
  }
  if (!folder) {
    auto made = book.add_card(std::nullopt, day, "", true);
    if (!made.ok()) return std::move(made).error();
    folder = std::move(made).value();
  }
  auto added = book.add_card(folder, note_title(note), utf8::trim(note), false);
  if (!added.ok()) return std::move(added).error();
  return {};
}

tessomar_common::Status file_into_book(const std::filesystem::path& folder, std::string_view title, std::string_view day,
                                       std::string_view note) {
  auto book = tessomar_project::still_a_project(folder) ? Project::open_impl(folder, false) : Project::create(folder, title);
  if (!book.ok()) return std::move(book).error();
  return append_note(book.value(), day, note);
}

}  // namespace tessomar_desktop::field_notes
