// Splitting a card into a folder of cards, on a real project folder.

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "platform/fs.h"
#include "project/errors.h"
#include "project/split_text.h"
#include "project/tests/stuck_in_trash.h"
#include "project/tests/tree_fixture.h"

namespace {

using namespace tessomar_project;
using tessomar_common::ErrorKind;
using tsm_test::read_file;
namespace fs = std::filesystem;

// Each file serves a case: 章.md splits into a preface and two headings, 记.txt is plain text in a
// subfolder, 排.typ has a format that is refused, and 单.md and 前.md yield a single piece. 卷 is the
// only folder at the top level, which the failure tests rely on.
class Split : public tsm_test::TreeFixture {
 protected:
  void SetUp() override {
    make_project({{"前.md", "前\n"},
                  {"章.md", "引子\n# 一\n一的正文\n## 二\n二的正文\n"},
                  {"卷/记.txt", "第一段。\n\n第二段。\n"},
                  {"排.typ", "= 一\n\n= 二\n"},
                  {"单.md", "# 只有一节\n正文\n"},
                  {"后.md", "后\n"},
                  {"龙.md", "龙\n"}});
  }
};

TEST_F(Split, HeadingsMakeAFolderInTheCardsPlace) {
  Project p = open();
  std::vector<std::string> before = kid_rels(p);
  // Remembers the card's index among its siblings, because the new folder has to appear at that
  // same index.
  auto place = std::find(before.begin(), before.end(), "章.md") - before.begin();
  Result<std::vector<std::string>> made = p.split(id_at(p, "章.md"), split::SplitMode::headings);
  ASSERT_TRUE(made) << made.error().to_string();
  std::vector<std::string> rels;
  for (const std::string& id : *made) rels.push_back(rel_of(p, id));
  EXPECT_EQ(rels, (std::vector<std::string>{"章/引子.md", "章/一.md", "章/二.md"}));
  // The heading line stays in the piece's body, and the file ends in a newline although the
  // splitter's pieces carry none.
  EXPECT_EQ(read_file(root() / "章" / "二.md"), "## 二\n二的正文\n");
  std::vector<std::string> top = kid_rels(p);
  EXPECT_EQ(std::find(top.begin(), top.end(), "章") - top.begin(), place);
  EXPECT_FALSE(fs::exists(root() / "章.md"));
  // The original card is moved to the trash rather than deleted, so exactly one entry must be
  // there.
  EXPECT_EQ(p.trash_list().size(), 1u);
}

TEST_F(Split, PlainTextStaysPlainWithNumberedNames) {
  Project p = open();
  Result<std::vector<std::string>> made = p.split(id_at(p, "卷/记.txt"), split::SplitMode::paragraphs);
  ASSERT_TRUE(made) << made.error().to_string();
  ASSERT_EQ(made->size(), 2u);
  // The pieces go into a folder named after the card, beside it in 卷, and keep the .txt ending.
  EXPECT_EQ(rel_of(p, (*made)[0]), "卷/记/01 第一段。.txt");
  EXPECT_EQ(rel_of(p, (*made)[1]), "卷/记/02 第二段。.txt");
}

// A title keeps the words of its text: the file name replaces what it cannot hold, the card's title
// keeps it, and an English title is as long as a Chinese one; a rename takes the title it is given.
TEST_F(Split, TitlesKeepTheWordsOfTheirText) {
  tsm_test::write_file(root() / "英.md", "She said: it rains all night long and the road is wet.\n\nA/B test\n");
  Project p = open();
  Result<std::vector<std::string>> made = p.split(id_at(p, "英.md"), split::SplitMode::paragraphs);
  ASSERT_TRUE(made) << made.error().to_string();
  ASSERT_EQ(made->size(), 2u);
  // The colon and the slash each become a hyphen in the file name but stay in the title. The first
  // title is cut at a word boundary, before "long".
  const struct {
    const char* file;
    const char* title;
  } want[] = {{"英/01 She said- it rains all night.md", "01 She said: it rains all night"},
              {"英/02 A-B test.md", "02 A/B test"}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(rel_of(p, (*made)[i]), want[i].file);
    EXPECT_EQ(p.get_card((*made)[i])->title, want[i].title);
  }
  // Both stay after the project is read again.
  Project again = open();
  // The colon cannot be recovered from a file name that holds a hyphen, so this passes only if the
  // title itself was stored on disk.
  EXPECT_EQ(again.get_card((*made)[0])->title, want[0].title);

  // Plain fits a file name as it is, so title and file agree. The next rename needs a replacement
  // again, and the stored title must follow it instead of keeping an older one.
  ASSERT_TRUE(again.rename((*made)[0], "Plain"));
  EXPECT_EQ(again.get_card((*made)[0])->title, "Plain");
  EXPECT_EQ(rel_of(again, (*made)[0]), "英/Plain.md");
  ASSERT_TRUE(again.rename((*made)[0], "Plain: again"));
  EXPECT_EQ(again.get_card((*made)[0])->title, "Plain: again");
  EXPECT_EQ(rel_of(again, (*made)[0]), "英/Plain- again.md");
}

TEST_F(Split, Refusals) {
  Project p = open();
  using split::SplitMode;
  // A split that would give one piece is refused with the same message as one without breaks: 单.md
  // has a single heading with nothing before it, and 前.md is a single line.
  struct Case {
    std::string id;
    SplitMode mode;
    ErrorKind kind;
    const char* want;
  } cases[] = {
      {"没有这个", SplitMode::headings, ErrorKind::not_found, errors::kNoNode},
      {id_at(p, "卷"), SplitMode::headings, ErrorKind::invalid, "文件夹不能拆分（它本就是多张卡的容器）"},
      {id_at(p, "排.typ"), SplitMode::paragraphs, ErrorKind::unsupported,
       "Typst 卡还不能拆分——它的结构是你自己写的，砚舟不替你猜该在哪儿断开。"},
      {id_at(p, "单.md"), SplitMode::headings, ErrorKind::invalid, "没有可拆分的断点——换一种拆分方式（标题/段落/句子）试试"},
      {id_at(p, "前.md"), SplitMode::sentences, ErrorKind::invalid,
       "没有可拆分的断点——换一种拆分方式（标题/段落/句子）试试"},
  };
  TreeFile before = p.tree();
  for (const Case& c : cases) {
    Result<std::vector<std::string>> r = p.split(c.id, c.mode);
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().kind(), c.kind) << c.want;
    EXPECT_EQ(r.error().message(), c.want);
  }
  EXPECT_EQ(p.tree(), before);
  // The card vanishes after the project was read, so its id still resolves. The failure therefore
  // comes from reading the body and not from the lookup.
  fs::remove(root() / "章.md");
  Result<std::vector<std::string>> gone = p.split(id_at(p, "章.md"), split::SplitMode::headings);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "拆分前读原正文失败");
}

// A split lands whole or not at all: a failure at any step leaves the card as it was, no folder of
// pieces, no half-filled one and no staging folder.
class SplitFailure : public Split {
 protected:
  // Checks the disk and the handle against the state before the split. The error must also report
  // that nothing landed.
  void expect_untouched(Project& p, const Result<std::vector<std::string>>& made, const TreeFile& before) {
    ASSERT_FALSE(made);
    EXPECT_FALSE(made.error().landed()) << made.error().to_string();
    EXPECT_EQ(read_file(root() / "章.md"), "引子\n# 一\n一的正文\n## 二\n二的正文\n");
    // Folders other than .tessomar and 卷 count as leftovers, which covers the target folder under
    // either name and the staging folder; plain files pass this check.
    for (const auto& e : fs::directory_iterator(root())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == ".tessomar" || !e.is_directory() || name == "卷") << name << " left behind";
    }
    EXPECT_EQ(p.tree(), before);
    EXPECT_TRUE(p.trash_list().empty());
  }
};

TEST_F(SplitFailure, ACardThatCannotMoveToTheTrashLeavesNoSplit) {
  Project p = open();
  const TreeFile before = p.tree();
  // The lambda limits the hook's life to the split call: it is removed on return, before the
  // checks run.
  Result<std::vector<std::string>> made = [&] {
    tsm_test::StuckInTrash stuck("/章.md");
    return p.split(id_at(p, "章.md"), split::SplitMode::headings);
  }();
  expect_untouched(p, made, before);
}

TEST_F(SplitFailure, APieceOrTheFolderThatCannotBePublishedLeavesNothing) {
  // The second piece cannot be published, or the filled folder cannot be moved in under its name.
  for (const bool at_folder : {false, true}) {
    SCOPED_TRACE(at_folder ? "the folder" : "a piece");
    // With "a piece", the move to 一.md fails after 引子.md, the first piece, so there is something
    // to clean up. With "the folder", the staged folder fails on its way to 章-2, though a finished
    // split ends up as 章. Other renames reach the system call, which still refuses an existing
    // target.
    platform::fs_hooks().rename_noreplace = [at_folder](const char* from, const char* to) {
      std::string_view f(from), t(to);
      if ((!at_folder && t.ends_with("/一.md")) || (at_folder && f.find("/.tessomar-split-") != std::string_view::npos &&
                                                     t.ends_with("/章-2"))) {
        errno = EIO;
        return -1;
      }
      return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    };
    // The second round uses the same folder, so it depends on the first having left everything in
    // place.
    Project p = open();
    const TreeFile before = p.tree();
    Result<std::vector<std::string>> made = p.split(id_at(p, "章.md"), split::SplitMode::headings);
    // The hook is global, so it is cleared before the checks; left in place it would carry over
    // into later tests.
    platform::fs_hooks() = {};
    expect_untouched(p, made, before);
  }
}

}  // namespace
