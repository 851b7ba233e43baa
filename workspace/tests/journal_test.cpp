/*
 * Checks that unsaved text survives a crash through a journal file for each card. The first tests
 * drive Writer and read directly, cutting or changing the file's bytes to play a kill in the
 * middle of a write. The later ones drive Keeper, which takes posts for several cards and whose
 * files are checked after flush or after it is destroyed. Changes carry revision numbers and
 * belong to a numbered chain; a change counts only if it follows the one before it.
 */
#include "workspace/journal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "common/fs.h"
#include "common/utf8.h"
#include "common/tests/support.h"

namespace tessomar_workspace::journal {
namespace {

const CardRef kCard{"/home/a/书稿", "第一章/开头.md"};

// Fixed whole seconds, so a time read back from a journal can be compared for equality.
std::chrono::system_clock::time_point at_second(int s) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000 + s));
}

// The read is not checked, so the file must exist.
std::string bytes_of(const fs::path& file) { return *tessomar_common::read_whole(file); }

// The stream is a temporary and closes at the end of the statement, so the bytes are written out
// before the next read.
void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(Journal, TheLastWholeTextIsWhatARestartFinds) {
  tsm_test::TempDir tmp;
  const fs::path folder = folder_of(tmp.path());
  fs::path file;
  std::string whole;  // the journal after two texts
  {
    Result<Writer> writer = Writer::start(folder, kCard);
    ASSERT_TRUE(writer) << writer.error().to_string();
    ASSERT_TRUE(writer->append("春眠不觉晓", at_second(1)));
    ASSERT_TRUE(writer->append("春眠不觉晓，处处闻啼鸟。Spring", at_second(2)));
    ASSERT_TRUE(writer->sync());
    file = writer->file();
    // Taken between the second and third append, so its size is also the offset at which the third
    // record starts.
    whole = bytes_of(file);
    ASSERT_TRUE(writer->append("a third text that the cases below tear", at_second(3)));
  }
  const std::string three = bytes_of(file);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;
  };
  std::string flipped = three;
  // Changes one bit and keeps the length, so only a check on the content can notice it.
  flipped.back() ^= 0x20;
  // Damage to the last record must fall back to the text before it. The cuts depend on the file's
  // layout: six bytes past `whole` ends inside the third record's head, and the first text starts
  // 21 bytes after the header. A change to either head needs new numbers here.
  const Case cases[] = {
      {"three whole records", three, "a third text that the cases below tear"},
      {"the third cut in its payload", three.substr(0, three.size() - 5), "春眠不觉晓，处处闻啼鸟。Spring"},
      {"the third cut in its head", three.substr(0, whole.size() + 6), "春眠不觉晓，处处闻啼鸟。Spring"},
      {"the third with a changed byte", flipped, "春眠不觉晓，处处闻啼鸟。Spring"},
      {"the header alone", whole.substr(0, whole.find("春眠") - 21), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(file, c.bytes);
    Result<std::optional<Found>> found = read(file);
    ASSERT_TRUE(found) << found.error().to_string();
    // A journal with a header and no record is read without error but holds no text, unlike the
    // broken files below.
    ASSERT_EQ(found->has_value(), c.text.has_value());
    if (!c.text) continue;
    EXPECT_EQ((*found)->text, *c.text);
    EXPECT_EQ((*found)->card, kCard);
  }
  write_bytes(file, whole);
  std::vector<Found> listed = list(folder);
  ASSERT_EQ(listed.size(), 1u);
  // The time listed is that of the last record, not of the journal's start.
  EXPECT_EQ(listed[0].written, at_second(2));

  // Without a whole header read must fail, while list leaves the file out and does not report it.
  for (std::string_view broken : {std::string_view(""), std::string_view("TSMJRNL1\x01"), std::string_view("plain text")}) {
    write_bytes(file, broken);
    EXPECT_FALSE(read(file)) << broken;
    EXPECT_TRUE(list(folder).empty());
  }
}

TEST(Journal, OldRecordsAreDroppedOnceTheyPileUp) {
  tsm_test::TempDir tmp;
  Result<Writer> writer = Writer::start(folder_of(tmp.path()), kCard);
  ASSERT_TRUE(writer);
  const std::string text(20'000, 'w');
  // 200 texts of about 20,000 bytes come to some 4 MB, so the 2 MB limit below can only hold if
  // old records are dropped on the way.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(writer->append(text + std::to_string(i), at_second(i)));
  EXPECT_LT(fs::file_size(writer->file()), 2u << 20);
  Result<std::optional<Found>> found = read(writer->file());
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->text, text + "199");
  // The writer must still append to the right file after it has dropped records.
  ASSERT_TRUE(writer->append("after", at_second(300)));
  EXPECT_EQ((*read(writer->file()))->text, "after");
}

TEST(Journal, TheKeeperWritesTheLatestTextAndClearsASavedCard) {
  tsm_test::TempDir tmp;
  const fs::path folder = folder_of(tmp.path());
  const CardRef other{"/home/a/书稿", "第二章.md"};
  {
    Keeper keeper(folder);
    // Posts may pile up faster than they are written; only the newest text has to be in the
    // journal after the flush.
    for (int i = 0; i <= 20; ++i) keeper.post(kCard, "第" + std::to_string(i) + "稿");
    keeper.post(other, "另一张");
    keeper.flush();
    EXPECT_EQ((*read(file_of(folder, kCard)))->text, "第20稿");
    EXPECT_EQ((*read(file_of(folder, other)))->text, "另一张");
    EXPECT_EQ(keeper.failure(), std::nullopt);

    keeper.post(kCard, "saved soon");
    // The clear follows a post that may not be written yet. After the flush the file must be gone,
    // so the pending text must not bring it back.
    keeper.clear(kCard);
    keeper.flush();
    EXPECT_FALSE(fs::exists(file_of(folder, kCard)));
    // Posted without a flush: the keeper's destructor has to write it, which is checked after the
    // scope ends.
    keeper.post(other, "the last words before quitting");
  }
  EXPECT_EQ((*read(file_of(folder, other)))->text, "the last words before quitting");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // Journals hold the user's unsaved text, so the folder and its files must be open to their owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file_of(folder, other).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A plain file stands where the journal's parent folder should be, so the folder cannot be
  // created. The post itself returns nothing; the trouble shows in failure().
  write_bytes(tmp / "a file", "x");
  Keeper blocked(tmp / "a file" / "journal");
  blocked.post(kCard, "text");
  blocked.flush();
  EXPECT_NE(blocked.failure(), std::nullopt);
}

// Typing, deleting and pasting as the editor reports them, in UTF-16 units, each made to the text
// the ones before left.
struct EditCase {
  const char* name;
  std::string base;
  std::vector<Edit> edits;  // revisions are numbered here, from 1
  std::string text;
};

// Positions count UTF-16 units, and each edit applies to the result of the one before. In "a😀b"
// the emoji fills units 1 and 2 and b is unit 3: the insert at 3 goes before b, removing 2 units
// at 1 takes the whole emoji, and the insert at 1 gives "a😺𠀀b".
std::vector<EditCase> edit_cases() {
  // Leaves the revision at 0; numbered() must fill it in before the edits are used.
  auto e = [](std::uint64_t at, std::uint64_t removed, std::u16string inserted) {
    return Edit{0, at, removed, std::move(inserted)};
  };
  return {
      {"typed at the start", "春眠不觉晓", {e(0, 0, u"《"), e(1, 0, u"题》")}, "《题》春眠不觉晓"},
      {"typed in the middle", "春眠不觉晓处处闻啼鸟", {e(5, 0, u"，")}, "春眠不觉晓，处处闻啼鸟"},
      {"typed at the end, letter by letter", "Spring", {e(6, 0, u" "), e(7, 0, u"d"), e(8, 0, u"a"), e(9, 0, u"w")},
       "Spring daw"},
      {"a word typed over", "夜雨声", {e(0, 2, u"风雨")}, "风雨声"},
      {"characters beyond the basic plane", "a😀b",
       {e(3, 0, u"𠀀"), e(1, 2, u""), e(1, 0, u"😺")}, "a😺𠀀b"},
      {"backspace across a line break", "第一行\n第二行\n第三行", {e(3, 4, u"")}, "第一行\n第三行"},
      {"a paste of lines in a line", "ab", {e(1, 0, u"一\n二\n三")}, "a一\n二\n三b"},
      {"everything deleted and written again", "旧的文字", {e(0, 4, u""), e(0, 0, u"新")}, "新"},
      {"an empty card written", "", {e(0, 0, u"第一个字")}, "第一个字"},
  };
}

// Gives consecutive revisions that start one above `after`: with 10 the first edit becomes 11. The
// default fits a base text at revision 0.
std::vector<Edit> numbered(std::vector<Edit> edits, std::uint64_t after = 0) {
  for (Edit& edit : edits) edit.revision = ++after;
  return edits;
}

TEST(Journal, ChangesMakeUpTheExactText) {
  tsm_test::TempDir tmp;
  const fs::path folder = folder_of(tmp.path());
  for (const EditCase& c : edit_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Edit> edits = numbered(c.edits);
    // Applies the edits in memory first, so a failure further down points to the journal and not
    // to the arithmetic.
    EXPECT_EQ(apply_edits(c.base, edits), c.text);
    // The journal written change by change, and started again from its text at the end of them.
    Result<Writer> writer = Writer::start_from(folder, kCard, c.base, 0, {}, at_second(1));
    ASSERT_TRUE(writer) << writer.error().to_string();
    // One record for each change, so reading has to replay them all on top of the base.
    for (const Edit& edit : edits) ASSERT_TRUE(writer->append_edits({edit}, at_second(2)));
    Result<std::optional<Found>> found = read(writer->file());
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->text, c.text);
    // Writes the same card's journal afresh with all the edits handed over at once; both ways must
    // give the same text.
    ASSERT_TRUE(Writer::start_from(folder, kCard, c.base, 0, edits, at_second(3)));
    EXPECT_EQ((*read(writer->file()))->text, c.text);
  }
}

TEST(Journal, AChangeThatCannotBeTrustedEndsTheText) {
  tsm_test::TempDir tmp;
  const fs::path folder = folder_of(tmp.path());
  struct Case {
    const char* name;
    std::vector<Edit> after;  // made after the text "春眠不觉晓" at revision 4 became "春眠，不觉晓" at 5
    std::string text;
  };
  // After revision 5 the text has six units, so 6 is its end and a valid place to insert, while 7
  // lies past it. Removing 2 units at 5 would reach 7 as well. In the last row the second edit
  // would be valid alone, but reading stops at the first bad one.
  const Case cases[] = {
      {"one that follows", {Edit{6, 6, 0, u"。"}}, "春眠，不觉晓。"},
      {"a revision skipped", {Edit{7, 6, 0, u"。"}}, "春眠，不觉晓"},
      {"a revision again", {Edit{5, 6, 0, u"。"}}, "春眠，不觉晓"},
      {"past the end of the text", {Edit{6, 7, 0, u"。"}}, "春眠，不觉晓"},
      {"removing past the end", {Edit{6, 5, 2, u""}}, "春眠，不觉晓"},
      {"a good one after a bad one", {Edit{6, 99, 0, u"x"}, Edit{7, 0, 0, u"y"}}, "春眠，不觉晓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Writer> writer = Writer::start_from(folder, kCard, "春眠不觉晓", 4, {Edit{5, 2, 0, u"，"}}, at_second(1));
    ASSERT_TRUE(writer);
    // Appending bad changes must succeed; it is the reading that stops before them.
    ASSERT_TRUE(writer->append_edits(c.after, at_second(2)));
    EXPECT_EQ((*read(writer->file()))->text, c.text);
  }
  // A change torn by a kill leaves the text before it.
  Result<Writer> writer = Writer::start_from(folder, kCard, "春眠不觉晓", 0, {}, at_second(1));
  ASSERT_TRUE(writer->append_edits({Edit{1, 5, 0, u"，"}}, at_second(2)));
  const std::string one = bytes_of(writer->file());
  ASSERT_TRUE(writer->append_edits({Edit{2, 6, 0, u"处处闻啼鸟"}}, at_second(3)));
  const std::string two = bytes_of(writer->file());
  // Cuts inside the second change's record, starting with none of its bytes and never reaching its
  // full length, so the text must stay that of the first change.
  for (std::size_t cut = one.size(); cut < two.size(); cut += 3) {
    write_bytes(writer->file(), two.substr(0, cut));
    EXPECT_EQ((*read(writer->file()))->text, "春眠不觉晓，") << cut;
  }
}

TEST(Journal, TheKeeperFollowsACardByItsChanges) {
  tsm_test::TempDir tmp;
  const fs::path folder = folder_of(tmp.path());
  const std::vector<EditCase> cases = edit_cases();
  Keeper keeper(folder);
  std::uint64_t chain = 0;
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts a new chain on the same card, so the keeper must let go of the previous
    // chain's text and revisions.
    ++chain;
    const auto base = std::make_shared<const std::string>(c.base);
    // The base stands at revision 10, so the edits are 11, 12 and so on, and the last is 10 plus
    // their count.
    const std::vector<Edit> edits = numbered(c.edits, 10);
    // Without its start a chain cannot be followed; with it, the changes come one post at a time.
    EXPECT_FALSE(keeper.post_edits(kCard, chain, nullptr, 10, {edits.front()}));
    ASSERT_TRUE(keeper.post_edits(kCard, chain, base, 10, {edits.front()}));
    for (std::size_t i = 1; i < edits.size(); ++i) ASSERT_TRUE(keeper.post_edits(kCard, chain, nullptr, 10, {edits[i]}));
    keeper.flush();
    EXPECT_EQ((*read(file_of(folder, kCard)))->text, c.text);
    EXPECT_EQ(keeper.text_at(kCard, chain, 11 + edits.size()), std::nullopt) << "a revision not posted";
    std::optional<SharedText> text = keeper.text_at(kCard, chain, 10 + edits.size());
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, c.text);
    // The revision exists, but under another chain's number, so no text may come back.
    EXPECT_EQ(keeper.text_at(kCard, chain + 1, 10 + edits.size()), std::nullopt);
    // Saved clean, the journal is out of a restart's way; the next change brings it back and
    // costs it that change alone.
    keeper.post_saved(kCard, chain, 9 + edits.size());
    keeper.flush();
    EXPECT_TRUE(fs::exists(file_of(folder, kCard))) << "not saved at the last revision";
    const std::uintmax_t size = fs::file_size(file_of(folder, kCard));
    // Saved at the last revision posted. One lower, as above, leaves a change unsaved, and the
    // journal has to stay.
    keeper.post_saved(kCard, chain, 10 + edits.size());
    keeper.flush();
    EXPECT_FALSE(fs::exists(file_of(folder, kCard)));
    EXPECT_TRUE(list(folder).empty());
    ASSERT_TRUE(keeper.post_edits(kCard, chain, nullptr, 10, {Edit{11 + edits.size(), 0, 0, u"再"}}));
    keeper.flush();
    EXPECT_EQ((*read(file_of(folder, kCard)))->text, "再" + c.text);
    // Bringing the journal back may add fewer than 64 bytes to the size it had before the save.
    EXPECT_LT(fs::file_size(file_of(folder, kCard)), size + 64);
  }
  // A change that does not follow on drops the chain: the caller posts the whole text instead.
  EXPECT_FALSE(keeper.post_edits(kCard, chain, nullptr, 0, {Edit{99, 0, 0, u"x"}}));
  // 13 would have been the right next revision: the last case has one edit, 11, and the change
  // after its save was 12. It is refused because the post before it dropped the chain.
  EXPECT_FALSE(keeper.post_edits(kCard, chain, nullptr, 0, {Edit{cases.back().edits.size() + 12, 0, 0, u"x"}}));
  keeper.post(kCard, "a whole text");
  keeper.flush();
  EXPECT_EQ((*read(file_of(folder, kCard)))->text, "a whole text");
  EXPECT_EQ(keeper.failure(), std::nullopt);
  // What rests is gone once its card is cleared, and a keeper started afresh leaves none behind.
  ASSERT_TRUE(keeper.post_edits(kCard, chain + 1, std::make_shared<const std::string>("x"), 0, {Edit{1, 1, 0, u"y"}}));
  keeper.flush();
  keeper.post_saved(kCard, chain + 1, 1);
  keeper.flush();
  // The saved card's journal still takes up a file in the folder, although a restart would no
  // longer list it.
  const std::size_t files = static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  EXPECT_EQ(files, 1u);
  {
    // Starts on the same folder while the first keeper still exists, and must clear out the
    // resting file.
    Keeper again(folder);
    again.flush();
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

// A save asked for at one revision may take its text only after more changes were posted (the key
// press came while another write ran): the text at that revision leaves the later changes out, and
// they still make up the newest text after it.
TEST(Journal, TheKeeperMakesUpAnEarlierRevisionAfterLaterChangesArrived) {
  tsm_test::TempDir tmp;
  Keeper keeper(folder_of(tmp.path()));
  // Ends in a line break, so the inserts at 5, 6 and 8 land before it and not at the end of the
  // text.
  const auto base = std::make_shared<const std::string>("春眠不觉晓\n");
  ASSERT_TRUE(keeper.post_edits(kCard, 1, base, 0, {Edit{1, 5, 0, u"，"}}));
  // The journal's start is written first, so the chain's start has moved up to revision 1.
  keeper.flush();
  ASSERT_TRUE(keeper.post_edits(kCard, 1, nullptr, 0, {Edit{2, 6, 0, u"处处"}, Edit{3, 8, 0, u"闻啼鸟"}}));
  EXPECT_EQ(keeper.text_at(kCard, 1, 0), std::nullopt) << "before the chain's start";
  EXPECT_EQ(keeper.text_at(kCard, 1, 4), std::nullopt) << "not posted yet";
  // Revision 3 is already posted, so the keeper has to stop after 2 and keep the rest for the next
  // request.
  std::optional<SharedText> two = keeper.text_at(kCard, 1, 2);
  ASSERT_TRUE(two && *two);
  EXPECT_EQ(**two, "春眠不觉晓，处处\n");
  std::optional<SharedText> three = keeper.text_at(kCard, 1, 3);
  ASSERT_TRUE(three && *three);
  EXPECT_EQ(**three, "春眠不觉晓，处处闻啼鸟\n");
  // The text taken is the start from then on: an earlier one is gone, a newer one follows on.
  EXPECT_EQ(keeper.text_at(kCard, 1, 1), std::nullopt);
  // Continues from revision 3, which shows that taking a text does not break the chain.
  ASSERT_TRUE(keeper.post_edits(kCard, 1, nullptr, 0, {Edit{4, 0, 0, u"《春晓》"}}));
  std::optional<SharedText> four = keeper.text_at(kCard, 1, 4);
  ASSERT_TRUE(four && *four);
  EXPECT_EQ(**four, "《春晓》春眠不觉晓，处处闻啼鸟\n");
}

TEST(Journal, ChangesThatPileUpAreWrittenAgainAsTheirText) {
  tsm_test::TempDir tmp;
  const fs::path folder = folder_of(tmp.path());
  const fs::path file = file_of(folder, kCard);
  const auto base = std::make_shared<const std::string>("开头\n");
  // Kept in UTF-16 because its size serves as the position of the next insert.
  std::u16string expected = u"开头\n";
  std::string after_compaction;
  std::uint64_t largest = 0;
  {
    Keeper keeper(folder);
    std::uint64_t revision = 0;
    const std::u16string line(500, u'w');
    // 3,000 lines of 501 characters make about 1.5 MB of text, enough to force the journal to be
    // rewritten along the way.
    for (int i = 0; i < 3'000; ++i) {
      // The size is read before `expected` grows, so each line goes in at the end of the text.
      const Edit edit{++revision, expected.size(), 0, line + u"\n"};
      expected += edit.inserted;
      // Only the first post carries the base; the others rely on the chain it started.
      ASSERT_TRUE(keeper.post_edits(kCard, 1, i == 0 ? base : nullptr, 0, {edit}));
      // Flushing on every 50th change makes the size on disk a settled one to sample.
      if (i % 50 == 0) {
        keeper.flush();
        const std::uint64_t size = fs::file_size(file);
        // A kill between a journal written afresh and the next change finds the text at that point.
        if (size < largest && after_compaction.empty()) after_compaction = bytes_of(file);
        largest = std::max(largest, size);
      }
    }
  }
  const std::string text = tessomar_common::utf8::from_u16(expected);
  // Read after the keeper is gone, so changes posted since the last flush must be in the file too.
  EXPECT_EQ((*read(file))->text, text);
  // With 1,503,007 bytes of text the limit is about 6.6 MB, so the file may hold a few copies of
  // the text but not grow without end.
  EXPECT_LT(largest, 3 * text.size() + (2u << 20));
  // Fails if the file was never seen to shrink, in which case the check below would have nothing
  // to test.
  ASSERT_FALSE(after_compaction.empty());
  write_bytes(file, after_compaction);
  Result<std::optional<Found>> found = read(file);
  ASSERT_TRUE(found && *found);
  // Edits only add at the end, so any earlier state of the text is a prefix of the final one.
  EXPECT_TRUE(text.starts_with((*found)->text));
}

}  // namespace
}  // namespace tessomar_workspace::journal
