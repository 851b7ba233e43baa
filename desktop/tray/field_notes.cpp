#include "desktop/tray/field_notes.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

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

namespace {

// Whether `title` is the name the project model gives a folder titled `day` whose name was taken
// at the top level (by a card of that name): the day, "-" and a number from 2 up.
bool renamed_day(std::string_view title, std::string_view day) {
  if (!title.starts_with(day) || title.size() < day.size() + 2 || title[day.size()] != '-') return false;
  const std::string_view number = title.substr(day.size() + 1);
  if (number.front() == '0') return false;
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> day_folder(const std::vector<Card>& cards, std::string_view day) {
  // A folder titled with the day comes first; else the one the model named aside because a card
  // held the day's name, so that every note of the day lands in that one folder.
  const Card* renamed = nullptr;
  for (const Card& card : cards) {
    if (card.parent || card.kind != NodeKind::folder) continue;
    if (card.title == day) return card.id;
    if (renamed == nullptr && renamed_day(card.title, day)) renamed = &card;
  }
  if (renamed != nullptr) return renamed->id;
  return std::nullopt;
}

}  // namespace

tessomar_common::Status append_note(Project& book, std::string_view day, std::string_view note) {
  std::optional<std::string> folder = day_folder(book.list_cards(Project::Bodies::skip), day);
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
