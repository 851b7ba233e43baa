// Node edits: naming and collisions, creating, renaming, moving, order and status, and the marker
// of changes that reached the disk without reaching the record.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fs.h"
#include "project/errors.h"
#include "project/tests/tree_fixture.h"

namespace {

using namespace tessomar_project;
using tessomar_common::ErrorKind;
using tsm_test::read_file;
using tsm_test::write_file;
namespace fs = std::filesystem;

// The tests compare this text whole, once as an error's full to_string() and once as the second
// link of a chain, so a change to the wording in the library has to be repeated here exactly, line
// breaks included.
constexpr const char* kChangedElsewhere =
    "这本书的结构文件在别处被改过了（多半是另一个砚舟窗口，或命令行）。\n"
    "砚舟**没有**覆盖它——顺序、状态、作品范围都存在那份文件里，盲写会把对方刚排好的整份结构一起抹掉。\n"
    "请重新打开这个项目（或按 Ctrl+R 刷新）再改一次。";

// Resets the rename hook when a test ends.
struct RenameHook {
  // Assigning replaces whatever hook was set before; the earlier one is not kept. Two of these
  // alive in one test therefore do not stack: the later one is in force.
  explicit RenameHook(std::function<int(const char*, const char*)> f) { platform::fs_hooks().rename_noreplace = std::move(f); }
  // Clears the hook instead of bringing back a previous one. The lambdas passed in capture test
  // locals by reference, so a hook object has to be declared after those locals: it is then
  // destroyed first, and the hook never outlives what it refers to.
  ~RenameHook() { platform::fs_hooks().rename_noreplace = nullptr; }
};

// RENAME_NOREPLACE makes the kernel fail with EEXIST when the target exists. A plain rename would
// silently replace a planted file, and the collision tests below would have nothing to detect.
int real_rename(const char* from, const char* to) { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); }

class NodeEdits : public tsm_test::TreeFixture {};

// All cases run against one project, so each new node adds to the names already taken and each
// must come last among its siblings. 序章 lands on 序章-3.md because the bare name and number 2 are
// both in use.
TEST_F(NodeEdits, NewNamesAvoidSiblingsAndFoldersAndFormatsNormalise) {
  make_project({{"序章.md", "a\n"}, {"序章-2.md", "b\n"}, {"卷一/", ""}, {"卷一/x.md", "x\n"}});
  Project p = open();

  struct Case {
    const char* title;
    const char* body;
    bool folder;
    const char* format;
    const char* rel;       // expected path
    const char* content;   // expected file (card) or _.md (folder; nullptr: none)
  };
  // The bodies show what is normalised: whitespace at the end is cut and one newline is put back,
  // while leading spaces stay, so "  引子 \n\n" becomes "  引子\n". An empty card still holds "\n".
  // The format is trimmed and lower-cased (" TXT " gives .txt). The folder 卷一 blocks the card
  // 卷一.md although the two paths differ. Folders accept a format such as docx that is refused for
  // cards.
  const Case cases[] = {
      {"序章", "正文  \n\n", false, "md", "序章-3.md", "正文\n"},
      {"卷一", "", false, "md", "卷一-2.md", "\n"},
      {"纯文本", "t", false, " TXT ", "纯文本.txt", "t\n"},
      {"排版", "= 标题", false, "Typ", "排版.typ", "= 标题\n"},
      {"空目录", "", true, "", "空目录", nullptr},
      {"有正文的目录", "  引子 \n\n", true, "docx", "有正文的目录", "  引子\n"},
  };
  for (const Case& c : cases) {
    Result<std::string> id = p.add_card_fmt(std::nullopt, c.title, c.body, c.folder, c.format);
    ASSERT_TRUE(id) << c.title << ": " << id.error().to_string();
    EXPECT_EQ(rel_of(p, *id), c.rel) << c.title;
    EXPECT_EQ(kids(p).back(), *id) << c.title << " goes last";
    if (!c.folder) {
      EXPECT_EQ(read_file(root() / c.rel), c.content) << c.title;
    } else if (c.content == nullptr) {
      // A folder with an empty body gets no _.md at all, unlike a card, whose file is written even
      // when the body is empty.
      EXPECT_FALSE(fs::exists(root() / c.rel / "_.md")) << c.title;
    } else {
      EXPECT_EQ(read_file(root() / c.rel / "_.md"), c.content) << c.title;
    }
    // The record on disk knows the node.
    EXPECT_EQ(stored().nodes.at(*id).path, c.rel);
  }

  // The refusal quotes the format after trimming and lower-casing, so " DOCX " is reported as
  // docx. An empty format is refused for a card and does not fall back to md.
  const std::pair<const char*, const char*> refused[] = {
      {"docx", "未知卡片格式「docx」（可选 md/txt/typ）"},
      {"", "未知卡片格式「」（可选 md/txt/typ）"},
      {" DOCX ", "未知卡片格式「docx」（可选 md/txt/typ）"},
  };
  for (const auto& [format, text] : refused) {
    Result<std::string> id = p.add_card_fmt(std::nullopt, "x", "", false, format);
    ASSERT_FALSE(id) << format;
    EXPECT_EQ(id.error().to_string(), text);
  }
  EXPECT_EQ(p.add_card(std::string("nope"), "x", "", false).error().to_string(), "父节点不存在");
  EXPECT_EQ(p.add_card(id_at(p, "卷一/x.md"), "x", "", false).error().to_string(), "父节点不是目录节点");

  // Names are compared among the children of the target folder: x.md already sits in 卷一, so the
  // new card becomes x-2.md. No format is passed here, and the result is an .md file.
  Result<std::string> inner = p.add_card(id_at(p, "卷一"), "x", "", false);
  ASSERT_TRUE(inner);
  EXPECT_EQ(rel_of(p, *inner), "卷一/x-2.md");
}

TEST_F(NodeEdits, CollisionsWithFilesTheTreeDoesNotKnowTakeTheNextName) {
  make_project({{"卷/", ""}});
  // A file the walk ignores still owns its name on disk.
  write_file(root() / ".ignore", read_file(root() / ".ignore") + "草稿.md\n");
  // The pattern added to .ignore keeps this file out of the tree, so the list of siblings alone
  // cannot reveal the collision; the new card must still step aside to 草稿-2.md and leave these
  // bytes alone.
  write_file(root() / "草稿.md", "别人的草稿\n");
  Project p = open();

  Result<std::string> draft = p.add_card(std::nullopt, "草稿", "我的", false);
  ASSERT_TRUE(draft) << draft.error().to_string();
  EXPECT_EQ(rel_of(p, *draft), "草稿-2.md");
  EXPECT_EQ(read_file(root() / "草稿.md"), "别人的草稿\n");

  // Another writer publishes the chosen name between the choice and our publish.
  int planted = 0;
  // The counter rises just for targets ending in "/新.md", and the file is planted at the first of
  // them, right before the real rename, which then fails with EEXIST. The next try aims at 新-2.md,
  // does not match the suffix and goes through.
  RenameHook hook([&](const char* from, const char* to) {
    if (std::string_view(to).ends_with("/新.md") && planted++ == 0) write_file(to, "他人\n");
    return real_rename(from, to);
  });
  Result<std::string> fresh = p.add_card(std::nullopt, "新", "我\n", false);
  ASSERT_TRUE(fresh) << fresh.error().to_string();
  EXPECT_EQ(rel_of(p, *fresh), "新-2.md");
  EXPECT_EQ(read_file(root() / "新.md"), "他人\n");
  EXPECT_EQ(read_file(root() / "新-2.md"), "我\n");
  EXPECT_FALSE(id_at(p, "新.md").empty()) << "the other writer's card was rescanned into the tree";

  // The same for a rename: the other writer's folder stays, ours gets a free name.
  std::string folder = id_at(p, "卷");
  // The counter stands at 1 or more after the card was created; without this reset the second hook
  // would never plant its folder.
  planted = 0;
  // Takes over from the hook above, whose object is still alive but no longer in force. Both
  // destructors just clear the hook, so their order does no harm.
  RenameHook rename_hook([&](const char* from, const char* to) {
    if (std::string_view(to).ends_with("/篇") && planted++ == 0) fs::create_directory(to);
    return real_rename(from, to);
  });
  ASSERT_TRUE(p.rename(folder, "篇"));
  EXPECT_EQ(rel_of(p, folder), "篇-2");
  EXPECT_TRUE(fs::is_directory(root() / "篇"));
}

// With each publish answered by EEXIST, creating, renaming and moving must stop after a fixed
// number of tries, each with its own message, and leave the folder as it was.
TEST_F(NodeEdits, CollisionStormsGiveUpAfterSixteenAttempts) {
  make_project({{"甲.md", "甲\n"}, {"卷/", ""}});
  Project p = open();
  int calls = 0;
  // Never touches the disk: it counts the call and reports a collision whatever name was chosen,
  // so no numbered name can succeed.
  RenameHook hook([&](const char*, const char*) {
    ++calls;
    errno = EEXIST;
    return -1;
  });
  struct Case {
    std::function<Status()> run;
    const char* text;
  };
  const Case cases[] = {
      {[&]() -> Status {
         auto r = p.add_card(std::nullopt, "乙", "", false);
         return r ? Status() : Status(std::move(r).error());
       },
       "新建卡连续 16 次撞名仍无法取得唯一文件名（疑似并发风暴）"},
      {[&] { return p.rename(id_at(p, "甲.md"), "丙"); }, "改名连续 16 次撞名仍无法取得唯一文件名（疑似并发风暴）"},
      {[&] { return p.reparent(id_at(p, "甲.md"), id_at(p, "卷")); },
       "移动连续 16 次撞名仍无法取得唯一文件名（疑似并发风暴）"},
  };
  for (const Case& c : cases) {
    // The count is per operation, so it starts again at zero for each case; otherwise the second
    // case would end at 32.
    calls = 0;
    Status st = c.run();
    ASSERT_FALSE(st) << c.text;
    EXPECT_EQ(st.error().to_string(), c.text);
    // No rename succeeded, so the error must not claim that a change reached the disk.
    EXPECT_FALSE(st.error().landed());
    EXPECT_EQ(calls, 16);
  }
  // The listing would also show a leftover temporary file from one of the sixteen failed
  // creations, or a card that had been moved or renamed.
  EXPECT_EQ(tsm_test::list_dir(root()), (std::vector<std::string>{".ignore", ".tessomar", "卷", "甲.md"}));
}

// The title passed to rename carries no extension; the node keeps its own, in the case it was
// written in.
TEST_F(NodeEdits, RenameKeepsExtensionCaseAndAnUnchangedNameWritesNothing) {
  make_project({{"第一.MD", "一\n"}, {"序章.md", "序\n"}});
  Project p = open();
  std::string id = id_at(p, "第一.MD");
  // The bytes of the record serve as the measure: a rename to the present name must leave them
  // identical, not merely equivalent.
  std::string before = read_file(tree_path());

  ASSERT_TRUE(p.rename(id, "第一"));
  EXPECT_EQ(read_file(tree_path()), before);
  ASSERT_TRUE(p.rename(id_at(p, "序章.md"), "序章"));
  EXPECT_EQ(read_file(tree_path()), before);

  // 序章.MD is not on disk byte for byte, yet it is passed over, because the sibling 序章.md counts as
  // a collision. The result is number 2 with the upper-case extension kept.
  ASSERT_TRUE(p.rename(id, "序章"));
  EXPECT_EQ(rel_of(p, id), "序章-2.MD");
  EXPECT_EQ(read_file(root() / "序章-2.MD"), "一\n");
  EXPECT_FALSE(fs::exists(root() / "第一.MD"));
  EXPECT_EQ(p.rename("nope", "x").error().kind(), ErrorKind::not_found);
}

// Ids are taken once at the start and used after each move, so the test fails if a rename or move
// gives a node below the folder a new id.
TEST_F(NodeEdits, FolderMovesKeepEveryIdBelowAndRefuseTheirOwnSubtree) {
  make_project({{"卷一/a.md", "a\n"}, {"卷一/子/b.md", "b\n"}, {"卷三/", ""}, {"ab/", ""}, {"a/", ""}});
  Project p = open();
  std::string vol = id_at(p, "卷一"), a = id_at(p, "卷一/a.md"), sub = id_at(p, "卷一/子"), b = id_at(p, "卷一/子/b.md");
  // Set before the moves, so that the status can be seen travelling with the id and not with the
  // old path.
  ASSERT_TRUE(p.set_status(b, "草稿"));

  ASSERT_TRUE(p.rename(vol, "卷二"));
  ASSERT_TRUE(p.reparent(vol, id_at(p, "卷三")));
  EXPECT_EQ(rel_of(p, vol), "卷三/卷二");
  EXPECT_EQ(rel_of(p, a), "卷三/卷二/a.md");
  EXPECT_EQ(rel_of(p, sub), "卷三/卷二/子");
  EXPECT_EQ(rel_of(p, b), "卷三/卷二/子/b.md");
  EXPECT_EQ(p.tree().nodes.at(b).status, "草稿");
  EXPECT_EQ(kids(p, id_at(p, "卷三")), std::vector<std::string>{vol});

  // Reopening from disk agrees: the record was written with the new paths.
  Project again = open();
  EXPECT_EQ(id_at(again, "卷三/卷二/子/b.md"), b);
  EXPECT_EQ(again.tree().nodes.at(b).status, "草稿");

  std::string outer = id_at(p, "卷三");
  // sub lies two levels below outer (卷三/卷二/子), so the check has to cover the whole chain and not
  // just direct children. The next line covers the folder itself as its own target.
  EXPECT_EQ(p.reparent(outer, sub).error().to_string(), "不能把目录移入其自身子树");
  EXPECT_EQ(p.reparent(outer, outer).error().to_string(), "不能把目录移入其自身子树");
  EXPECT_EQ(p.reparent(a, "nope").error().to_string(), "目标父节点不存在");
  EXPECT_EQ(p.reparent(a, b).error().to_string(), "目标父节点不是目录节点");

  // A folder may move into a sibling whose name merely starts with its own.
  std::string small = id_at(p, "a");
  // "a" is a text prefix of "ab", so a subtree test on bare prefixes would refuse this move; the
  // comparison has to end at a path separator.
  ASSERT_TRUE(p.reparent(small, id_at(p, "ab")));
  EXPECT_EQ(rel_of(p, small), "ab/a");

  // Into the folder it is already in: nothing changes.
  ASSERT_TRUE(p.reparent(a, sub));
  EXPECT_EQ(rel_of(p, a), "卷三/卷二/子/a.md");
  std::string before = read_file(tree_path());
  ASSERT_TRUE(p.reparent(a, sub));
  EXPECT_EQ(read_file(tree_path()), before);
  // No parent means the top level. The bare name is free there because the folder a went into ab
  // above.
  ASSERT_TRUE(p.reparent(a, std::nullopt));
  EXPECT_EQ(rel_of(p, a), "a.md");
}

// The edits build on one another, so each expected order is the starting point of the next step;
// changing one line shifts those after it.
TEST_F(NodeEdits, OrderAndStatusEdits) {
  make_project({{"1.md", "1\n"}, {"2.md", "2\n"}, {"3.md", "3\n"}, {"卷/x.md", "x\n"}, {"卷/y.md", "y\n"}});
  Project p = open();
  std::string one = id_at(p, "1.md"), two = id_at(p, "2.md"), three = id_at(p, "3.md"), vol = id_at(p, "卷");
  std::string x = id_at(p, "卷/x.md"), y = id_at(p, "卷/y.md");
  // A freshly opened project lists the folder ahead of the cards. The steps below are worked out
  // from this order.
  ASSERT_EQ(kid_rels(p), (std::vector<std::string>{"卷", "1.md", "2.md", "3.md"}));

  std::string before = read_file(tree_path());
  ASSERT_TRUE(p.move_up(vol));
  ASSERT_TRUE(p.move_down(three));
  EXPECT_EQ(read_file(tree_path()), before) << "moves past either end write nothing";

  ASSERT_TRUE(p.move_down(vol));
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"1.md", "卷", "2.md", "3.md"}));
  // The offset exchanges two places and does not shift what lies between: 3.md at index 3 trades
  // with 1.md at index 0, while 卷 and 2.md stay put.
  ASSERT_TRUE(p.swap_sibling(three, -3));
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"3.md", "卷", "2.md", "1.md"}));

  // The last argument true means after the anchor. Taking 3.md out moves 卷 from index 1 to 0, so
  // the insertion point must allow for the removal; the old index plus one would put 3.md behind
  // 2.md.
  ASSERT_TRUE(p.move_relative(three, vol, true));  // the anchor right after the node
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"卷", "3.md", "2.md", "1.md"}));
  ASSERT_TRUE(p.move_relative(one, vol, false));
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"1.md", "卷", "3.md", "2.md"}));
  EXPECT_EQ(p.move_relative(one, x, false).error().to_string(), "move_before/after 要求同级；跨父请先 reparent");
  EXPECT_EQ(p.move_relative(one, "nope", false).error().to_string(), "锚点节点不存在");
  EXPECT_EQ(p.move_relative("nope", one, false).error().kind(), ErrorKind::not_found);

  // Across folders: into the anchor's folder, then next to it.
  ASSERT_TRUE(p.move_to_anchor(two, x, true));
  EXPECT_EQ(kid_rels(p, vol), (std::vector<std::string>{"卷/x.md", "卷/2.md", "卷/y.md"}));
  EXPECT_EQ(p.tree().nodes.at(two).path, "卷/2.md");
  ASSERT_TRUE(p.move_to_anchor(y, one, false));
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"y.md", "1.md", "卷", "3.md"}));

  Result<std::string> after = p.add_card_after(x, "紧跟", "", false, "md");
  ASSERT_TRUE(after);
  EXPECT_EQ(kid_rels(p, vol), (std::vector<std::string>{"卷/x.md", "卷/紧跟.md", "卷/2.md"}));

  ASSERT_TRUE(p.set_status(one, "定稿"));
  EXPECT_NE(read_file(tree_path()).find("定稿"), std::string::npos);
  // Clearing removes the key itself. No other node here has a status, so the word must be gone
  // from the whole file.
  ASSERT_TRUE(p.set_status(one, std::nullopt));
  EXPECT_EQ(read_file(tree_path()).find("status"), std::string::npos);
  EXPECT_EQ(p.set_status("nope", "x").error().kind(), ErrorKind::not_found);
}

// An edit that lives in the record alone has to be undone in memory when the record cannot be
// written, or the tree shown would differ from the one on disk.
TEST_F(NodeEdits, StructureEditsRefuseOnReadOnlyAndRestoreOnPersistFailure) {
  make_project({{"1.md", "1\n"}, {"2.md", "2\n"}});
  {
    Project ro = open(true);
    std::string one = id_at(ro, "1.md");
    // All four edits run while the list is being built, before the loop checks the first result.
    for (Status st : {ro.set_status(one, "x"), ro.move_down(one), ro.move_relative(one, id_at(ro, "2.md"), true),
                      ro.move_to_anchor(one, id_at(ro, "2.md"), true)})
      EXPECT_EQ(st.error().kind(), ErrorKind::read_only);
  }
  Project p = open();
  std::string one = id_at(p, "1.md");
  TreeFile before = p.tree();
  // Makes the record look changed since this project was opened, so the next write of it is
  // refused.
  touch_tree_yaml();
  Status st = p.set_status(one, "x");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().to_string(), kChangedElsewhere);
  EXPECT_FALSE(st.error().landed());
  EXPECT_EQ(p.tree(), before);
  // A refusal does not quietly take in the new state of the disk: the next edit fails the same way
  // until the project is opened again.
  EXPECT_EQ(p.move_down(one).error().kind(), ErrorKind::changed_elsewhere);
  EXPECT_EQ(p.tree(), before);
}

// A rename moves the file first and writes the record second. When the second step fails the move
// is not rolled back, and the error says so through landed().
TEST_F(NodeEdits, AFailedRecordAfterAMoveCarriesTheMarker) {
  make_project({{"旧.md", "旧\n"}});
  Project p = open();
  touch_tree_yaml();
  Status st = p.rename(id_at(p, "旧.md"), "新");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().landed());
  // message() gives the outermost text, about the file that moved; the cause follows at index 1 of
  // the chain, and kind() still reports that cause, so callers can branch on it.
  EXPECT_EQ(st.error().message(), "文件已经移动到新位置，只是后续步骤没做完");
  EXPECT_EQ(st.error().chain().at(1), kChangedElsewhere);
  EXPECT_EQ(st.error().kind(), ErrorKind::changed_elsewhere);
  EXPECT_TRUE(fs::exists(root() / "新.md"));
  EXPECT_FALSE(fs::exists(root() / "旧.md"));

  // Reopening picks the change up.
  Project again = open();
  EXPECT_FALSE(id_at(again, "新.md").empty());
}

TEST_F(NodeEdits, PartialCreationsAreReportedAsLanded) {
  make_project({{"锚.md", "锚\n"}});
  {
    // Created, then refused a place: the card exists and the caller must know it.
    Project ro = open(true);
    // Creation and placement are separate steps: the card is written even in this read-only
    // project, and the refusal comes from the placing that follows.
    Result<std::string> id = ro.add_card_after(id_at(ro, "锚.md"), "后来", "", false, "md");
    ASSERT_FALSE(id);
    EXPECT_TRUE(id.error().landed());
    EXPECT_EQ(id.error().kind(), ErrorKind::read_only);
    EXPECT_TRUE(fs::exists(root() / "后来.md"));
    EXPECT_FALSE(id_at(ro, "后来.md").empty());
  }

  // A folder whose body cannot be written (the disk is full): the folder stays and is recorded.
  Project p = open();
  // Fails just for names that start with "_.md.", with the second dot, so it hits the temporary
  // file of the folder's body; other creations pass through to a real exclusive open.
  platform::fs_hooks().create_at = [](int dir, const char* name, unsigned mode) {
    if (!std::string_view(name).starts_with("_.md.")) return ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    errno = ENOSPC;
    return -1;
  };
  Result<std::string> folder = p.add_card(std::nullopt, "卷", "正文", true);
  // Cleared before the first assertion, because a failing ASSERT leaves the test at once and would
  // hand the hook on to later tests.
  platform::fs_hooks().create_at = nullptr;
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().landed()) << folder.error().to_string();
  EXPECT_TRUE(fs::is_directory(root() / "卷"));
  EXPECT_FALSE(fs::exists(root() / "卷" / "_.md"));
  EXPECT_FALSE(id_at(p, "卷").empty());
}

}  // namespace
