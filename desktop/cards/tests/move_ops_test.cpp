// Promote, demote, the outline moves, drops from a drag and sorting one level, with their toasts
// and undo offers.

#include <QMimeData>

#include <memory>

#include "desktop/cards/cards.h"
#include "desktop/cards/drag_node.h"
#include "desktop/cards/tests/card_ops_fixture.h"
#include "desktop/session/session.h"
#include "desktop/tests/state_access.h"

namespace tsm_tree_test {

namespace {

using Outline = std::vector<std::string>;
// Two leading spaces stand for one level of depth, so 乙 and 丙 lie in 卷一 and 丁 in 卷二. A successful
// undo has to bring back exactly this list.
const Outline kStart = {"甲", "卷一", "  乙", "  丙", "卷二", "  丁"};

// One move: what it does, the outline after it, and its toast's text key (empty: no toast at all).
struct Case {
  std::string what;
  // Called from the loop, not while the table is built, so each id() looks its title up in the
  // project as it stands when the case runs.
  std::function<void()> run;
  Outline after;
  std::string toast;
};

}  // namespace

TEST_F(CardOpsTest, OutlineMovesPromoteAndDemote) {
  const Case cases[] = {
      {"up from a first child", [&] { app.cards().outline_move(id("乙"), false); },
       {"甲", "乙", "卷一", "  丙", "卷二", "  丁"}, "toast.moved_up"},
      {"down from a last child", [&] { app.cards().outline_move(id("丙"), true); },
       {"甲", "卷一", "  乙", "丙", "卷二", "  丁"}, "toast.moved_down"},
      {"up at the top", [&] { app.cards().outline_move(id("甲"), false); }, kStart, ""},
      {"down at the bottom", [&] { app.cards().outline_move(id("卷二"), true); }, kStart, ""},
      {"down past a folded folder", [&] { app.cards().outline_move(id("甲"), true); },
       {"卷一", "  乙", "  丙", "甲", "卷二", "  丁"}, "toast.moved_down"},
      {"down into an unfolded folder",
       [&] {
         // The loop folds the tree to its default before each case, and 卷一 is folded there.
         // Without this erase 甲 would step over the whole folder, as in the case above, instead of
         // becoming its first child.
         tsm_desktop_test::state_of(app.cards()).collapsed_ids.erase(id("卷一"));
         app.cards().outline_move(id("甲"), true);
       },
       {"卷一", "  甲", "  乙", "  丙", "卷二", "  丁"}, "toast.moved_down"},
      {"up into an unfolded folder",
       [&] {
         tsm_desktop_test::state_of(app.cards()).collapsed_ids.erase(id("卷一"));
         app.cards().outline_move(id("卷二"), false);
       },
       {"甲", "卷一", "  乙", "  丙", "  卷二", "    丁"}, "toast.moved_up"},
      {"promote a nested card", [&] { app.cards().promote_node(id("乙")); },
       {"甲", "卷一", "  丙", "乙", "卷二", "  丁"}, "toast.promoted"},
      {"promote a top-level card", [&] { app.cards().promote_node(id("甲")); }, kStart, "toast.already_top_level"},
      {"demote the first node", [&] { app.cards().demote_node(id("甲")); }, kStart, "toast.no_folder_above"},
      {"demote under a card", [&] { app.cards().demote_node(id("丙")); }, kStart, "toast.no_folder_above"},
      {"demote under a folded folder", [&] { app.cards().demote_node(id("卷二")); },
       {"甲", "卷一", "  乙", "  丙", "  卷二", "    丁"}, "toast.demoted"},
  };
  // All cases share one project and run in order. A case that moves something is undone before the
  // next one starts, so every expected outline is written against kStart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the toast of the previous case; otherwise a case that expects none would find the
    // "toast.move_undone" left by the undo before it.
    app.dismiss_toast();
    tsm_desktop_test::state_of(app.cards()).collapsed_ids = data::default_collapsed(app.session().state().list);
    c.run();
    EXPECT_EQ(outline(), c.after);
    if (c.toast.empty()) {
      EXPECT_FALSE(app.toast().text);
      continue;
    }
    EXPECT_TRUE(toast_is(c.toast)) << toast();
    // Whether a move happened is read from the expected outline. A refused promote or demote still
    // shows a toast, but for 2 seconds and without an undo; a real move gets 5 seconds and the
    // offer.
    const bool moved = c.after != kStart;
    EXPECT_EQ(undo_offered(), moved);
    EXPECT_EQ(toast_seconds, moved ? 5 : 2);
    if (!moved) continue;
    // The undo puts the node back where it stood.
    app.do_undo();
    EXPECT_EQ(outline(), kStart);
    EXPECT_TRUE(toast_is("toast.move_undone")) << toast();
  }
  // A demote unfolds the folder it went into.
  tsm_desktop_test::state_of(app.cards()).collapsed_ids = data::default_collapsed(app.session().state().list);
  app.cards().demote_node(id("卷二"));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).collapsed_ids.count(id("卷一")), 0U);
}

TEST_F(CardOpsTest, DropsOnRowsAndTheProjectRow) {
  // Puts 子 last in 卷一 so that the table has a descendant to drop its own ancestor on. It is added
  // through the project directly, so the session must reload before id() and outline() can see it.
  ASSERT_TRUE(app.session().project()->add_card(id("卷一"), "子", "", true));
  app.session().reload();
  const Outline start = {"甲", "卷一", "  乙", "  丙", "  子", "卷二", "  丁"};
  ASSERT_EQ(outline(), start);
  const Case cases[] = {
      {"onto a folder", [&] { app.cards().drop_on_tree_row(id("甲"), id("卷二"), true); },
       {"卷一", "  乙", "  丙", "  子", "卷二", "  丁", "  甲"}, "toast.moved_into_folder"},
      {"before a card", [&] { app.cards().drop_on_tree_row(id("丁"), id("乙"), false); },
       {"甲", "卷一", "  丁", "  乙", "  丙", "  子", "卷二"}, "toast.reordered"},
      {"after a card, where the pointer said",
       [&] {
         // The drop itself carries no before or after. With no target set, the case above lands
         // before the row; here the stored target says after, so 甲 ends up between 丙 and 子.
         app.cards().set_drop_target(id("丙"), DropSpot::after);
         app.cards().drop_on_tree_row(id("甲"), id("丙"), false);
       },
       {"卷一", "  乙", "  丙", "  甲", "  子", "卷二", "  丁"}, "toast.reordered"},
      {"onto itself", [&] { app.cards().drop_on_tree_row(id("卷二"), id("卷二"), true); }, start, ""},
      {"into its own descendant", [&] { app.cards().drop_on_tree_row(id("卷一"), id("子"), true); }, start,
       "toast.move_failed_reconciled"},
      {"on the project row", [&] { app.cards().drop_to_root(id("乙")); },
       {"甲", "卷一", "  丙", "  子", "卷二", "  丁", "乙"}, "toast.moved_to_root"},
      {"on the project row from the top level", [&] { app.cards().drop_to_root(id("甲")); }, start, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.dismiss_toast();
    c.run();
    // Holds for every case, including the drop onto itself and the refused one: no drop may leave
    // its target set, or the next drop could take its position from it.
    EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).drop_target);
    EXPECT_EQ(outline(), c.after);
    if (c.toast.empty()) {
      EXPECT_FALSE(app.toast().text);
      continue;
    }
    EXPECT_TRUE(toast_is(c.toast)) << toast();
    // Among the cases with a toast, only the drop into its own descendant leaves the outline
    // unchanged, so that is the one whose toast must be an error.
    EXPECT_EQ(app.toast().is_error, c.after == start);
    if (c.after == start) continue;
    app.do_undo();
    EXPECT_EQ(outline(), start);
  }
}

TEST_F(CardOpsTest, AMoveThatLandedWithoutItsRecordKeepsTheUndo) {
  touch_tree_yaml();
  app.cards().drop_into_folder(id("甲"), id("卷二"));
  EXPECT_TRUE(toast_is("toast.move_partial_reconciled")) << toast();
  // The file did reach 卷二 on disk, as the last check shows, so this counts as a move with a notice
  // and not as a failure, and the author can still take it back.
  EXPECT_FALSE(app.toast().is_error);
  EXPECT_TRUE(undo_offered());
  EXPECT_TRUE(fs::exists(root / "卷二" / "甲.md"));
}

TEST_F(CardOpsTest, SortingALevelOffersTheFormerOrderBack) {
  app.cards().sort_children_of(std::nullopt, false, true);
  // Only the top level is turned round: 甲, 卷一, 卷二 becomes 卷二, 卷一, 甲. The folders carry their
  // children along, and 乙 still comes before 丙.
  EXPECT_EQ(outline(), (Outline{"卷二", "  丁", "卷一", "  乙", "  丙", "甲"}));
  EXPECT_TRUE(toast_is("toast.level_reordered")) << toast();
  EXPECT_EQ(toast_seconds, 5);
  ASSERT_TRUE(undo_offered());
  app.do_undo();
  EXPECT_EQ(outline(), kStart);
  EXPECT_TRUE(toast_is("toast.order_undone")) << toast();

  // Already in that order: said so, nothing to undo.
  app.cards().sort_children_of(std::nullopt, false, true);
  // The call before this one sorts the level again after the undo; this one finds nothing to
  // change, so its toast must replace the earlier one and withdraw the undo.
  app.cards().sort_children_of(std::nullopt, false, true);
  EXPECT_TRUE(toast_is("toast.order_already")) << toast();
  EXPECT_FALSE(undo_offered());
  EXPECT_EQ(toast_seconds, 2);
  EXPECT_EQ(outline(), (Outline{"卷二", "  丁", "卷一", "  乙", "  丙", "甲"}));
}

TEST(DropSpot, FollowsThePointerOverTheRow) {
  struct Case {
    double y, height;
    bool folder;
    DropSpot spot;
  };
  // On a row 28 high, a card splits at the middle: 13.9 is before, 14 is after. A folder keeps the
  // band from 7 to 21, both ends included, for dropping into it. A pointer below the row (40)
  // still counts as after, and a height of zero or less gives before instead of dividing the row.
  const Case cases[] = {
      {0, 28, false, DropSpot::before},  {13.9, 28, false, DropSpot::before}, {14, 28, false, DropSpot::after},
      {6, 28, true, DropSpot::before},   {7, 28, true, DropSpot::into},       {21, 28, true, DropSpot::into},
      {22, 28, true, DropSpot::after},   {40, 28, true, DropSpot::after},     {5, 0, true, DropSpot::before},
      {5, -1, false, DropSpot::before},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drop_spot_at(c.y, c.height, c.folder), c.spot) << c.y << "/" << c.height << " folder " << c.folder;
  }
  const DragNode node{"n-1"};
  // The payload comes back as a raw pointer and no drag takes it over here, so the test owns it
  // and frees it.
  std::unique_ptr<QMimeData> data(drag_payload(node));
  ASSERT_TRUE(dragged_node(data.get()));
  EXPECT_EQ(dragged_node(data.get())->id, "n-1");
  QMimeData text;
  // The text equals the id used above, so a drag must be recognised by something other than its
  // text.
  text.setText("n-1");
  EXPECT_FALSE(dragged_node(&text)) << "a plain text drag is no card";
}

}  // namespace tsm_tree_test
