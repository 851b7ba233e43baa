/*
 * Checks how notes are filed into a book on disk, one folder per day with each note as a file card
 * inside it. Most tests prepare a book in a temporary folder, file notes with file_into_book, then
 * read the book back through tree_of and compare rows. Comparing the whole tree in order also
 * catches a stray folder, a second folder for the same day or a note in the wrong place.
 */
#include "desktop/tray/field_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/tests/support.h"

namespace tessomar_desktop::field_notes {
namespace {

using tessomar_project::NodeKind;
using tessomar_project::Project;
using tessomar_project::model::Card;

// The book's tree as (parent title or "", kind, title, body) rows, in tree order.
struct Row {
  // The parent is kept by title, not id, so expected rows can be written by hand; two folders with
  // the same title look alike here.
  std::string parent;
  NodeKind kind;
  std::string title;
  std::string body;
  bool operator==(const Row&) const = default;
};
std::vector<Row> tree_of(const std::filesystem::path& book) {
  auto opened = Project::open_impl(book, true);
  // The fatal ASSERT_ macros cannot be used in a function that returns a value, so a failed open
  // is recorded here and gives an empty list.
  EXPECT_TRUE(opened.ok());
  std::vector<Row> rows;
  if (!opened.ok()) return rows;
  const std::vector<Card> cards = opened->list_cards();
  for (const Card& card : cards) {
    std::string parent;
    // The parent is looked up by id over the whole list; a top-level card has none and keeps the
    // empty string.
    for (const Card& other : cards) {
      if (card.parent && other.id == *card.parent) parent = other.title;
    }
    rows.push_back({parent, card.kind, card.title, card.kind == NodeKind::folder ? std::string() : card.body.str()});
  }
  return rows;
}

TEST(FieldNotes, TitleIsTheFirstNonBlankLineTrimmedAndCut) {
  // Trimming takes the ends but keeps the three spaces inside the first title. The 30 letters and
  // digits are cut to 24, and so are the 25 Chinese characters, which shows that the limit counts
  // characters, not UTF-8 bytes. The ideographic space U+3000 is blank too, so the last note has
  // an empty title.
  const struct {
    const char* note;
    const char* title;
  } cases[] = {
      {"\n   \u96e8\u591c   \u5bc4\u5317  \nrest", "\u96e8\u591c   \u5bc4\u5317"},
      {"one\r\ntwo", "one"},
      {"  \r\n\t\nlast", "last"},
      {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
      {"\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341"
       "\u4e00\u4e8c\u4e09\u56db\u4e94",
       "\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341"
       "\u4e00\u4e8c\u4e09\u56db"},
      {" \n\u3000\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(note_title(c.note), c.title) << c.note;
  // Month and day are padded to two digits.
  EXPECT_EQ(day_text(2026, 3, 7), "2026-03-07");
}

TEST(FieldNotes, NotesLandInTheirDayFolderAndTheBookIsMadeOnce) {
  tsm_test::TempDir tmp;
  const std::filesystem::path book = tmp / "\u672d\u8bb0\u7c3f.tsm";
  // The surrounding blanks of this note are dropped, while the indent of its second line stays and
  // the body reads back with a single newline at its end.
  ASSERT_TRUE(file_into_book(book, "Field Notes", "2026-03-07", "  first\n  line two  \n").ok());
  // The book exists by now, so this title must have no effect; the check of title() below proves
  // it.
  ASSERT_TRUE(file_into_book(book, "ignored now", "2026-03-07", "second").ok());
  ASSERT_TRUE(file_into_book(book, "ignored now", "2026-03-08", "after midnight").ok());
  EXPECT_EQ(Project::open_impl(book, true)->title(), "Field Notes");
  const std::vector<Row> want = {
      {"", NodeKind::folder, "2026-03-07", ""},
      {"2026-03-07", NodeKind::file, "first", "first\n  line two\n"},
      {"2026-03-07", NodeKind::file, "second", "second\n"},
      {"", NodeKind::folder, "2026-03-08", ""},
      {"2026-03-08", NodeKind::file, "after midnight", "after midnight\n"},
  };
  EXPECT_EQ(tree_of(book), want);
}

TEST(FieldNotes, OnlyATopLevelFolderCountsAsTheDay) {
  tsm_test::TempDir tmp;
  const std::filesystem::path book = tmp / "book.tsm";
  {
    // The inner block destroys this Project before file_into_book works on the same path.
    auto made = Project::create(book, "Book");
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(made->add_card(std::nullopt, "2026-03-07", "a card, not a folder", false).ok());
    auto outer = made->add_card(std::nullopt, "outer", "", true);
    ASSERT_TRUE(outer.ok());
    // A folder with the day's name, but one level down, so it must not receive the note.
    ASSERT_TRUE(made->add_card(outer.value(), "2026-03-07", "", true).ok());
  }
  ASSERT_TRUE(file_into_book(book, "Book", "2026-03-07", "note").ok());
  // A new top-level folder, named by the project model beside the card of the same name.
  const std::vector<Row> rows = tree_of(book);
  // Rows 0 to 2 are the card, the outer folder and the folder inside it; row 3 is the new day
  // folder and row 4 the note. The fatal check keeps the indexing below within range.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].parent, "");
  EXPECT_EQ(rows[3].kind, NodeKind::folder);
  EXPECT_EQ(rows[4], (Row{rows[3].title, NodeKind::file, "note", "note\n"}));
}

TEST(FieldNotes, EveryNoteOfADayLandsInTheDaysOneFolder) {
  const std::string day = "2026-03-07";
  const struct {
    const char* name;
    // What the book holds before the notes of the day.
    std::function<void(Project&)> before;
    // The day's folder the three notes land in, and the rows the book starts with.
    std::string folder;
    std::vector<Row> first;
  } cases[] = {
      {"no folder yet", [](Project&) {}, day, {}},
      {"the folder exists",
       [&](Project& book) {
         auto folder = book.add_card(std::nullopt, day, "", true);
         ASSERT_TRUE(folder.ok());
         ASSERT_TRUE(book.add_card(folder.value(), "earlier", "earlier", false).ok());
       },
       day,
       {{"", NodeKind::folder, day, ""}, {day, NodeKind::file, "earlier", "earlier\n"}}},
      // The card holds the day's name, so the model names the folder aside; later notes find it.
      {"a card of the day's name at the top",
       [&](Project& book) { ASSERT_TRUE(book.add_card(std::nullopt, day, "a card", false).ok()); },
       day + "-2",
       {{"", NodeKind::file, day, "a card\n"}}},
      {"the folder named aside, its card gone since",
       [&](Project& book) {
         auto card = book.add_card(std::nullopt, day, "a card", false);
         ASSERT_TRUE(card.ok());
         ASSERT_TRUE(book.add_card(std::nullopt, day, "", true).ok());
         // Renaming the card frees the plain day name again. The notes must still go to the
         // existing "-2" folder instead of starting a second one under the plain name.
         ASSERT_TRUE(book.rename(card.value(), "renamed").ok());
       },
       day + "-2",
       {{"", NodeKind::file, "renamed", "a card\n"}, {"", NodeKind::folder, day + "-2", ""}}},
      {"folders of other days and names",
       [&](Project& book) {
         // Near misses that must not count as the day's folder: the day before, a suffix with a
         // leading zero where "-2" would count, a suffix that is no number, and a longer name that
         // merely begins with the day.
         for (const char* title : {"2026-03-06", "2026-03-07-02", "2026-03-07-x", "2026-03-070"}) {
           ASSERT_TRUE(book.add_card(std::nullopt, title, "", true).ok());
         }
       },
       day,
       {{"", NodeKind::folder, "2026-03-06", ""},
        {"", NodeKind::folder, "2026-03-07-02", ""},
        {"", NodeKind::folder, "2026-03-07-x", ""},
        {"", NodeKind::folder, "2026-03-070", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tsm_test::TempDir tmp;
    const std::filesystem::path book = tmp / "book.tsm";
    {
      auto made = Project::create(book, "Book");
      ASSERT_TRUE(made.ok());
      // A fatal check that fails inside the lambda leaves only the lambda; the test is marked
      // failed but runs on.
      c.before(made.value());
    }
    // The first note may have to create the day's folder; the second and third must find that same
    // folder again.
    for (const char* note : {"first", "second", "third"}) ASSERT_TRUE(file_into_book(book, "Book", day, note).ok());
    std::vector<Row> want = c.first;
    // The folder's row is added only if the book did not start with it. With a card of the day's
    // name at the top, its title differs from "2026-03-07-2", so the list becomes one card, one
    // folder and three notes.
    if (std::none_of(want.begin(), want.end(), [&](const Row& r) { return r.title == c.folder; })) {
      want.push_back({"", NodeKind::folder, c.folder, ""});
    }
    // Appending the notes matches tree order because the day's folder is the last top-level entry
    // in every case.
    for (const char* note : {"first", "second", "third"}) want.push_back({c.folder, NodeKind::file, note, std::string(note) + "\n"});
    EXPECT_EQ(tree_of(book), want);
  }
}

TEST(FieldNotes, AFolderThatIsNoProjectYetBecomesOneAndABlockedPathFails) {
  tsm_test::TempDir tmp;
  const std::filesystem::path book = tmp / "book.tsm";
  std::filesystem::create_directories(book);
  // A file already in the folder must survive its becoming a project.
  tsm_test::write_file(book / "loose.txt", "kept");
  ASSERT_TRUE(file_into_book(book, "Book", "2026-03-07", "note").ok());
  EXPECT_EQ(tsm_test::read_file(book / "loose.txt"), "kept");

  tsm_test::write_file(tmp / "file", "a file where a folder should be");
  // The book's parent is a regular file, so no folder can be made beneath it; the failure has to
  // come back as a result that is not ok.
  EXPECT_FALSE(file_into_book(tmp / "file" / "book.tsm", "Book", "2026-03-07", "note").ok());
}

}  // namespace
}  // namespace tessomar_desktop::field_notes
