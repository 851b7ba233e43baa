#pragma once
// The field-notes book: one project in the projects folder where quick notes land, one folder card
// per day at the top level and one Markdown card per note inside it. Plain C++ over the project
// model, safe on any thread; the caller holds no other handle of the book while it writes.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "project/project.h"

namespace tessomar_desktop::field_notes {

inline constexpr std::size_t kTitleChars = 24;

// "YYYY-MM-DD".
std::string day_text(int year, int month, int day);

// The card title a note gets: its first line that is not blank, trimmed and cut to 24 characters;
// empty when every line is blank.
std::string note_title(std::string_view note);

// Adds the note (trimmed) as a Markdown card to the day's folder, making that folder first when
// there is none. The day's folder is the first top-level folder titled `day`, else the first one
// the project model named "<day>-<n>" because a top-level card of the day's name held the name;
// a card is never the day's folder. A folder made before a failure stays for the next note.
tessomar_common::Status append_note(tessomar_project::Project& book, std::string_view day, std::string_view note);

// Opens the book at `folder`, making it a project titled `title` when it is none yet, and appends
// the note. Blocks on the disk.
tessomar_common::Status file_into_book(const std::filesystem::path& folder, std::string_view title, std::string_view day,
                                       std::string_view note);

}  // namespace tessomar_desktop::field_notes
