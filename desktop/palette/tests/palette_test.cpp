// The command palette offscreen: opening over the jump list's input, its rows for a query, the
// highlight's moves over the rows that can run, the refusals read from the window's state, running
// a command, a card and the search of the typed words.

#include <QLabel>
#include <QScrollArea>

#include "desktop/analysis/analysis.h"
#include "desktop/chat/chat.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/assets.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"

namespace tsm_studio_test {
namespace {

using tessomar_desktop::palette::CmdkRow;
using tessomar_desktop::palette::kStudioCmds;
using tessomar_desktop::palette::StudioCmd;

struct PaletteTest : StudioTest {
  PaletteTest() { open_and_wait(make_book("\xe4\xb9\xa6").string()); }  // 书
  void TestBody() override {}

  // The palette opened afresh.
  void reopen() {
    if (app.frame().state().overlay == palette::kCommandPalette) app.palette().toggle();
    app.palette().toggle();
    pass();
  }
  void type(const std::string& text) {
    app.palette().cmdk_input()->replace_all_as_one_edit(text);
    pass();
  }
  void key(Qt::Key k) {
    QTest::keyClick(app.palette().cmdk_input()->editor_widget(), k);
    pass();
  }
  // The flat index of the command's row; a failure when it is not listed.
  std::uint64_t row_of(StudioCmd cmd) {
    std::uint64_t flat = 0;
    for (const auto& group : app.palette().groups()) {
      for (const CmdkRow& row : group.rows) {
        if (row.kind == CmdkRow::Kind::cmd && kStudioCmds[row.cmd_row].cmd == cmd) return flat;
        ++flat;
      }
    }
    ADD_FAILURE() << "no row for command " << static_cast<int>(cmd);
    return flat;
  }
  std::optional<std::string_view> reason(StudioCmd cmd) {
    return tessomar_desktop::palette::disabled_reason(cmd, app.palette().facts());
  }
  QString text_of(const QString& element) {
    auto* label = find<QLabel>(element);
    return label ? label->text() : QString("<missing>");
  }
};

TEST_F(PaletteTest, OpensOverTheSharedInputAndFilters) {
  ASSERT_TRUE(app.studio().select(id("\xe4\xb9\x99")));  // 乙
  ASSERT_TRUE(app.studio().select(id("\xe7\x94\xb2")));  // 甲
  tsm_desktop_test::state_of(app.palette()).cmdk_query = "old";
  app.palette().toggle();
  pass();
  ASSERT_EQ(app.frame().state().overlay, palette::kCommandPalette);
  EXPECT_TRUE(find("cmd-box")->isVisible());
  EXPECT_EQ(app.palette().state().cmdk_query, "");
  // Recent cards first, never the one in the editor; the highlight on the first row, which runs.
  const auto groups = app.palette().groups();
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups[0].heading_key, "cmdk.group_recent");
  ASSERT_FALSE(groups[0].rows.empty());
  EXPECT_EQ(groups[0].rows[0].text, id("\xe4\xb9\x99"));
  for (const CmdkRow& row : groups[0].rows) EXPECT_NE(row.text, id("\xe7\x94\xb2"));
  EXPECT_EQ(app.palette().state().cmdk_cursor, 0u);
  EXPECT_TRUE(find("cmdk-row-0")->isVisible());

  // A command's companion line finds it but is never drawn; a refused one shows its reason.
  app.frame().set_mode(StudioMode::wall);
  reopen();
  type("tessomar split");
  ASSERT_EQ(app.palette().groups().size(), 2u) << "the split row and the search of the words";
  EXPECT_TRUE(text_of("cmdk-row-0").isEmpty());
  bool reason_shown = false;
  for (QLabel* label : find("cmdk-row-0")->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains("tessomar"));
    // The row is as tall as what it holds, so its texts are seen.
    if (label->isVisibleTo(find("cmdk-row-0"))) {
      EXPECT_GE(find("cmdk-row-0")->height(), label->sizeHint().height());
    }
    reason_shown = reason_shown || label->text().contains(ui::trq("cmdk.need_card_split"));
  }
  EXPECT_TRUE(reason_shown);
  // The highlight starts on the first row that runs: the search, past the refused command.
  EXPECT_EQ(app.palette().state().cmdk_cursor, 1u);

  // Nothing matches: only the search of the words; no group at all for a blank query never.
  type("\xe6\xb2\xa1\xe6\x9c\x89\xe8\xbf\x99\xe4\xb8\xaa");  // 没有这个
  ASSERT_EQ(app.palette().groups().size(), 1u);
  EXPECT_EQ(app.palette().groups()[0].heading_key, "cmdk.group_fallback");
  type("   ");
  EXPECT_NE(app.palette().groups().back().heading_key, "cmdk.group_fallback");

  // The palette's key closes it again.
  app.palette().toggle();
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
}

// On the wall nothing is open, so most commands are refused: in both languages each refused row
// shows its whole reason, its lines broken at the label's width inside the label, the label inside
// its row and the row inside the list; a label too long for what is left ends in "…".
TEST_F(PaletteTest, ARefusedRowShowsItsWholeReason) {
  app.frame().set_mode(StudioMode::wall);
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "en" : "zh");
    app.shell().set_lang(english);
    reopen();
    QWidget* list = find<QScrollArea>("cmd-list")->viewport();
    int reasons = 0;
    const auto groups = app.palette().groups();
    for (std::uint64_t flat = 0;; ++flat) {
      QWidget* row = find(ui::qs("cmdk-row-" + std::to_string(flat)));
      if (row == nullptr || !row->isVisible()) break;
      const CmdkRow* entry = tessomar_desktop::palette::row_at(groups, flat);
      ASSERT_NE(entry, nullptr);
      const auto why = entry->kind == CmdkRow::Kind::cmd ? reason(kStudioCmds[entry->cmd_row].cmd) : std::nullopt;
      for (QLabel* label : row->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(row) || label->property("role").toString() != "jump-side-reason") continue;
        SCOPED_TRACE(label->text().toStdString());
        ++reasons;
        ASSERT_TRUE(why.has_value());
        EXPECT_EQ(label->text().toStdString(), i18n::trf("cmdk.reason_suffix", {{"r", i18n::tr(*why)}}));
        const QRect lines =
            label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
        EXPECT_LE(lines.width(), label->width());
        EXPECT_LE(lines.height(), label->height());
        EXPECT_TRUE(row->rect().contains(label->geometry()));
        const QRect in_list(row->mapTo(list, QPoint(0, 0)), row->size());
        EXPECT_LE(in_list.right(), list->rect().right());
      }
      for (auto* title : row->findChildren<ui::ElidedLabel*>()) {
        if (title->fontMetrics().horizontalAdvance(title->full_text()) > title->width()) {
          EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->full_text().toStdString();
        }
      }
    }
    EXPECT_GE(reasons, 3);
  }
  app.shell().set_lang(false);
}

TEST_F(PaletteTest, KeysSkipRowsThatCannotRunAndEnterRunsOrRefuses) {
  app.frame().set_mode(StudioMode::wall);
  reopen();
  const std::uint64_t first = app.palette().state().cmdk_cursor;
  const auto groups = app.palette().groups();
  const CmdkRow* first_row = tessomar_desktop::palette::row_at(groups, first);
  ASSERT_NE(first_row, nullptr);
  ASSERT_TRUE(tessomar_desktop::palette::row_runs(*first_row, app.palette().facts()));
  // Up on the first runnable row stays; Down moves past rows that cannot run.
  key(Qt::Key_Up);
  EXPECT_EQ(app.palette().state().cmdk_cursor, first);
  key(Qt::Key_Down);
  const std::uint64_t second = app.palette().state().cmdk_cursor;
  EXPECT_GT(second, first);
  for (std::uint64_t between = first + 1; between < second; ++between) {
    const CmdkRow* row = tessomar_desktop::palette::row_at(groups, between);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(tessomar_desktop::palette::row_runs(*row, app.palette().facts())) << between;
  }
  for (int i = 0; i < 40; ++i) key(Qt::Key_Down);
  EXPECT_EQ(app.palette().state().cmdk_cursor, row_of(StudioCmd::keymap)) << "the last row that runs";

  // Enter on a refused command (the highlight put there by hand) says why and keeps the palette.
  tsm_desktop_test::state_of(app.palette()).cmdk_cursor = row_of(StudioCmd::split);
  key(Qt::Key_Return);
  EXPECT_EQ(app.frame().state().overlay, palette::kCommandPalette);
  EXPECT_EQ(app.toast().text.value_or(""), i18n::tr("cmdk.need_card_split"));
  EXPECT_EQ(app.palette().state().cmdk_cursor, row_of(StudioCmd::split));

  // Enter on the shortcut list opens it in the palette's place.
  tsm_desktop_test::state_of(app.palette()).cmdk_cursor = row_of(StudioCmd::keymap);
  key(Qt::Key_Return);
  EXPECT_EQ(app.frame().state().overlay, studio::kShortcuts);
}

TEST(Palette, EveryCommandIconIsBuiltIn) {
  for (const auto& entry : kStudioCmds) {
    if (entry.icon_kind != tessomar_desktop::palette::IconKind::svg) continue;
    auto svg = tessomar_desktop::app_assets().load(entry.icon);
    EXPECT_TRUE(svg && svg.value()) << entry.icon;
  }
}

// Each case in a window of its own.
TEST(Palette, RefusalsFollowTheWindow) {
  struct Case {
    const char* stage;
    std::function<void(PaletteTest&)> set;
    StudioCmd cmd;
    std::optional<std::string_view> want;
  };
  const auto writing = [](PaletteTest& t) {
    ASSERT_TRUE(t.app.studio().select(t.id("\xe7\x94\xb2")));  // 甲
    t.app.frame().set_mode(StudioMode::body);
  };
  const Case cases[] = {
      {"a card in the editor", writing, StudioCmd::split, std::nullopt},
      {"a card left in the editor, the wall shown",
       [&](PaletteTest& t) {
         writing(t);
         t.app.frame().set_mode(StudioMode::wall);
       },
       StudioCmd::status, "cmdk.need_card_status"},
      {"the same for the statistics", [&](PaletteTest& t) {
         writing(t);
         t.app.frame().set_mode(StudioMode::wall);
       },
       StudioCmd::analyze, std::nullopt},
      {"merge on the card in the editor", writing, StudioCmd::merge, "cmdk.need_folder_merge"},
      {"merge on a folder selected on the wall",
       [](PaletteTest& t) {
         t.app.frame().set_mode(StudioMode::wall);
         t.app.studio().select(t.id("\xe5\x8d\xb7\xe4\xb8\x80"));  // 卷一
       },
       StudioCmd::merge, std::nullopt},
      {"focus mode", [&](PaletteTest& t) {
         writing(t);
         t.app.studio().enter_focus();
       },
       StudioCmd::preview, "cmdk.no_preview_in_focus"},
      {"the assistant beside the card being written", writing, StudioCmd::ai, std::nullopt},
      // 甲 is the last card of the tree, 丙 (opened with the book) the first.
      {"the next card from the last one", [](PaletteTest& t) { ASSERT_TRUE(t.app.studio().select(t.id("\xe7\x94\xb2"))); },
       StudioCmd::next_card, "cmdk.no_next_card"},
      {"the previous card of the last one", [](PaletteTest& t) { ASSERT_TRUE(t.app.studio().select(t.id("\xe7\x94\xb2"))); },
       StudioCmd::prev_card, std::nullopt},
      {"the previous card of the first one", [](PaletteTest&) {}, StudioCmd::prev_card, "cmdk.no_prev_card"},
  };
  for (const Case& c : cases) {
    PaletteTest t;
    c.set(t);
    t.pass();
    EXPECT_EQ(t.reason(c.cmd), c.want) << c.stage;
  }
}

TEST_F(PaletteTest, CardsAndTheSearchOfTheWordsRun) {
  reopen();
  type("\xe4\xb9\x99");  // 乙
  ASSERT_EQ(app.palette().groups()[0].heading_key, "cmdk.group_cards");
  QTest::mouseClick(find("cmdk-row-0"), Qt::LeftButton);
  pass();
  EXPECT_EQ(app.save().state().editing_id, id("\xe4\xb9\x99"));
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});

  reopen();
  type("  \xe9\x9b\xa8\xe5\xa4\x9c ");  // 雨夜
  ASSERT_EQ(app.palette().groups().size(), 1u);
  QTest::mouseClick(find("cmdk-row-0"), Qt::LeftButton);
  pass();
  EXPECT_EQ(app.shell().state().screen, Screen::chat);
  EXPECT_EQ(app.chat().chat_input()->text(), "\xe9\x9b\xa8\xe5\xa4\x9c");
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
}

}  // namespace
}  // namespace tsm_studio_test
