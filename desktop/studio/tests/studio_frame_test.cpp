#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/cards/overlays.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"

#include "desktop/cards/cards.h"
#include "desktop/cards/node_action.h"
#include "desktop/export/exports.h"
#include "desktop/export/overlays.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/library/library.h"
#include "desktop/library/overlays.h"
#include "desktop/main/escape.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/rooms/rooms.h"
#include "desktop/rooms/rooms_menus.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/overlays.h"
#include "desktop/wall/wall.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "workspace/location.h"
#include "workspace/templates.h"

namespace tsm_studio_test {
namespace {

int width_of(StudioTest& t, const char* id) { return t.find(id)->width(); }

// The card tree's rows on screen.
std::vector<QWidget*> shown_rows(StudioTest& t) {
  std::vector<QWidget*> rows;
  for (QWidget* row : t.find<QAbstractScrollArea>("file-tree")->viewport()->findChildren<QWidget*>(
           QString(), Qt::FindDirectChildrenOnly)) {
    if (row->isVisible()) rows.push_back(row);
  }
  return rows;
}

void send_mouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held) {
  const QPointF at(x, 5);
  QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

TEST_F(StudioTest, WithoutAProjectTheStudioOffersTheProjectsPage) {
  app.shell().navigate(Screen::studio);
  pass();
  EXPECT_FALSE(find("studio-frame")->isVisible());
  // Each text of the message wraps only past a readable width, and is tall enough for its lines.
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    pass();
    for (QLabel* text : find("studio-message")->findChildren<QLabel*>()) {
      if (!text->isVisible() || !text->wordWrap()) continue;
      EXPECT_GE(text->width(), std::min(400, text->fontMetrics().horizontalAdvance(text->text())))
          << text->text().toStdString();
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    }
  }
  auto* go = find("studio-go-projects");
  ASSERT_TRUE(go->isVisible());
  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_EQ(app.shell().state().screen, Screen::projects);
}

// The content lies bare on the root: beside the writing column the author sees the theme's page
// colour, in every theme, and not the window's own colour beneath the root.
TEST_F(StudioTest, BesideTheWritingColumnLiesThePageColourOfEachTheme) {
  open_and_wait(make_book("书").string());
  tsm_desktop_test::state_of(app.frame()).mode = StudioMode::body;
  for (ThemeKind kind : {ThemeKind::paper, ThemeKind::night, ThemeKind::sepia, ThemeKind::slate}) {
    app.shell().set_theme(kind);
    pass();
    QWidget* content = find("studio-content");
    const QPoint beside = content->mapTo(&window, QPoint(content->width() - 4, content->height() / 2));
    EXPECT_EQ(window.grab().toImage().pixelColor(beside).name(), ui::qcolor(theme::pal(kind).bg).name())
        << theme::stored_name(kind);
  }
}

TEST_F(StudioTest, WidthsFollowTheWindowTheSidebarAndFocusMode) {
  open_and_wait(make_book("书").string());
  EXPECT_EQ(width_of(*this, "sidebar"), 248);
  EXPECT_EQ(width_of(*this, "studio-main"), 916);
  // 1240 − 248 = 992 ≥ 700: the mode switch sits in the middle group.
  const auto seg_x = [&] { return find("mode-seg")->mapTo(find("studio-toolbar"), QPoint(0, 0)).x(); };
  EXPECT_GT(seg_x(), 300);

  app.shell().set_sidebar_width(320);
  window.resize(1000, 820);
  pass();
  EXPECT_EQ(width_of(*this, "sidebar"), 320);
  EXPECT_EQ(width_of(*this, "studio-main"), 1000 - 76 - 320);
  // 1000 − 320 = 680: compact, the mode switch follows the history buttons.
  EXPECT_LT(seg_x(), 120);

  app.shell().toggle_sidebar_collapsed();
  pass();
  EXPECT_FALSE(find("sidebar")->isVisible());
  EXPECT_TRUE(find("sidebar-expand")->isVisible());
  EXPECT_EQ(width_of(*this, "studio-main"), 1000 - 76);
  EXPECT_GT(seg_x(), 300);

  // Panels: the analysis panel floats at this width, a reference card takes 260 beside the content.
  app.shell().toggle_sidebar_collapsed();
  app.shell().reset_sidebar_width();
  window.resize(1240, 820);
  tsm_desktop_test::state_of(app.analysis()).open = true;
  pass();
  EXPECT_EQ(width_of(*this, "studio-main"), 916);
  tsm_desktop_test::state_of(app.analysis()).open = false;
  tsm_desktop_test::state_of(app.studio()).ref_card_id = id("甲");
  pass();
  EXPECT_EQ(width_of(*this, "studio-main"), 916 - 260);
  tsm_desktop_test::state_of(app.studio()).ref_card_id.reset();

  tsm_desktop_test::state_of(app.frame()).mode_before_focus = StudioMode::wall;
  tsm_desktop_test::state_of(app.frame()).focus_mode = true;
  pass();
  EXPECT_FALSE(find("studio-toolbar")->isVisible());
  EXPECT_FALSE(find("sidebar")->isVisible());
  EXPECT_EQ(width_of(*this, "studio-main"), 1240);
  auto* hint = find("focus-exit-hint");
  ASSERT_TRUE(hint->isVisible());
  QTest::mouseClick(hint, Qt::LeftButton);
  EXPECT_FALSE(app.frame().state().focus_mode);
  EXPECT_EQ(app.frame().state().mode, StudioMode::wall);
}

// In the smallest window, in either language, in the look the window starts with, the mode
// switch shows its whole labels inside the toolbar, and so does the export button; the command
// palette ends inside the low window.
TEST_F(StudioTest, TheSmallestWindowShowsTheModeSwitchAndExportWhole) {
  open_and_wait(make_book("\u4e66").string());
  app.shell().set_theme(ThemeKind::paper);
  app.studio().select(id("\u7532"));
  app.frame().set_mode(StudioMode::body);
  window.resize(720, 480);
  for (const bool en : {false, true}) {
    app.shell().set_lang(en);
    pass();
    QWidget* bar = find("studio-toolbar");
    for (const QString& element : {QString("seg0"), QString("seg1"), QString("seg2"), "act-" + ui::trq("toolbar.export")}) {
      auto* control = find<QLabel>(element);
      ASSERT_NE(control, nullptr) << element.toStdString();
      SCOPED_TRACE(control->text().toStdString() + (en ? " en" : " zh"));
      EXPECT_TRUE(control->isVisible());
      EXPECT_GE(control->width(), control->sizeHint().width());
      EXPECT_TRUE(bar->rect().contains(QRect(control->mapTo(bar, QPoint(0, 0)), control->size())));
    }
  }
  // The command palette's box ends inside the low window; its list scrolls within it.
  app.keys().run(tessomar::Action::OpenCmd);
  pass();
  QWidget* box = find("cmd-box");
  ASSERT_TRUE(box != nullptr && box->isVisible());
  EXPECT_LE(box->mapTo(&window, QPoint(0, box->height())).y(), window.height());
  app.frame().close_overlay();
}

// At each window size, in either language, in the look the window starts with, each control of
// the toolbar is in its row, whole and inside it, or listed by the row's "⋯" button, and either way
// does what it does; the mode switch stays whole, and the "⋯" button shows only while it lists
// something: always in the smallest window, never in the full-size one.
TEST_F(StudioTest, EveryToolbarControlIsInTheRowOrUnderItsMoreButton) {
  open_and_wait(make_book("\u4e66").string());
  app.shell().set_theme(ThemeKind::paper);
  struct Size {
    int width;
    int height;
    std::optional<bool> all_in_row;
  };
  const Size sizes[] = {{720, 480, false}, {900, 600, std::nullopt}, {1240, 820, true}};
  const auto editing = [&] { return app.save().state().editing_id.value_or(std::string()); };
  const auto overlay_is = [&](OverlayId overlay) { return [&, overlay] { return app.frame().state().overlay == overlay; }; };
  const auto close_overlay = [&] { app.frame().close_overlay(); };
  for (const Size& size : sizes) {
    for (const bool en : {false, true}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << (en ? " en" : " zh"));
      app.shell().set_lang(en);
      window.resize(size.width, size.height);
      // Back leads to the first card, forward then to the second.
      ASSERT_TRUE(app.studio().select(id("\u7532")));
      ASSERT_TRUE(app.studio().select(id("\u4e59")));
      app.frame().set_mode(StudioMode::body);
      pass();
      QWidget* bar = find("studio-toolbar");
      const auto whole_in_bar = [&](QWidget* w) {
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
        EXPECT_TRUE(bar->rect().contains(QRect(w->mapTo(bar, QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
      };
      for (const char* segment : {"seg0", "seg1", "seg2"}) whole_in_bar(find(segment));
      const struct {
        QString element;
        QString row;
        std::function<bool()> ran;
        std::function<void()> undo;
      } controls[] = {
          {"nav-back", ui::trq("toolbar.nav_back_tip"), [&] { return editing() == id("\u7532"); }, [] {}},
          {"nav-forward", ui::trq("toolbar.nav_forward_tip"), [&] { return editing() == id("\u4e59"); }, [] {}},
          {"keymap-open", ui::trq("keymap.title"), overlay_is(studio::kShortcuts), close_overlay},
          {"share-btn", ui::trq("share.action"), [&] { return app.rooms().state().share_target.has_value(); },
           [&] { app.rooms().close_share(); }},
          {"act-" + ui::trq("toolbar.export"), ui::trq("export.do"), overlay_is(exports::kExportDialog), close_overlay},
      };
      bool any_listed = false;
      for (const auto& control : controls) {
        SCOPED_TRACE(control.element.toStdString());
        QWidget* w = find(control.element);
        ASSERT_NE(w, nullptr);
        if (w->isVisible()) {
          whole_in_bar(w);
          QTest::mouseClick(w, Qt::LeftButton);
        } else {
          any_listed = true;
          QWidget* more = find("toolbar-more");
          ASSERT_TRUE(more->isVisible());
          whole_in_bar(more);
          QTest::mouseClick(more, Qt::LeftButton);
          pass();
          const auto* menu = app.shell().menus().get<ToolbarMenu>();
          ASSERT_NE(menu, nullptr);
          ASSERT_TRUE(visible("toolbar-more-menu"));
          const std::vector<MenuRow> rows = toolbar_menu_rows(*menu, app);
          const auto row = std::find_if(rows.begin(), rows.end(), [&](const MenuRow& r) { return r.label == control.row; });
          ASSERT_NE(row, rows.end());
          find<PopupMenu>("toolbar-more-layer")->pick(static_cast<std::size_t>(row - rows.begin()));
        }
        pass();
        EXPECT_FALSE(app.shell().menus().open.has_value());
        EXPECT_TRUE(control.ran());
        control.undo();
        pass();
      }
      if (size.all_in_row) {
        EXPECT_EQ(any_listed, !*size.all_in_row);
      }
      EXPECT_EQ(find("toolbar-more")->isVisible(), any_listed);
    }
  }
}

// A live resize, as a window manager makes it: the window takes its new size first and draws once
// after it, as it asks, then the event loop runs on with no drawing of its own. The row refits all the
// same: down to the smallest window the mode switch stays whole and "⋯" lists what has no room;
// back to full size every control is in the row again.
TEST_F(StudioTest, TheToolbarRefitsAfterALiveResizeDrawnOnce) {
  open_and_wait(make_book("\u4e66").string());
  app.frame().set_mode(StudioMode::body);
  // The widest sidebar leaves the small window's row too narrow for every control, whatever the
  // fonts at hand.
  app.shell().set_sidebar_width(10000);
  pass();
  for (const bool en : {false, true}) {
    app.shell().set_lang(en);
    pass();
    for (const QSize size : {QSize(720, 480), QSize(1240, 820), QSize(720, 480)}) {
      SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << (en ? " en" : " zh"));
      // The window draws what its resize asked for; nothing else draws it.
      window.resize(size);
      QApplication::processEvents();
      QApplication::processEvents();
      QWidget* bar = find("studio-toolbar");
      bool listed = false;
      for (const QString& id : {QString("seg0"), QString("seg1"), QString("seg2"), QString("keymap-open"), QString("share-btn"),
                                "act-" + ui::trq("toolbar.export")}) {
        QWidget* w = find(id);
        ASSERT_NE(w, nullptr) << id.toStdString();
        if (!w->isVisible()) {
          listed = true;
          continue;
        }
        EXPECT_GE(w->width(), w->sizeHint().width()) << id.toStdString();
        EXPECT_TRUE(bar->rect().contains(QRect(w->mapTo(bar, QPoint(0, 0)), w->size()))) << id.toStdString();
      }
      EXPECT_EQ(find("toolbar-more")->isVisible(), listed);
      if (size.width() == 1240) {
        EXPECT_FALSE(listed);
      }
    }
  }
}

// In the smallest window, in either language, the content header of the wall and the card editor
// keeps every control whole: a row that does not fit puts its controls on a line under the title
// instead of squashing them, inside the header, none over another or over the title; the crumb
// is cut with an ellipsis rather than through a letter.
TEST_F(StudioTest, TheSmallestWindowWrapsTheHeaderRowAndKeepsItsControlsWhole) {
  open_and_wait(make_book("\u4e66").string());
  struct Case {
    const char* what;
    StudioMode mode;
    const char* node;  // the wall's folder or the card open in the editor; none for the top level
    const char* header;
    std::vector<QString> parts;  // the title first, then the controls; "new-card"/"new-folder" by label
  };
  const Case cases[] = {
      {"a folder's wall", StudioMode::wall, "\u5377\u4e00", "studio-header",
       {"wall-title", "wall-header-count", "wall-merge", "new-card", "new-folder"}},
      {"the top level's wall", StudioMode::wall, nullptr, "studio-header", {"wall-header-count", "new-card", "new-folder"}},
      {"a card in the editor", StudioMode::body, "\u4e59", "body-header",
       {"body-title", "aid-focus", "body-preview-toggle", "aid-analysis", "aid-ai", "aid-history"}},
  };
  window.resize(720, 480);
  for (const bool en : {false, true}) {
    app.shell().set_lang(en);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (en ? " en" : " zh"));
      if (c.mode == StudioMode::body) {
        ASSERT_TRUE(app.studio().select(id(c.node)));
      } else {
        tsm_desktop_test::state_of(app.cards()).selected_id = c.node ? std::optional(id(c.node)) : std::nullopt;
      }
      app.frame().set_mode(c.mode);
      pass();
      pass();
      QWidget* header = find(c.header);
      ASSERT_TRUE(header->isVisible());
      std::vector<QRect> placed;
      for (const QString& part : c.parts) {
        const QString element = part == "new-card"     ? "wall-new-" + ui::trq("wall.new_card_btn")
                                : part == "new-folder" ? "wall-new-" + ui::trq("wall.new_folder_btn")
                                                       : part;
        QWidget* w = find(element);
        ASSERT_NE(w, nullptr) << element.toStdString();
        SCOPED_TRACE(element.toStdString());
        ASSERT_TRUE(w->isVisible());
        EXPECT_GE(w->width(), w->sizeHint().width());
        if (auto* text = qobject_cast<QLabel*>(w); text != nullptr && text->pixmap().isNull()) {
          EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->contentsRect().width());
        }
        const QRect rect(w->mapTo(header, QPoint(0, 0)), w->size());
        EXPECT_TRUE(header->rect().contains(rect));
        for (const QRect& other : placed) EXPECT_FALSE(other.intersects(rect));
        placed.push_back(rect);
      }
    }
  }
  // The stitch view's crumb, longer than its narrow header, ends in an ellipsis.
  app.frame().set_mode(StudioMode::stitch);
  pass();
  auto* crumb = find<QLabel>("studio-crumb");
  ASSERT_TRUE(crumb->isVisible());
  EXPECT_TRUE(crumb->text().endsWith(QChar(0x2026))) << crumb->text().toStdString();
  EXPECT_LE(crumb->fontMetrics().horizontalAdvance(crumb->text()), crumb->contentsRect().width());
}

// The controls of a header as the author sees them: its labels, buttons and text inputs that
// show, each taken whole (a text input's parts are the input).
void controls_of(QWidget* region, std::vector<QWidget*>& into) {
  for (QWidget* child : region->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible() || child->width() <= 0 || child->height() <= 0) continue;
    if (qobject_cast<QLabel*>(child) != nullptr || qobject_cast<QAbstractButton*>(child) != nullptr ||
        qobject_cast<TextInput*>(child) != nullptr || qobject_cast<QLineEdit*>(child) != nullptr) {
      into.push_back(child);
    } else {
      controls_of(child, into);
    }
  }
}

// What a control shows fits it: a label's text (the plain text of a marked-up one) within its
// room, whole or shortened with "…" from its full text; a button or an input no narrower than it
// asks.
std::string text_fault(QWidget* control) {
  if (auto* text = qobject_cast<QLabel*>(control)) {
    if (!text->pixmap().isNull() || text->text().isEmpty() || text->wordWrap()) return {};
    QString shown = text->text();
    if (text->textFormat() == Qt::RichText || (text->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
      QTextDocument doc;
      doc.setHtml(shown);
      shown = doc.toPlainText();
    }
    if (text->fontMetrics().horizontalAdvance(shown) > text->contentsRect().width()) return "cut: " + shown.toStdString();
    if (auto* elided = qobject_cast<ui::ElidedLabel*>(text); elided != nullptr && shown != elided->full_text() &&
                                                             !shown.endsWith(QChar(0x2026))) {
      return "shortened without an ellipsis: " + shown.toStdString();
    }
    return {};
  }
  if (control->width() < control->minimumSizeHint().width()) return "narrower than it needs";
  return {};
}

// At every window size, with each right-hand panel open or none, the sidebar at its least, usual
// and widest width or collapsed, in either language, on the wall and with a card in the editor: the
// sidebar's header rows, the toolbar and the content header lie inside the window and beside one
// another (the sidebar or the panel gives way, never the column drawing over the sidebar), no
// control over another, each whole or shortened with "…", and no panel over the toolbar.
TEST_F(StudioTest, EveryHeaderIsWholeAtEveryWidthWithEveryPanelAndSidebar) {
  open_and_wait(make_book("\u4e66").string());
  struct Panel {
    const char* name;
    std::function<void()> open;
    std::function<void()> close;
  };
  const Panel panels[] = {
      {"no panel", [] {}, [] {}},
      {"assistant", [&] { app.ai().open_panel(); }, [&] { app.ai().close_panel(); }},
      {"statistics", [&] { app.analysis().toggle(); }, [&] { app.analysis().toggle(); }},
      {"reference card", [&] { app.studio().open_ref_card(id("\u4e01")); }, [&] { app.studio().close_ref_card(); }},
  };
  const std::optional<float> sidebars[] = {200.0f, 248.0f, 480.0f, std::nullopt};
  for (const QSize size : {QSize(720, 480), QSize(900, 600), QSize(1240, 820)}) {
    window.resize(size);
    for (const bool en : {false, true}) {
      app.shell().set_lang(en);
      for (const std::optional<float> sidebar : sidebars) {
        if (app.shell().look().sidebar_collapsed != !sidebar) app.shell().toggle_sidebar_collapsed();
        if (sidebar) app.shell().set_sidebar_width(*sidebar);
        for (const StudioMode mode : {StudioMode::body, StudioMode::wall}) {
          for (const Panel& panel : panels) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << (en ? " en " : " zh ") << "sidebar "
                                            << (sidebar ? std::to_string(static_cast<int>(*sidebar)) : "collapsed") << " "
                                            << (mode == StudioMode::body ? "editor " : "wall ") << panel.name);
            ASSERT_TRUE(app.studio().select(id("\u4e59")));
            app.frame().set_mode(mode);
            panel.open();
            pass();
            pass();
            QWidget* side = find("sidebar");
            QWidget* toolbar = find("studio-toolbar");
            QWidget* header = find(mode == StudioMode::body ? "body-header" : "studio-header");
            ASSERT_TRUE(toolbar->isVisible() && header->isVisible());
            ASSERT_EQ(side->isVisible(), sidebar.has_value());
            std::vector<QWidget*> regions = {toolbar, header};
            if (sidebar) {
              regions.push_back(find("sidebar-new")->parentWidget());
              regions.push_back(app.cards().tree_search_input()->parentWidget());
              regions.push_back(find("sidebar-tools"));
            }
            // A panel, docked or floating, leaves the toolbar whole and at hand.
            const QRect bar(toolbar->mapTo(&window, QPoint(0, 0)), toolbar->size());
            for (const char* id : {"studio-right-panel", "analysis-panel"}) {
              QWidget* shown_panel = find(id);
              if (shown_panel == nullptr || !shown_panel->isVisible()) continue;
              EXPECT_FALSE(QRect(shown_panel->mapTo(&window, QPoint(0, 0)), shown_panel->size()).intersects(bar)) << id;
            }
            const QRect inside = window.rect();
            std::vector<std::pair<QWidget*, QRect>> placed;
            for (QWidget* region : regions) {
              const QRect area(region->mapTo(&window, QPoint(0, 0)), region->size());
              EXPECT_TRUE(inside.contains(area)) << region->objectName().toStdString();
              // The main column keeps to the right of the sidebar.
              if (sidebar && (region == toolbar || region == header)) {
                EXPECT_GE(area.left(), side->mapTo(&window, QPoint(side->width(), 0)).x()) << region->objectName().toStdString();
              }
              std::vector<QWidget*> controls;
              controls_of(region, controls);
              for (QWidget* control : controls) {
                const std::string name = control->objectName().toStdString();
                const QRect rect(control->mapTo(&window, QPoint(0, 0)), control->size());
                EXPECT_TRUE(area.contains(rect)) << name << " leaves " << region->objectName().toStdString();
                const std::string fault = text_fault(control);
                EXPECT_TRUE(fault.empty()) << name << " " << fault;
                for (const auto& [other, at] : placed) {
                  EXPECT_FALSE(at.intersects(rect)) << name << " over " << other->objectName().toStdString();
                }
                placed.emplace_back(control, rect);
              }
            }
            panel.close();
          }
        }
      }
    }
  }
  if (app.shell().look().sidebar_collapsed) app.shell().toggle_sidebar_collapsed();
}

TEST_F(StudioTest, AnUnusableStructureFileIsNamedAboveTheContent) {
  const fs::path root = make_book("书");
  open_and_wait(root.string());
  EXPECT_FALSE(find("tree-unusable-notice")->isVisible());
  tsm_test::write_file(root / ".tessomar" / "tree.yaml", "nodes: [unclosed\n");
  open_and_wait(root.string());
  ASSERT_TRUE(app.session().project()->tree_unusable());
  auto* notice = find<QLabel>("tree-unusable-notice");
  ASSERT_TRUE(notice->isVisible());
  EXPECT_TRUE(notice->text().contains(ui::qs(i18n::error_text(*app.session().project()->tree_unusable()))));
  // In English the reason is worded by its kind, with no Chinese of the library's.
  i18n::EN.store(true);
  app.notify();
  pass();
  for (QChar c : notice->text()) EXPECT_FALSE(c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) << notice->text().toStdString();
  i18n::EN.store(false);
}

// Files whose names are not UTF-8 (from an archive made on another system) are in no tree: the
// author is told which were left out, and why.
TEST_F(StudioTest, FilesLeftOutForTheirNamesAreNamedAboveTheContent) {
  const fs::path root = make_book("书");
  tsm_test::write_file(root / "\xD0\xF2.md", "序\n");
  tsm_test::write_file(root / "\xB5\xDA\xD2\xBB\xD5\xC2" / "c.md", "第一章\n");
  open_and_wait(root.string());
  EXPECT_EQ(app.session().project()->unnamed().size(), 2u);
  for (const Card& c : app.session().state().list) EXPECT_EQ(c.title.find("\uFFFD"), std::string::npos) << c.title;
  auto* notice = find<QLabel>("tree-unusable-notice");
  ASSERT_TRUE(notice->isVisible());
  const std::string names = "\uFFFD\uFFFD.md · \uFFFD\uFFFD\u04BB\uFFFD\uFFFD";
  EXPECT_EQ(notice->text(), ui::qs(i18n::trf("studio.unnamed_left_out", {{"n", "2"}, {"names", names}})));
}

// A folder of the project that is a link (to outside it) is not walked: the author is told it was
// left out rather than seeing it vanish, and a rescan brings the notice up to date.
TEST_F(StudioTest, AFolderThatIsALinkIsNamedAboveTheContent) {
  const fs::path root = make_book("书");
  tsm_test::write_file(env.tmp / "elsewhere" / "c.md", "别处\n");
  fs::create_symlink(env.tmp / "elsewhere", root / "卷外");
  open_and_wait(root.string());
  EXPECT_EQ(app.session().project()->linked_folders(), std::vector<std::string>{"卷外"});
  auto* notice = find<QLabel>("tree-unusable-notice");
  ASSERT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), ui::qs(i18n::trf("studio.links_left_out", {{"n", "1"}, {"names", "卷外"}})));
  fs::remove(root / "卷外");
  ASSERT_TRUE(app.session().project()->reload_local({"卷外"}));
  app.notify();
  pass();
  EXPECT_FALSE(notice->isVisible());
}

// Qt lays out the hidden parts of a window it is asked to draw with their updates off, and the card
// tree makes its rows as it is sized: a picture taken while the studio was hidden left those rows
// unable to draw, so the pictures after it showed the studio's tree empty.
TEST_F(StudioTest, APictureTakenWhileTheTreeIsHiddenLeavesItsRowsDrawing) {
  // Taken while the open is under way, before the tree has made any row.
  app.session().open_project_async(make_book("书").string(), AfterOpen::studio());
  pass();
  ASSERT_FALSE(find("file-tree")->isVisible());
  (void)tsm_desktop_test::picture_of(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project(); }, 20000));
  pass();
  const std::vector<QWidget*> rows = shown_rows(*this);
  EXPECT_FALSE(rows.empty());
  for (QWidget* row : rows) EXPECT_TRUE(row->updatesEnabled()) << row->objectName().toStdString();
}

// The sidebar's right border is its own last column of pixels; the tree's rows, which fill their
// backgrounds, covered it and broke the line beside every row.
TEST_F(StudioTest, TheSidebarsBorderRunsOnBesideTheTreeRows) {
  // The border is a rule of the application sheet, which the window installs for its theme at start.
  theme::inject(app.shell().look().theme, *qApp);
  open_and_wait(make_book("书").string());
  const Palette pal = theme::pal(app.shell().look().theme);
  const QImage picture = tsm_desktop_test::picture_of(window).toImage();
  QWidget* sidebar = find("sidebar");
  const int border = sidebar->mapTo(&window, QPoint(sidebar->width() - 1, 0)).x();
  const std::string line = ui::qcolor(over(pal.line, pal.surface)).name().toStdString();
  const std::vector<QWidget*> rows = shown_rows(*this);
  EXPECT_FALSE(rows.empty());
  for (QWidget* row : rows) {
    const int y = row->mapTo(&window, QPoint(0, row->height() / 2)).y();
    EXPECT_EQ(picture.pixelColor(border, y).name().toStdString(), line) << row->objectName().toStdString();
  }
}

TEST_F(StudioTest, SidebarHandleDragsWithinBoundsAndDoubleClickResets) {
  open_and_wait(make_book("书").string());
  QWidget* handle = find("sidebar-resize-handle");
  ASSERT_TRUE(handle->isVisible());
  // The edge keeps the distance to the pointer it had when the drag began.
  send_mouse(handle, QEvent::MouseButtonPress, 3, Qt::LeftButton, Qt::LeftButton);
  send_mouse(handle, QEvent::MouseMove, 3, Qt::NoButton, Qt::LeftButton);
  send_mouse(handle, QEvent::MouseMove, 43, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(app.shell().look().sidebar_width, 288);
  send_mouse(handle, QEvent::MouseMove, 2000, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(app.shell().look().sidebar_width, 480);
  send_mouse(handle, QEvent::MouseMove, -2000, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(app.shell().look().sidebar_width, 200);
  send_mouse(handle, QEvent::MouseButtonRelease, 0, Qt::LeftButton, Qt::NoButton);
  pass();
  EXPECT_EQ(width_of(*this, "sidebar"), 200);
  QTest::mouseDClick(find("sidebar-resize-handle"), Qt::LeftButton);
  EXPECT_EQ(app.shell().look().sidebar_width, 248);
}

TEST_F(StudioTest, ModeSwitchFromEachModeToEach) {
  open_and_wait(make_book("书").string());
  const std::string volume_one = id("卷一");
  const std::string volume_two = id("卷二");
  struct Selection {
    std::optional<std::string> selected;
    std::optional<std::string> wall;
  };
  const Selection selections[] = {
      {std::nullopt, std::nullopt},      // nothing selected: the top level
      {id("乙"), volume_one},            // a card: its folder
      {volume_two, volume_two},          // a folder: itself
      {id("甲"), std::nullopt},          // a top-level card: the top level
      {std::string("gone"), std::nullopt},  // a selection the tree lost
  };
  const StudioMode modes[] = {StudioMode::wall, StudioMode::body, StudioMode::stitch};
  for (const Selection& sel : selections) {
    for (StudioMode from : modes) {
      for (StudioMode to : modes) {
        const std::string label = std::to_string(int(from)) + "→" + std::to_string(int(to)) + " " +
                                  sel.selected.value_or("none");
        tsm_desktop_test::state_of(app.cards()).selected_id = sel.selected;
        tsm_desktop_test::state_of(app.frame()).mode = from;
        tsm_desktop_test::state_of(app.frame()).focus_mode = true;
        tsm_desktop_test::state_of(app.frame()).overlay = timeline::kHistory;
        tsm_desktop_test::state_of(app.wall()).folder_id = "stale";
        tsm_desktop_test::state_of(app.wall()).columns = 3;
        tsm_desktop_test::state_of(app.exports()).preview.body_preview_open = true;
        auto running = std::make_shared<std::atomic<bool>>(false);
        tsm_desktop_test::state_of(app.exports()).preview.book_preview_cancel = running;
        const Generation book = app.exports().preview().book_preview_generation;
        const std::uint64_t scroll = app.wall().state().scroll.request;

        app.frame().set_mode(to);
        EXPECT_EQ(app.frame().state().mode, to) << label;
        const bool leaves_writing = to != StudioMode::body;
        EXPECT_EQ(app.frame().state().focus_mode, !leaves_writing) << label;
        EXPECT_EQ(app.frame().state().overlay, leaves_writing ? OverlayId{} : timeline::kHistory) << label;
        EXPECT_EQ(app.exports().preview().body_preview_open, !leaves_writing) << label;
        EXPECT_EQ(app.exports().preview().book_preview_generation, book + (to == StudioMode::stitch ? 1 : 0)) << label;
        // Leaving stitch cancels its run; choosing stitch again starts a new one over it.
        EXPECT_EQ(running->load(), from == StudioMode::stitch || to == StudioMode::stitch) << label;
        if (to == StudioMode::wall) {
          EXPECT_EQ(app.wall().state().folder_id, sel.wall) << label;
          EXPECT_EQ(app.wall().state().scroll.request, scroll + 1) << label;
          EXPECT_FALSE(app.wall().state().columns) << label;
        } else {
          EXPECT_EQ(app.wall().state().folder_id, "stale") << label;
        }
      }
    }
  }
}

TEST_F(StudioTest, ModeSwitchStaysWhenTheSaveFailsAndTheToolbarDrivesIt) {
  open_and_wait(make_book("书").string());
  tsm_desktop_test::state_of(app.frame()).overlay = cards::kSplitPicker;
  // A rename still pending is written even though the save then keeps the mode.
  const std::string yi = id("乙");
  app.cards().start_rename(yi, false);
  pass();
  app.cards().rename_input()->set_text("乙之二");
  tsm_desktop_test::state_of(app.save()).dirty = true;
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true;
  app.frame().set_mode(StudioMode::wall);
  EXPECT_EQ(app.frame().state().mode, StudioMode::body);
  EXPECT_EQ(app.frame().state().overlay, cards::kSplitPicker);
  EXPECT_FALSE(app.cards().state().renaming);
  EXPECT_EQ(app.session().card(yi)->title, "乙之二");
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = false;
  tsm_desktop_test::state_of(app.save()).dirty = false;
  tsm_desktop_test::state_of(app.frame()).overlay = OverlayId{};

  pass();
  QTest::mouseClick(find("seg0"), Qt::LeftButton);
  EXPECT_EQ(app.frame().state().mode, StudioMode::wall);
  pass();
  EXPECT_EQ(find<QLabel>("seg0")->text(), ui::trq("mode.wall"));
  QTest::mouseClick(find("seg2"), Qt::LeftButton);
  EXPECT_EQ(app.frame().state().mode, StudioMode::stitch);
  // The save indicator shows only for a card in trouble, and leads back to the editor.
  tsm_desktop_test::state_of(app.save()).save_state = SaveState::failed;
  pass();
  auto* indicator = find<QLabel>("save-indicator");
  ASSERT_TRUE(indicator->isVisible());
  EXPECT_EQ(indicator->text(), ui::trq("toolbar.save_failed"));
  QTest::mouseClick(indicator, Qt::LeftButton);
  EXPECT_EQ(app.frame().state().mode, StudioMode::body);
  QTest::mouseClick(indicator, Qt::LeftButton);
  EXPECT_EQ(app.frame().state().mode, StudioMode::body);
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toolbar.see_banner")));
}

// The card menu's items that belong to the features above the cards reach the feature that owns
// each; the project itself has no reference card.
TEST_F(StudioTest, CardMenuItemsOfTheFeaturesAboveReachTheirOwners) {
  open_and_wait(make_book("书").string());
  const std::string project(kRootId);
  const std::string ref = app.save().state().editing_id == id("乙") ? id("甲") : id("乙");
  node_action::run(NodeAction::RefCard, app, project);
  EXPECT_FALSE(app.studio().state().ref_card_id);
  node_action::run(NodeAction::RefCard, app, ref);
  EXPECT_EQ(app.studio().state().ref_card_id, ref);
  node_action::run(NodeAction::ExportHere, app, id("卷一"));
  EXPECT_EQ(app.frame().state().overlay, exports::kExportDialog);
  EXPECT_EQ(app.exports().dialog().scope_id, id("卷一"));
  app.frame().close_overlay();
  node_action::run(NodeAction::ProjectSettings, app, project);
  ASSERT_TRUE(wait_settled([&] { return app.library().state().project_settings_form.has_value(); }));
  EXPECT_EQ(app.library().state().project_settings_form->path, app.session().state().project_path);
}

TEST_F(StudioTest, WallHeaderNamesTheFolderUnderItsCrumb) {
  open_and_wait(make_book("书").string());
  tsm_desktop_test::state_of(app.cards()).selected_id = id("乙");
  app.frame().set_mode(StudioMode::wall);
  pass();
  auto* title = find<QLabel>("wall-title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QString("卷一"));
  EXPECT_EQ(find<QLabel>("studio-crumb")->text(), QString("书"));
  tsm_desktop_test::state_of(app.cards()).selected_id.reset();
  app.frame().set_mode(StudioMode::wall);
  pass();
  EXPECT_EQ(find("wall-title"), nullptr);
  EXPECT_FALSE(find("studio-crumb")->isVisible());
}

// The header's title renames the node it names, in the header: the folder shown on the wall and
// the node stitched; the wall's top level and the whole work name nothing and cannot be clicked.
TEST_F(StudioTest, TheHeaderTitleRenamesTheNodeItNamesInTheHeader) {
  open_and_wait(make_book("\u4e66").string());
  struct Case {
    const char* what;
    StudioMode mode;
    const char* node;  // the wall's folder (from the selection) or the stitched node; none for the top
    const char* id;    // the title's element id when it can be clicked
  };
  const Case cases[] = {{"a folder on the wall", StudioMode::wall, "\u5377\u4e00", "wall-title"},
                        {"the wall's top level", StudioMode::wall, nullptr, nullptr},
                        {"a card stitched", StudioMode::stitch, "\u4e59", "stitch-title"},
                        {"a folder stitched", StudioMode::stitch, "\u5377\u4e8c", "stitch-title"},
                        {"the whole work stitched", StudioMode::stitch, nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> node = c.node ? std::optional(id(c.node)) : std::nullopt;
    tsm_desktop_test::state_of(app.cards()).selected_id = c.mode == StudioMode::wall ? node : std::nullopt;
    app.exports().scope_book_to(c.mode == StudioMode::stitch ? node : std::nullopt);
    app.frame().set_mode(c.mode);
    pass();
    for (const char* other : {"wall-title", "stitch-title"}) {
      if (c.id == nullptr || std::string_view(other) != c.id) {
        EXPECT_EQ(find(other), nullptr) << other;
      }
    }
    if (c.id == nullptr) {
      EXPECT_FALSE(app.cards().state().renaming);
      continue;
    }
    auto* clickable = find<QLabel>(c.id);
    ASSERT_NE(clickable, nullptr);
    EXPECT_EQ(clickable->text(), ui::qs(std::string(c.node)));
    EXPECT_EQ(clickable->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(clickable, Qt::LeftButton);
    pass();
    EXPECT_EQ(app.cards().state().renaming, std::optional(std::pair(*node, true)));
    // The title turns into the rename input, at most 420 px wide, in the header.
    EXPECT_FALSE(clickable->isVisible());
    QWidget* slot = find("content-rename-slot");
    ASSERT_TRUE(slot->isVisible());
    EXPECT_LE(slot->width(), 420);
    QWidget* header = find("studio-header");
    EXPECT_TRUE(header->rect().contains(header->mapFromGlobal(slot->mapToGlobal(QPoint(1, 1)))));
    app.cards().cancel_rename();
    pass();
  }
}

TEST_F(StudioTest, OverlaysReplaceEachOtherAndTheirScrimsClose) {
  open_and_wait(make_book("书").string());
  app.studio().select(id("甲"));
  tsm_desktop_test::state_of(app.shell()).menus.switcher_open = true;
  app.frame().open_overlay(palette::kInsertPalette);
  EXPECT_FALSE(app.shell().menus().switcher_open);
  pass();
  EXPECT_TRUE(find("pal-box")->isVisible());
  // The split picker's scrim leaves the keyboard where it was before the overlays; the palette's
  // hands it to the editor.
  QWidget* title = find("sidebar-project-title");
  title->setFocusPolicy(Qt::ClickFocus);
  app.frame().close_overlay();
  pass();
  title->setFocus();
  app.frame().open_overlay(palette::kInsertPalette);
  pass();
  app.frame().open_overlay(cards::kSplitPicker);
  pass();
  EXPECT_FALSE(find("pal-box")->isVisible());
  EXPECT_TRUE(find("split-box")->isVisible());
  QTest::mouseClick(find("split-scrim"), Qt::LeftButton, {}, QPoint(5, 5));
  pass();
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_FALSE(find("split-box")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), title);

  app.frame().toggle_overlay(palette::kInsertPalette);
  pass();
  QTest::mouseClick(find("pal-scrim"), Qt::LeftButton, {}, QPoint(5, 5));
  pass();
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_EQ(QApplication::focusWidget(), app.editor()->editor_widget());

  app.frame().toggle_overlay(studio::kOutline);
  app.frame().toggle_overlay(studio::kOutline);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
}

// Each studio overlay closes by the rules its feature added it with: as the studio leaves the
// text for the wall, as focus mode begins, as another project comes in.
TEST_F(StudioTest, EachOverlayClosesByTheRulesItWasAddedWith) {
  open_and_wait(make_book("书").string());
  app.studio().select(id("甲"));
  struct Case {
    OverlayId overlay;
    bool closes_off_text;
    bool closes_in_focus;
    bool stays_for_new_project;
  };
  const std::vector<Case> cases = {
      {palette::kInsertPalette, false, false, false}, {palette::kCommandPalette, false, false, false},
      {palette::kJumpList, false, false, false},      {cards::kSplitPicker, true, false, false},
      {timeline::kHistory, true, true, false},        {exports::kExportDialog, false, false, false},
      {library::kImportResult, true, false, true},    {studio::kFindPanel, false, false, false},
      {studio::kOutline, false, false, false},        {studio::kShortcuts, false, false, false},
  };
  for (const StudioOverlay& added : app.frame().overlays().stacked()) {
    for (const OverlayId overlay : added.ids) {
      EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [overlay](const Case& c) { return c.overlay == overlay; }))
          << "no case for the studio overlay " << overlay;
    }
  }
  const auto open = [&](OverlayId overlay) {
    tsm_desktop_test::state_of(app.frame()).mode = StudioMode::body;
    tsm_desktop_test::state_of(app.frame()).focus_mode = false;
    tsm_desktop_test::state_of(app.frame()).overlay = overlay;
  };
  for (const Case& c : cases) {
    open(c.overlay);
    app.frame().set_mode(StudioMode::wall);
    EXPECT_EQ(app.frame().state().overlay, c.closes_off_text ? OverlayId{} : c.overlay) << c.overlay << " off the text";
    open(c.overlay);
    app.frame().enter_focus();
    EXPECT_EQ(app.frame().state().overlay, c.closes_in_focus ? OverlayId{} : c.overlay) << c.overlay << " in focus mode";
    open(c.overlay);
    app.frame().reset_for_project();
    EXPECT_EQ(app.frame().state().overlay, c.stays_for_new_project ? c.overlay : OverlayId{}) << c.overlay << " for a new project";
  }
  open(OverlayId{});
  pass();
}

TEST_F(StudioTest, EscapeClosesTheTopmostThingFirst) {
  open_and_wait(make_book("书").string());
  KeyDispatcher keys;
  keys::install(keys, [this] { return &app.keys(); });
  qApp->installEventFilter(&keys);
  const auto esc = [&] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    pass();
  };

  tsm_desktop_test::state_of(app.frame()).mode_before_focus = StudioMode::wall;
  tsm_desktop_test::state_of(app.frame()).focus_mode = true;
  tsm_desktop_test::state_of(app.frame()).overlay = studio::kFindPanel;
  tsm_desktop_test::state_of(app.shell()).menus.switcher_open = true;
  tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("甲")};
  esc();
  EXPECT_FALSE(app.shell().menus().switcher_open);
  EXPECT_EQ(app.frame().state().overlay, studio::kFindPanel);
  esc();
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_TRUE(app.frame().state().focus_mode);
  esc();
  EXPECT_FALSE(app.frame().state().focus_mode);
  EXPECT_EQ(app.frame().state().mode, StudioMode::wall);
  esc();
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).multi_selected_ids.empty());
  EXPECT_FALSE(close_topmost(app));

  // The mode chords work in the studio only.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(app.frame().state().mode, StudioMode::stitch);
  app.shell().navigate(Screen::home);
  pass();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(app.frame().state().mode, StudioMode::stitch);
  qApp->removeEventFilter(&keys);
}

TEST_F(StudioTest, SwitcherListsRecentProjectsAndOpensTheChosenOne) {
  const fs::path dir = tessomar_workspace::location::projects_dir();
  auto other = tessomar_workspace::create_project_unique(dir, "另一本", "book");
  ASSERT_TRUE(other);
  open_and_wait(make_book("书").string());

  QTest::mouseClick(find("sidebar-project-title"), Qt::LeftButton);
  EXPECT_TRUE(app.shell().menus().switcher_open);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.library().state().rows_loading; }, 20000));
  ASSERT_FALSE(app.library().state().rows_failed);
  pass();
  const std::vector<palette::SwitcherRow> rows = app.palette().switcher_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].open);
  EXPECT_EQ(rows[0].title, "书");
  auto* open_row = find<QLabel>(ui::qs("switcher-" + rows[0].root));
  ASSERT_NE(open_row, nullptr);
  EXPECT_TRUE(open_row->text().startsWith(QString::fromUtf8("✓")));
  EXPECT_TRUE(find("switcher-all-projects")->isVisible());
  // The open project's row goes nowhere; a right press on the scrim leaves the popup open.
  QTest::mouseClick(open_row, Qt::LeftButton);
  EXPECT_TRUE(app.shell().menus().switcher_open);
  QTest::mousePress(find("switcher-scrim"), Qt::RightButton, {}, QPoint(600, 400));
  EXPECT_TRUE(app.shell().menus().switcher_open);

  // The popup lies above its scrim, where the pointer finds it.
  QWidget* other_row = find(ui::qs("switcher-" + rows[1].root));
  EXPECT_EQ(window.childAt(other_row->mapTo(&window, other_row->rect().center())), other_row);
  QTest::mouseClick(other_row, Qt::LeftButton);
  EXPECT_FALSE(app.shell().menus().switcher_open);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() && app.session().project()->title() == "另一本"; }, 20000));
  EXPECT_EQ(app.shell().state().screen, Screen::studio);

  app.palette().open_switcher();
  pass();
  QTest::mousePress(find("switcher-scrim"), Qt::LeftButton, {}, QPoint(600, 400));
  EXPECT_FALSE(app.shell().menus().switcher_open);
}

TEST_F(StudioTest, SwitcherOffersARetryAfterAFailedLoad) {
  const Generation read_before = app.library().state().rows_generation;
  open_and_wait(make_book("书").string());
  // The open's own reading of the library, started once its first frame is drawn, must not land
  // over the states this test sets, which stand for a first reading that failed and found nothing.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return app.library().state().rows_generation != read_before && !app.library().state().rows_loading; }, 20000));
  tsm_desktop_test::state_of(app.library()).rows_loading = true;
  const Generation before = app.library().state().rows_generation;
  app.palette().open_switcher();
  // A load already running is not started again.
  EXPECT_EQ(app.library().state().rows_generation, before);
  pass();
  EXPECT_FALSE(find("switcher-retry")->isVisible());
  tsm_desktop_test::state_of(app.library()).rows_loading = false;
  tsm_desktop_test::state_of(app.library()).rows_failed = true;
  tsm_desktop_test::state_of(app.library()).rows.clear();
  pass();
  auto* retry = find("switcher-retry");
  ASSERT_TRUE(retry->isVisible());
  QTest::mouseClick(retry, Qt::LeftButton);
  EXPECT_TRUE(app.library().state().rows_loading);
  EXPECT_EQ(app.library().state().rows_generation, before + 1);
}

// Opening another project and dropping the open one leave the studio alike: nothing of the project
// before stays in its mode, overlays, wall, reference card or previews.
TEST_F(StudioTest, AnOpenAndAnUnloadLeaveTheStudioAlike) {
  const fs::path other = make_book("另一本");
  struct Way {
    const char* name;
    std::function<void(StudioTest&)> run;
  };
  const Way ways[] = {
      {"open", [&other](StudioTest& t) { t.open_and_wait(other.string()); }},
      {"unload", [](StudioTest& t) { t.app.session().unload(); }},
  };
  for (const Way& way : ways) {
    open_and_wait(make_book(std::string("书-") + way.name).string());
    ASSERT_TRUE(app.studio().select(id("甲")));
    app.palette().palette_input()->set_text("旧的");
    FrameState& staged_frame = tsm_desktop_test::state_of(app.frame());
    staged_frame.mode = StudioMode::wall;
    staged_frame.mode_before_focus = StudioMode::wall;
    staged_frame.focus_mode = true;
    staged_frame.overlay = studio::kOutline;
    StudioState& staged = tsm_desktop_test::state_of(app.studio());
    tsm_desktop_test::state_of(app.wall()).folder_id = id("卷一");
    tsm_desktop_test::state_of(app.wall()).columns = 3;
    staged.ref_card_id = id("乙");
    staged.ref_card_text = "乙";
    staged.ref_switch_open = true;
    staged.ref_switch_query = "乙";
    ExportsState& staged_exports = tsm_desktop_test::state_of(app.exports());
    staged_exports.dialog.scope_id = id("卷一");
    staged_exports.preview.body_preview_open = true;
    staged_exports.preview.book_pages = {"/tmp/page-1.png"};
    const Generation book = staged_exports.preview.book_preview_generation;
    PaletteState& palettes = tsm_desktop_test::state_of(app.palette());
    palettes.palette_query = "旧的";
    palettes.palette_cursor = 2;
    palettes.cmdk_cursor = 2;

    way.run(*this);
    const FrameState& left_frame = app.frame().state();
    EXPECT_EQ(left_frame.mode, StudioMode::body) << way.name;
    EXPECT_EQ(left_frame.mode_before_focus, StudioMode::body) << way.name;
    EXPECT_FALSE(left_frame.focus_mode) << way.name;
    EXPECT_EQ(left_frame.overlay, OverlayId{}) << way.name;
    const StudioState& left = app.studio().state();
    EXPECT_FALSE(app.wall().state().folder_id || app.wall().state().columns) << way.name;
    EXPECT_FALSE(left.ref_card_id || left.ref_switch_open) << way.name;
    EXPECT_TRUE(left.ref_card_text.empty() && left.ref_switch_query.empty()) << way.name;
    EXPECT_TRUE(palettes.palette_query.empty() && app.palette().palette_input()->text().empty()) << way.name;
    EXPECT_EQ(palettes.palette_cursor + palettes.cmdk_cursor, 0u) << way.name;
    EXPECT_FALSE(app.exports().dialog().scope_id) << way.name;
    EXPECT_FALSE(app.exports().preview().body_preview_open) << way.name;
    EXPECT_TRUE(app.exports().preview().book_pages.empty()) << way.name;
    EXPECT_GT(app.exports().preview().book_preview_generation, book) << way.name;
  }
}

}  // namespace
}  // namespace tsm_studio_test
