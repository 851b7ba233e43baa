// Gathering the sources of a combination, recording them on the combined card, and placing a node
// within its folder.

#include "common/ident.h"
#include "project/tests/tree_fixture.h"

namespace {

using namespace tessomar_project;
using tessomar_common::ErrorKind;
using split::CombineSource;
namespace fs = std::filesystem;

// Fixture whose project holds each shape the combination rules tell apart: loose top-level cards,
// a folder with its own text, one whose text is blank, one with a subfolder and an empty one.
class Combine : public tsm_test::TreeFixture {
 protected:
  // A folder's own text is its _.md. 空白卷 has only spaces, a tab and newlines there, so it tests
  // what counts as text; 空卷/ has neither text nor cards.
  void SetUp() override {
    make_project({{"a.md", "甲\n"}, {"b.txt", "乙\n"}, {"c.md", "丙\n"},
                  {"卷/_.md", "  卷首语\n"}, {"卷/一.md", "一\n"}, {"卷/二.typ", "= 二\n"},
                  {"空白卷/_.md", " \n\t\n"}, {"空白卷/x.md", "x\n"},
                  {"有子卷/里/y.md", "y\n"}, {"空卷/", ""}});
  }

  // Keeps the depth 0 cards in listing order, so the result shows how the top level is ordered,
  // folders included.
  static std::vector<std::string> top_titles(const Project& p) {
    std::vector<std::string> out;
    for (const model::Card& c : p.list_cards())
      if (c.depth == 0) out.push_back(c.title);
    return out;
  }
};

TEST_F(Combine, SelectionInTreeOrder) {
  Project p = open();
  std::string a = id_at(p, "a.md"), b = id_at(p, "b.txt"), c = id_at(p, "c.md");
  // Given out of order and with c twice: the result must hold each card once, in tree order a, b,
  // c.
  Result<std::vector<CombineSource>> got = p.combine_sources({c, a, c, b});
  ASSERT_TRUE(got) << got.error().to_string();
  std::vector<CombineSource> want{{a, "a", "甲\n", std::nullopt, "md"},
                             {b, "b", "乙\n", std::nullopt, "txt"},
                             {c, "c", "丙\n", std::nullopt, "md"}};
  EXPECT_EQ(*got, want);
}

TEST_F(Combine, SelectionRefusals) {
  Project p = open();
  std::string a = id_at(p, "a.md"), c = id_at(p, "c.md"), one = id_at(p, "卷/一.md"), vol = id_at(p, "卷");
  // {a, a} collapses to one card and so fails like {a}. In {a, vol} both nodes are top-level, so
  // only the folder rule can refuse it; 一 lies inside 卷, so {a, one} breaks the same-folder rule.
  struct Case {
    std::vector<std::string> ids;
    const char* want;
  } cases[] = {
      {{a, a}, "组合至少需要 2 张不同的卡"},
      {{a}, "组合至少需要 2 张不同的卡"},
      {{"没有这个", a}, errors::kNoNode},
      {{a, vol}, "选中项含文件夹——组合只针对写作卡（整个文件夹请用「组合子卡为一张卡」）"},
      {{a, one}, "只能组合同一层级（同一文件夹下）的卡"},
  };
  for (const Case& k : cases) {
    Result<std::vector<CombineSource>> got = p.combine_sources(k.ids);
    ASSERT_FALSE(got) << k.want;
    EXPECT_EQ(got.error().message(), k.want);
  }
  // The open handle still records c.md, so its id resolves and the failure comes only when the
  // text is read. The chain then holds two messages: the step that failed and its cause.
  fs::remove(root() / "c.md");
  Result<std::vector<CombineSource>> gone = p.combine_sources({a, c});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "组合前读卡正文失败");
  EXPECT_EQ(gone.error().chain().size(), 2u);
}

TEST_F(Combine, FolderBodyFirstThenCards) {
  Project p = open();
  std::string vol = id_at(p, "卷");
  Result<std::vector<CombineSource>> got = p.folder_combine_sources(vol);
  ASSERT_TRUE(got) << got.error().to_string();
  // The folder's own text leads with an empty title and its spaces untouched; the cards after it
  // name the folder as their parent.
  std::vector<CombineSource> want{{vol, "", "  卷首语\n", std::nullopt, "md"},
                             {id_at(p, "卷/一.md"), "一", "一\n", vol, "md"},
                             {id_at(p, "卷/二.typ"), "二", "= 二\n", vol, "typ"}};
  EXPECT_EQ(*got, want);

  // Blank folder text is no source, which leaves x alone. One source is enough here, while a
  // selection needs two.
  Result<std::vector<CombineSource>> blank = p.folder_combine_sources(id_at(p, "空白卷"));
  ASSERT_TRUE(blank);
  ASSERT_EQ(blank->size(), 1u);
  EXPECT_EQ((*blank)[0].title, "x");

  struct Case {
    std::string id;
    const char* want;
  } cases[] = {
      {"没有这个", errors::kNoNode},
      {id_at(p, "a.md"), "只能组合文件夹（把其下的卡组合成一张）"},
      {id_at(p, "空卷"), "空文件夹里没有可组合的卡"},
      {id_at(p, "有子卷"), "含子文件夹——请先组合子文件夹，再组合本层"},
  };
  for (const Case& k : cases) {
    Result<std::vector<CombineSource>> r = p.folder_combine_sources(k.id);
    ASSERT_FALSE(r) << k.want;
    EXPECT_EQ(r.error().message(), k.want);
  }
  fs::remove(root() / "卷" / "二.typ");
  Result<std::vector<CombineSource>> gone = p.folder_combine_sources(vol);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "组合前读子卡正文失败");
}

TEST_F(Combine, SourcesAreRecordedOnlyWhenWritten) {
  Project p = open();
  std::string a = id_at(p, "a.md");
  // Only the trash entries are passed in; the fingerprint is taken from the card's current text,
  // 甲.
  p.record_combine_origin(a, {"一.md.1", "二.md.2"});
  CombineOrigin want{{"一.md.1", "二.md.2"}, tessomar_common::fingerprint_text("甲\n")};
  EXPECT_EQ(p.tree().nodes.at(a).combined_from, want);
  Project again = open();
  EXPECT_EQ(again.tree().nodes.at(a).combined_from, want);

  // Nothing for no entries or an unknown card.
  std::string c = id_at(p, "c.md");
  p.record_combine_origin(c, {});
  p.record_combine_origin("没有这个", {"x"});
  EXPECT_FALSE(p.tree().nodes.at(c).combined_from);
  EXPECT_FALSE(p.tree().nodes.contains("没有这个"));

  // tree.yaml changed by someone else: the write is refused and the record dropped.
  touch_tree_yaml();
  p.record_combine_origin(c, {"丙.md.1"});
  EXPECT_FALSE(p.tree().nodes.at(c).combined_from);

  // A read-only project keeps it in memory only.
  Project ro = open(true);
  ro.record_combine_origin(c, {"丙.md.1"});
  EXPECT_TRUE(ro.tree().nodes.at(c).combined_from);
  EXPECT_FALSE(open().tree().nodes.at(c).combined_from);
}

TEST_F(Combine, MoveToIndex) {
  Project p = open();
  // New nodes are ordered folders first, then by path.
  EXPECT_EQ(top_titles(p), (std::vector<std::string>{"卷", "有子卷", "空卷", "空白卷", "a", "b", "c"}));
  // Folders-first holds only for new records: a move may put a card above every folder.
  ASSERT_TRUE(p.move_to_index(id_at(p, "c.md"), 0));
  EXPECT_EQ(top_titles(p), (std::vector<std::string>{"c", "卷", "有子卷", "空卷", "空白卷", "a", "b"}));
  // 99 is past the end of seven nodes and means the last place.
  ASSERT_TRUE(p.move_to_index(id_at(p, "卷"), 99));
  EXPECT_EQ(top_titles(p), (std::vector<std::string>{"c", "有子卷", "空卷", "空白卷", "a", "b", "卷"}));
  // A fresh open shows the same order, so the moves were written and not just held in memory.
  EXPECT_EQ(top_titles(open()), top_titles(p));

  Status gone = p.move_to_index("没有这个", 0);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind(), ErrorKind::not_found);

  // Unlike recording the sources, a move in a read-only project is refused outright.
  Project ro = open(true);
  Status refused = ro.move_to_index(id_at(ro, "a.md"), 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::read_only);

  // A write that is refused leaves the order as it was.
  touch_tree_yaml();
  std::vector<std::string> before = top_titles(p);
  EXPECT_FALSE(p.move_to_index(id_at(p, "a.md"), 0));
  EXPECT_EQ(top_titles(p), before);
}

}  // namespace
