// Who has the keyboard while something is open over the card: every dialog, chooser, palette and
// popover takes the keys typed while it shows, so none reaches the card behind it, and closing it
// gives the keyboard back to the card or to where the author is sent; a window of its own beside
// the main window keeps the keys typed into it.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/tests/support.h"
#include "common/utf8.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/overlays.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/elided.h"
#include "desktop/components/focus_ring.h"
#include "desktop/components/text_input.h"
#include "desktop/export/exports.h"
#include "desktop/export/overlays.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/library/overlays.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/timeline/overlays.h"
#include "desktop/timeline/timeline.h"
#include "desktop/tray/tray.h"
#include "desktop/app/surfaces.h"
#include "desktop/jobs/jobs.h"
#include "desktop/chat/chat.h"

namespace tsm_studio_test {
namespace {

struct KeyboardOwnerTest : StudioTest {
  KeyDispatcher dispatcher;
  fs::path root;

  KeyboardOwnerTest() {
    app.set_toast_timer([](int, std::function<void()>) {});
    keys::install(dispatcher, [this] { return &app.keys(); });
    qApp->installEventFilter(&dispatcher);
    root = make_book("书");
    open_and_wait(root.string());
  }
  ~KeyboardOwnerTest() override {
    qApp->removeEventFilter(&dispatcher);
    tsm_desktop_test::finish_background_work();
  }

  QPlainTextEdit* editor() { return app.editor()->plain_editor(); }
  // The card 乙 in the editor with two headed parts, the caret after its first character and the
  // keyboard in it.
  void write_in_b() {
    ASSERT_TRUE(app.studio().select(id("乙")));
    app.frame().set_mode(StudioMode::body);
    app.editor()->replace_all_as_one_edit("# 一\n\n夜里下雨。\n\n# 二\n\n早上晴了。\n");
    ASSERT_TRUE(app.save().ensure_saved());
    settle();
    app.editor()->move_caret_to_char(1);
    editor()->setFocus(Qt::OtherFocusReason);
    pass();
    ASSERT_TRUE(editor()->hasFocus());
  }
  // A key where the keyboard is now, as the author presses it.
  void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* at = QApplication::focusWidget();
    QTest::keyClick(at != nullptr ? at : static_cast<QWidget*>(&window), key, mods);
    pass();
  }
  void type(const QString& text) {
    QWidget* at = QApplication::focusWidget();
    QTest::keyClicks(at != nullptr ? at : static_cast<QWidget*>(&window), text);
    pass();
  }
  // Text an input method hands over, as Chinese is typed.
  void commit(const QString& text) {
    QWidget* at = QApplication::focusWidget();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(at != nullptr ? at : static_cast<QWidget*>(&window), &event);
    pass();
  }
  // Empties the field holding the keyboard, as the author backspaces over what they typed.
  void clear_field() {
    for (int left = 8; left > 0; --left) {
      QWidget* at = QApplication::focusWidget();
      const auto* plain = qobject_cast<QPlainTextEdit*>(at);
      const auto* line = qobject_cast<QLineEdit*>(at);
      if ((plain == nullptr || plain->toPlainText().isEmpty()) && (line == nullptr || line->text().isEmpty())) return;
      press(Qt::Key_Backspace);
    }
  }
  bool something_open() {
    return app.frame().state().overlay != OverlayId{} || app.shell().state().menus.open.has_value() ||
           app.shell().state().menus.switcher_open || app.rooms().state().share_target.has_value();
  }
};

struct Surface {
  const char* name;
  std::function<void(KeyboardOwnerTest&)> open;
};

// A surface over the card in the studio, and what its Enter is sent to act on.
struct OverSurface {
  const char* name;
  std::function<void(KeyboardOwnerTest&)> open;
  // Why Enter is not sent: what it confirms would start a job of its own in the fixture.
  const char* no_enter = nullptr;
  // What the author types into its field, once the letters are backspaced away, to pick the row
  // Enter acts on; ready once the surface lists it.
  std::function<void(KeyboardOwnerTest&)> pick = nullptr;
  // What its Enter does to the card or the card open by its own action: checks it and undoes it as
  // the author would, so the card and its caret are as they were.
  std::function<void(KeyboardOwnerTest&, const std::string& before)> enter_changes = nullptr;
};

// Letters, arrows, Enter and Escape on every surface: the card keeps every byte unless the
// surface's own Enter changed it (and that is undone), Escape closes the surface and the keyboard is
// back in the card at its caret, where the next letter lands.
TEST_F(KeyboardOwnerTest, KeysTypedOverAnOpenSurfaceNeverReachTheCard) {
  using A = tessomar::Action;
  const auto pick = [](const char* query, std::function<bool(const App&)> listed) {
    return [query, listed](KeyboardOwnerTest& t) {
      t.clear_field();
      t.commit(QString::fromUtf8(query));
      // Some list what matches once the search, on a thread, has answered.
      EXPECT_TRUE(t.wait_settled([&t, &listed] { return listed(t.app); }, 20000)) << query;
    };
  };
  // Back in 乙 as the author goes back to it, where they were typing.
  const auto back_in_b = [](KeyboardOwnerTest& t) {
    ASSERT_TRUE(t.app.studio().select(t.id("乙")));
    t.settle();
    t.app.editor()->move_caret_to_char(1);
    t.app.frame().return_focus_to_writing();
    t.pass();
  };
  // The studio's overlays come from the list the features add them to, each of which takes the
  // keyboard: one added later without a row here fails, named.
  const std::vector<std::pair<OverlayId, OverSurface>> rows = {
      {palette::kInsertPalette,
       {"insert palette", [](KeyboardOwnerTest& t) { t.app.keys().run(A::OpenPalette); }, nullptr,
        pick("丙的", [](const App& a) { return !a.palette().palette_targets().empty(); }),
        [](KeyboardOwnerTest& t, const std::string& before) {
          // The quotation of 丙 at the caret, nothing else changed; Ctrl+Z takes it out.
          const std::string after = t.app.editor()->text();
          const std::size_t at = tessomar_common::utf8::char_to_byte(before, 1);
          ASSERT_GT(after.size(), before.size());
          const std::string quoted = after.substr(at, after.size() - before.size());
          EXPECT_NE(quoted.find("丙的正文"), std::string::npos) << quoted;
          EXPECT_EQ(after.substr(0, at) + after.substr(at + quoted.size()), before);
          EXPECT_EQ(t.app.frame().state().overlay, OverlayId{});
          t.press(Qt::Key_Z, Qt::ControlModifier);
        }}},
      {palette::kCommandPalette,
       {"command palette", [](KeyboardOwnerTest& t) { t.app.keys().run(A::OpenCmd); }, nullptr,
        pick("拆分", [](const App&) { return true; }),
        // The command picked runs: the split chooser opens, and the Escape after closes it.
        [](KeyboardOwnerTest& t, const std::string&) { EXPECT_EQ(t.app.frame().state().overlay, cards::kSplitPicker); }}},
      {cards::kSplitPicker,
       {"split chooser", [](KeyboardOwnerTest& t) { t.app.frame().open_overlay(cards::kSplitPicker); }, nullptr, nullptr,
        [back_in_b](KeyboardOwnerTest& t, const std::string&) {
          // 乙 split by its two headings, the first piece open; Ctrl+Z puts 乙 back byte for byte.
          EXPECT_EQ(t.app.frame().state().overlay, OverlayId{});
          EXPECT_NE(t.app.save().state().editing_id, std::optional<std::string>(t.id("乙")));
          t.press(Qt::Key_Z, Qt::ControlModifier);
          t.settle();
          EXPECT_EQ(t.app.save().state().editing_id, std::optional<std::string>(t.id("乙"))) << t.app.toast().text.value_or("");
          back_in_b(t);
        }}},
      {timeline::kHistory,
       {"history popover", [](KeyboardOwnerTest& t) { t.app.timeline().toggle_history(); },
        "restores a version over the card; the history tests restore and undo it"}},
      {exports::kExportDialog,
       {"export dialog", [](KeyboardOwnerTest& t) { t.app.exports().open_export(std::nullopt); },
        "starts an export job; the dialog tests follow one to its file"}},
      {library::kImportResult,
       {"import result", [](KeyboardOwnerTest& t) { t.app.frame().open_overlay(library::kImportResult); }}},
      {palette::kJumpList,
       {"jump list", [](KeyboardOwnerTest& t) { t.app.keys().run(A::OpenJump); }, nullptr,
        pick("丙", [](const App&) { return true; }),
        [back_in_b](KeyboardOwnerTest& t, const std::string&) {
          EXPECT_EQ(t.app.save().state().editing_id, std::optional<std::string>(t.id("丙")));
          back_in_b(t);
        }}},
      {studio::kFindPanel,
       {"find panel", [](KeyboardOwnerTest& t) { t.app.keys().run(A::FindAll); }, nullptr,
        pick("丙的正文", [](const App& a) { return !a.studio().state().find_hits.empty(); }),
        [back_in_b](KeyboardOwnerTest& t, const std::string&) {
          EXPECT_EQ(t.app.save().state().editing_id, std::optional<std::string>(t.id("丙")));
          back_in_b(t);
        }}},
      {studio::kOutline,
       {"outline", [](KeyboardOwnerTest& t) { t.app.keys().run(A::OpenOutline); }, nullptr, nullptr,
        [](KeyboardOwnerTest& t, const std::string&) {
          // Down then Up lit the caret's section again: the caret is at its heading's line.
          EXPECT_EQ(t.app.frame().state().overlay, OverlayId{});
          EXPECT_EQ(t.app.editor()->caret_char(), 0u);
          t.app.editor()->move_caret_to_char(1);
        }}},
      {studio::kShortcuts,
       {"shortcut panel", [](KeyboardOwnerTest& t) { t.app.frame().open_overlay(studio::kShortcuts); }}},
  };
  std::vector<OverSurface> surfaces;
  for (const auto& [overlay, row] : rows) {
    EXPECT_NE(app.frame().overlays().find(overlay), nullptr) << "a row for an overlay no feature added: " << overlay;
    surfaces.push_back(row);
  }
  for (const StudioOverlay& added : app.frame().overlays().stacked()) {
    for (const OverlayId overlay : added.ids) {
      const bool known = std::any_of(rows.begin(), rows.end(), [overlay](const auto& row) { return row.first == overlay; });
      EXPECT_TRUE(known) << "no row for the studio overlay " << overlay;
    }
  }
  // The window's menus and dialogs that open over the card in the studio.
  const char* window_table = "sent by the window-level table";
  const std::vector<OverSurface> over_the_card = {
      {"project switcher", [](KeyboardOwnerTest& t) { t.app.palette().open_switcher(); }, window_table},
      {"card menu", [](KeyboardOwnerTest& t) { t.app.shell().open_card_menu(t.id("乙"), 40, 200); }, window_table},
      {"status menu", [](KeyboardOwnerTest& t) { t.app.shell().open_status_menu(t.id("乙"), 40, 200); }, window_table},
      {"share dialog", [](KeyboardOwnerTest& t) { t.app.rooms().open_share(t.root.string()); }, window_table},
      {"toolbar's more menu", [](KeyboardOwnerTest& t) { t.app.shell().open_toolbar_menu({{600, 40}, true, true, true, true}); }, window_table},
  };
  surfaces.insert(surfaces.end(), over_the_card.begin(), over_the_card.end());
  for (const OverSurface& surface : surfaces) {
    SCOPED_TRACE(surface.name);
    write_in_b();
    const std::string before = app.editor()->text();
    surface.open(*this);
    pass();
    ASSERT_TRUE(something_open());
    type("Zq");
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_Backspace}) press(key);
    commit("夜");
    EXPECT_EQ(app.editor()->text(), before);
    if (surface.no_enter == nullptr) {
      if (surface.pick) surface.pick(*this);
      press(Qt::Key_Return);
      settle();
      if (surface.enter_changes) surface.enter_changes(*this, before);
      EXPECT_EQ(app.editor()->text(), before);
    }
    // Escape on the card is not the surface's: sent only while one shows.
    if (something_open()) press(Qt::Key_Escape);
    // A dialog with a field takes Escape in two steps at most: the field's, then its own.
    if (something_open()) press(Qt::Key_Escape);
    EXPECT_FALSE(something_open());
    EXPECT_EQ(app.editor()->text(), before);
    EXPECT_EQ(app.editor()->caret_char(), 1u);
    type("K");
    std::string typed = before;
    typed.insert(tessomar_common::utf8::char_to_byte(before, 1), "K");
    EXPECT_EQ(app.editor()->text(), typed);
  }
}

// A surface the root frame shows over the window: where the author opens it, how, whether it is
// showing, and what is not sent to it.
struct WindowSurface {
  Screen screen;
  std::function<void(KeyboardOwnerTest&)> open;
  std::function<bool(const App&)> shown;
  // Why Enter is not sent: what it confirms would end the fixture's book or start a job of its own.
  const char* no_enter = nullptr;
  // How it closes when Escape leaves it open by design (no cancel, or closed only by a click).
  std::function<void(App&)> close = nullptr;
  // What its Enter does to the card by its own action: checks it and undoes it as the author would.
  std::function<void(KeyboardOwnerTest&)> enter_changes = nullptr;
};

void add_pref_asset(const std::string& kind, const std::string& slug, const std::string& content) {
  using namespace std::chrono_literals;
  auto out = jobs::call({"--json", "prefs", "add", "--name=N", "--force", "--", kind, slug}, {.limit = 20s, .input = content, .feed = jobs::Feed::exact});
  ASSERT_TRUE(out) << out.error().message;
}

// The row of the window-level surface the window knows as `name`; none for a surface added later
// without one, which the table test names.
std::optional<WindowSurface> surface_in(std::string_view name) {
  using tsm_desktop_test::state_of;
  if (name == "new project")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_new_project(); },
            [](const App& a) { return a.library().state().new_project_open; }, "creates a book and opens it in place of this one"};
  if (name == "join")
    return WindowSurface{Screen::home, [](KeyboardOwnerTest& t) { t.app.rooms().join_from_home(); },
            [](const App& a) { return a.rooms().state().join.has_value(); }};
  if (name == "backup guide")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.cloud().open_sync_guide(); },
            [](const App& a) { return a.cloud().state().sync_guide != SyncGuide::closed; }};
  if (name == "restore from backup")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.cloud().open_restore(); },
            [](const App& a) { return a.cloud().state().restore_dialog.has_value(); }};
  if (name == "new style")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.settings().open_paper_new(); },
            [](const App& a) { return a.settings().state().paper.new_style.has_value(); }};
  if (name == "edit style")
    return WindowSurface{Screen::settings,
            [](KeyboardOwnerTest& t) {
              add_pref_asset("style", "warm", "#set text(size: 11pt)\n");
              t.app.settings().pick_category(SettingsCategory::look);
              t.app.settings().refresh_paper_styles();
              // The styles are listed by the companion, on a thread.
              EXPECT_TRUE(t.wait_settled([&t] {
                const auto& list = t.app.settings().state().paper.style_list;
                return list && *list && std::ranges::any_of(list->value(), [](const StyleRow& r) { return r.slug == "warm"; });
              }, 20000));
              t.app.settings().open_paper_edit("warm");
            },
            [](const App& a) { return a.settings().state().paper.edit_style.has_value(); }};
  if (name == "preference edit" || name == "preference deletion" || name == "preference detail")
    return WindowSurface{Screen::settings,
            [name](KeyboardOwnerTest& t) {
              const std::string slug = "tone" + std::to_string(name.size());
              add_pref_asset("prompt", slug, "plain");
              t.app.settings().pick_category(SettingsCategory::prefs);
              t.app.settings().open_prefs_kind("prompt");
              // The assets are listed by the companion, on a thread.
              EXPECT_TRUE(t.wait_settled([&t, &slug] {
                if (!t.app.settings().state().prefs.detail) t.app.settings().open_pref_detail("prompt", slug, 0);
                return t.app.settings().state().prefs.detail.has_value();
              }, 20000));
              if (name == "preference edit") {
                t.app.settings().close_pref_detail();
                EXPECT_TRUE(t.wait_settled([&t, &slug] {
                  if (!t.app.settings().state().prefs.edit_target) t.app.settings().open_pref_edit("prompt", slug);
                  return t.app.settings().state().prefs.edit_target.has_value();
                }, 20000)) << t.app.settings().state().prefs.notice.value_or(i18n::Phrase());
              }
              if (name == "preference deletion") t.app.settings().delete_from_detail();
            },
            [name](const App& a) {
              const PrefsState& prefs = a.settings().state().prefs;
              if (name == "preference edit") return prefs.edit_target.has_value();
              if (name == "preference deletion") return prefs.delete_confirm.has_value();
              return prefs.detail.has_value();
            }};
  if (name == "AI style")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.settings().open_paper_ai_style(); },
            [](const App& a) { return a.settings().state().paper.ai_style.has_value(); }, "asks the companion's assistant for a style"};
  if (name == "books in backup")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.cloud().open_shelf(t.root.string(), "书", false); },
            [](const App& a) { return a.cloud().state().shelf.has_value(); }, "starts the book's cloud backup"};
  if (name == "recovery offer")
    return WindowSurface{Screen::studio,
            [](KeyboardOwnerTest& t) {
              state_of(t.app.save()).recovery_offers.push_back(RecoveryOffer{});
              t.app.notify();
            },
            [](const App& a) { return !a.save().state().recovery_offers.empty(); },
            "answers with a journal's words; the crash tests answer it whole",
            [](App& a) { state_of(a.save()).recovery_offers.clear(); }};
  if (name == "toast")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.flash_err("toast"); }, [](const App& a) { return a.toast().text.has_value(); }};
  if (name == "card menu")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.shell().open_card_menu(t.id("乙"), 40, 200); },
            [](const App& a) { return a.shell().menus().is_open<CardMenu>(); }, nullptr, nullptr,
            // Up from the first row lights the last, which sends the card to the trash; its undo
            // brings it back.
            [](KeyboardOwnerTest& t) {
              const auto& cards = t.app.session().state().list;
              EXPECT_TRUE(std::none_of(cards.begin(), cards.end(), [](const auto& c) { return c.title == "乙"; }));
              t.app.cards().undo_deletion();
              EXPECT_TRUE(t.wait_settled([&t] {
                const auto& now = t.app.session().state().list;
                return std::any_of(now.begin(), now.end(), [](const auto& c) { return c.title == "乙"; });
              }, 20000));
              ASSERT_TRUE(t.app.studio().select(t.id("乙")));
              t.settle();
            }};
  if (name == "status menu")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.shell().open_status_menu(t.id("乙"), 40, 200); },
            [](const App& a) { return a.shell().menus().is_open<StatusMenu>(); }};
  if (name == "sort menu")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.shell().open_sort_menu(100, 100); },
            [](const App& a) { return a.shell().menus().is_open<SortMenu>(); }};
  if (name == "backup menu")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.shell().open_cloud_menu(100, 100); },
            [](const App& a) { return a.shell().menus().is_open<CloudMenu>(); }};
  if (name == "trash menu")
    return WindowSurface{Screen::trash, [](KeyboardOwnerTest& t) { t.app.library().open_trash_menu(std::nullopt, 20, 20); },
            [](const App& a) { return a.shell().menus().is_open<TrashMenu>(); }};
  if (name == "template menu")
    return WindowSurface{Screen::settings,
            [](KeyboardOwnerTest& t) {
              add_pref_asset("style", "warm", "#set text(size: 11pt)\n");
              t.app.settings().pick_category(SettingsCategory::look);
              t.settle();
              t.app.shell().open_paper_tmpl_menu(100, 100);
            },
            [](const App& a) { return a.shell().menus().is_open<TemplateMenu>(); }};
  if (name == "text font menu")
    return WindowSurface{Screen::settings,
            [](KeyboardOwnerTest& t) {
              t.app.settings().pick_category(SettingsCategory::look);
              t.settle();
              t.app.shell().open_prose_font_menu(100, 100);
            },
            [](const App& a) { return a.shell().menus().is_open<ProseFontMenu>(); }};
  if (name == "toolbar's more menu")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.shell().open_toolbar_menu({{600, 40}, true, true, true, true}); },
            [](const App& a) { return a.shell().menus().is_open<ToolbarMenu>(); }, nullptr, nullptr,
            // Down then Up lights its first row, back to the card opened before; the author goes
            // on to the card again.
            [](KeyboardOwnerTest& t) {
              EXPECT_NE(t.app.save().state().editing_id, std::optional<std::string>(t.id("乙")));
              ASSERT_TRUE(t.app.studio().select(t.id("乙")));
              t.settle();
            }};
  if (name == "project menu")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.shell().open_project_menu(t.root.string(), 100, 100); },
            [](const App& a) { return a.shell().menus().is_open<ProjectMenu>(); }, nullptr,
            [](App& a) { a.shell().close_popup<ProjectMenu>(); }};
  if (name == "project settings")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_project_settings(t.root.string()); },
            [](const App& a) { return a.library().state().project_settings_form.has_value(); }, nullptr,
            [](App& a) { a.library().close_project_settings(); }};
  if (name == "share")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.rooms().open_share(t.root.string()); },
            [](const App& a) { return a.rooms().state().share_target.has_value(); }, "starts sharing the book through the companion"};
  if (name == "project deletion")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_project_delete(t.root.string(), "书"); },
            [](const App& a) { return a.library().state().delete_project_confirm.has_value(); }, "deletes the book the card is in",
            [](App& a) { a.library().cancel_project_delete(); }};
  if (name == "trash purge")
    return WindowSurface{Screen::trash, [](KeyboardOwnerTest& t) { t.app.library().ask_purge(trash_scope::AllCards{t.root.string()}); },
            [](const App& a) { return a.library().state().trash.purge.has_value(); }};
  if (name == "clear chat")
    return WindowSurface{Screen::chat, [](KeyboardOwnerTest& t) { t.app.chat().clear_pressed(); },
            [](const App& a) { return a.chat().state().clear_confirm_open; }};
  if (name == "start tracking")
    return WindowSurface{Screen::projects,
            [](KeyboardOwnerTest& t) {
              const fs::path folder = t.env.tmp / "稿";
              fs::create_directories(folder);
              t.app.library().offer_adoption(folder.string(), {});
            },
            [](const App& a) { return a.library().state().lifecycle.init_confirm.has_value(); },
            "makes a folder a book and opens it in place of this one"};
  if (name == "tracking progress")
    return WindowSurface{Screen::projects,
            [](KeyboardOwnerTest& t) {
              state_of(t.app.library()).lifecycle.init_progress = InitProgress{(t.env.tmp / "稿").string(), 2, 5, false};
              t.app.notify();
            },
            [](const App& a) { return a.library().state().lifecycle.init_progress.has_value(); }, "cancels a job this fixture never ran",
            [](App& a) { state_of(a.library()).lifecycle.init_progress.reset(); }};
  if (name == "stop tracking")
    return WindowSurface{Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_deinit_confirm(t.root.string(), "书"); },
            [](const App& a) { return a.library().state().lifecycle.deinit_confirm.has_value(); }, "releases the book the card is in"};
  if (name == "stop backup")
    return WindowSurface{Screen::settings, [](KeyboardOwnerTest& t) { t.app.cloud().open_sync_stop(); },
            [](const App& a) { return a.cloud().state().stop_dialog_open; }};
  if (name == "projects folder move")
    return WindowSurface{Screen::settings,
            [](KeyboardOwnerTest& t) {
              state_of(t.app.library()).lifecycle.storage_migrating = true;
              t.app.notify();
            },
            [](const App& a) { return a.library().state().lifecycle.storage_migrating; }, "a move this fixture never ran",
            [](App& a) { state_of(a.library()).lifecycle.storage_migrating = false; }};
  return std::nullopt;
}

// Every window-level surface the features added, bottom to top: opened where the author opens it,
// then letters (English and Chinese), arrows, Enter and Escape. The card keeps every byte and its
// caret; the toast, which leaves the keyboard to the card, takes none of them.
TEST_F(KeyboardOwnerTest, KeysTypedOverAnyWindowSurfaceNeverReachTheCard) {
  for (const tessomar_desktop::Surface& known : app.surfaces().stacked()) {
    SCOPED_TRACE(known.name);
    const std::optional<WindowSurface> row = surface_in(known.name);
    if (!row) {
      ADD_FAILURE() << "no row for the surface " << known.name;
      continue;
    }
    const WindowSurface& surface = *row;
    app.shell().navigate(Screen::studio);
    write_in_b();
    const std::string before = app.editor()->text();
    app.shell().navigate(surface.screen);
    pass();
    surface.open(*this);
    // Some read their records on a thread before they show.
    if (!wait([&] { return surface.shown(app); }, 20000)) {
      ADD_FAILURE() << "does not open; " << app.toast().text.value_or("");
      continue;
    }
    if (known.keys == SurfaceKeys::leaves_to_card) {
      type("K");
      std::string typed = before;
      typed.insert(tessomar_common::utf8::char_to_byte(before, 1), "K");
      EXPECT_EQ(app.editor()->text(), typed);
      tsm_desktop_test::toast_of(app).text.reset();
      continue;
    }
    type("Zq");
    commit("夜");
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right}) press(key);
    if (surface.no_enter == nullptr) press(Qt::Key_Return);
    settle();
    if (surface.enter_changes) {
      surface.enter_changes(*this);
      app.shell().close_popups();
      EXPECT_EQ(app.editor()->text(), before);
      continue;
    }
    press(Qt::Key_Escape);
    if (surface.shown(app)) press(Qt::Key_Escape);
    if (surface.close) {
      if (surface.shown(app)) surface.close(app);
    }
    pass();
    EXPECT_FALSE(surface.shown(app));
    app.shell().close_popups();
    app.shell().navigate(Screen::studio);
    settle();
    EXPECT_EQ(app.editor()->text(), before);
    EXPECT_EQ(app.editor()->caret_char(), 1u);
  }
}

// A window of its own a feature shows beside the main window: how the author calls it up, whether
// it shows, and the text the keys typed into it go to.
struct OwnWindowRow {
  std::function<void(KeyboardOwnerTest&)> open;
  std::function<bool(const App&)> shown;
  std::function<std::string(KeyboardOwnerTest&)> text;
};

// The row of the window of its own the window knows as `name`; none for one added later without
// one, which the table test names.
std::optional<OwnWindowRow> own_window_in(std::string_view name) {
  if (name == "quick write")
    return OwnWindowRow{[](KeyboardOwnerTest& t) { t.app.tray().open_quick_note(); },
                        [](const App& a) { return a.tray().state().quick.open; },
                        [](KeyboardOwnerTest& t) { return t.find<TextInput>("quicknote-input")->text(); }};
  return std::nullopt;
}

// Every window of its own the features added, called up while the author writes in the card: it
// takes the keyboard itself, so the letters (English and Chinese) typed next are its text, and its
// own Escape closes it. The card keeps every byte and its caret.
TEST_F(KeyboardOwnerTest, KeysTypedIntoAWindowOfItsOwnAreItsTextNeverTheCards) {
  for (const tessomar_desktop::OwnWindow& known : app.surfaces().windows()) {
    SCOPED_TRACE(known.name);
    const std::optional<OwnWindowRow> row = own_window_in(known.name);
    if (!row) {
      ADD_FAILURE() << "no row for the window " << known.name;
      continue;
    }
    write_in_b();
    const std::string before = app.editor()->text();
    row->open(*this);
    pass();
    ASSERT_TRUE(row->shown(app));
    type("Zq");
    commit("夜");
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right}) press(key);
    EXPECT_EQ(row->text(*this), "Zq夜");
    EXPECT_EQ(app.editor()->text(), before);
    press(Qt::Key_Escape);
    EXPECT_FALSE(row->shown(app));
    EXPECT_EQ(app.editor()->text(), before);
    EXPECT_EQ(app.editor()->caret_char(), 1u);
  }
}

// Window-level dialogs, the scrolling ones among them: each opens with its first field holding the
// keyboard when it has a field, Tab never stops on the message it shows, and Escape closes it as
// its cancel does (a field takes the first Escape at most), except a project's deletion
// confirmation and settings, which close only by a click.
TEST_F(KeyboardOwnerTest, EveryDialogOpensOnItsFirstFieldAndEscapeCancelsIt) {
  struct Dialog {
    const char* name;
    Screen screen;
    std::function<void(KeyboardOwnerTest&)> open;
    std::function<bool(const App&)> shown;
    bool has_field;
    bool escape_closes = true;
  };
  const std::vector<Dialog> dialogs = {
      {"new style", Screen::settings, [](KeyboardOwnerTest& t) { t.app.settings().open_paper_new(); },
       [](const App& a) { return a.settings().state().paper.new_style.has_value(); }, true},
      {"backup guide", Screen::settings, [](KeyboardOwnerTest& t) { t.app.cloud().open_sync_guide(); },
       [](const App& a) { return a.cloud().state().sync_guide != SyncGuide::closed; }, true},
      {"project delete confirmation", Screen::projects,
       [](KeyboardOwnerTest& t) { t.app.library().open_project_delete(t.root.string(), "书"); },
       [](const App& a) { return a.library().state().delete_project_confirm.has_value(); }, false, false},
      {"project settings", Screen::projects, [](KeyboardOwnerTest& t) { t.app.library().open_project_settings(t.root.string()); },
       [](const App& a) { return a.library().state().project_settings_form.has_value(); }, false, false},
      {"share dialog", Screen::studio, [](KeyboardOwnerTest& t) { t.app.rooms().open_share(t.root.string()); },
       [](const App& a) { return a.rooms().state().share_target.has_value(); }, false},
  };
  for (const Dialog& dialog : dialogs) {
    SCOPED_TRACE(dialog.name);
    app.shell().navigate(dialog.screen);
    pass();
    dialog.open(*this);
    // The project settings read the project's record on a thread before they show.
    ASSERT_TRUE(wait([&] { return dialog.shown(app); }, 20000));
    QWidget* at = QApplication::focusWidget();
    if (dialog.has_field) {
      ASSERT_NE(at, nullptr);
      EXPECT_TRUE(is_text_input(at)) << at->objectName().toStdString();
    }
    for (int i = 0; i < 12; ++i) {
      press(Qt::Key_Tab);
      at = QApplication::focusWidget();
      ASSERT_NE(at, nullptr);
      EXPECT_TRUE(qobject_cast<QAbstractScrollArea*>(at) == nullptr || is_text_input(at)) << at->objectName().toStdString();
    }
    press(Qt::Key_Escape);
    if (dialog.shown(app)) press(Qt::Key_Escape);
    EXPECT_EQ(dialog.shown(app), !dialog.escape_closes);
    if (!dialog.escape_closes) {
      app.library().close_project_settings();
      app.library().cancel_project_delete();
    }
  }
}

// The toolbar's "⋯" menu is used by arrows and Enter, and its longest entry shows whole.
TEST_F(KeyboardOwnerTest, TheToolbarsMoreMenuWorksByArrowsAndEnter) {
  write_in_b();
  app.shell().open_toolbar_menu({{900, 40}, true, false, true, false});
  pass();
  const QString first = QString::fromStdString(std::string(i18n::tr("toolbar.nav_back_tip")));
  QWidget* row = find("mi-" + first);
  ASSERT_NE(row, nullptr);
  auto* label = row->findChild<ui::ElidedLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), first);
  EXPECT_LE(label->fontMetrics().horizontalAdvance(first), label->contentsRect().width());
  // Back, Forward, Share: Down, then Up twice, the second wrapping round from the first row to the
  // last.
  press(Qt::Key_Down);
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  press(Qt::Key_Return);
  EXPECT_FALSE(app.shell().state().menus.open.has_value());
  EXPECT_TRUE(app.rooms().state().share_target.has_value());
}

// When a surface over the card closes, or the text hides under another view, the keyboard is
// back in the card at the caret the author left (position 1), never in the sidebar's search
// field; the next letter lands there.
TEST_F(KeyboardOwnerTest, AfterASurfaceClosesTheKeyboardIsAtTheAuthorsCaret) {
  using A = tessomar::Action;
  const std::vector<Surface> rounds = {
      {"in-card find bar, a query found nowhere",
       [](KeyboardOwnerTest& t) {
         t.app.keys().run(A::Find);
         t.pass();
         t.type("qzq");
         t.press(Qt::Key_Escape);
       }},
      {"preview shown and hidden",
       [](KeyboardOwnerTest& t) {
         t.app.keys().run(A::TogglePreview);
         t.pass();
         t.type("qz");
         t.app.keys().run(A::TogglePreview);
         t.pass();
       }},
      {"export dialog, Tab to Export and Enter",
       [](KeyboardOwnerTest& t) {
         t.app.exports().open_export(std::nullopt);
         t.settle();
         t.find("expfmt-Markdown")->setFocus(Qt::TabFocusReason);
         t.press(Qt::Key_Return);
         // The export starts once its folder has answered, on a thread of its own.
         EXPECT_TRUE(QTest::qWaitFor([&t] {
           t.settle();
           return t.app.frame().state().overlay == OverlayId{};
         }, 20000));
       }},
  };
  for (const Surface& round : rounds) {
    SCOPED_TRACE(round.name);
    write_in_b();
    const std::string before = app.editor()->text();
    round.open(*this);
    EXPECT_EQ(app.frame().state().overlay, OverlayId{});
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_EQ(app.editor()->caret_char(), 1u);
    EXPECT_EQ(app.cards().tree_search_input()->text(), "");
    type("K");
    std::string typed = before;
    typed.insert(tessomar_common::utf8::char_to_byte(before, 1), "K");
    EXPECT_EQ(app.editor()->text(), typed);
  }
}

// Find All opened again shows the last query selected: what is typed replaces it.
TEST_F(KeyboardOwnerTest, FindAllOpenedAgainSelectsTheLastQuery) {
  write_in_b();
  app.keys().run(tessomar::Action::FindAll);
  pass();
  type("xq");
  press(Qt::Key_Escape);
  if (something_open()) press(Qt::Key_Escape);
  ASSERT_FALSE(something_open());
  app.keys().run(tessomar::Action::FindAll);
  pass();
  type("yz");
  EXPECT_EQ(app.studio().find_input()->text(), "yz");
}

// The card open in the editor vanishes (another program moved its file away) while the author
// types: the keys typed next reach no other field of the window.
TEST_F(KeyboardOwnerTest, KeysAfterTheOpenCardVanishesReachNoOtherField) {
  write_in_b();
  const std::string card = id("乙");
  type("ab");
  fs::rename(root / "卷一", root.parent_path() / "卷一-moved");
  ASSERT_TRUE(app.session().rescan_project(false));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settle();
    return app.save().state().editing_id != std::optional<std::string>(card);
  }, 20000));
  type("ter");
  EXPECT_EQ(app.cards().tree_search_input()->text(), "");
  QWidget* at = QApplication::focusWidget();
  EXPECT_TRUE(at == nullptr || !is_text_input(at)) << at->objectName().toStdString();
}

// The split chooser shows the row the keyboard is on, from the moment it opens (also when the
// command palette opened it), and splits by it on Enter; the keyboard is then in the first new card.
TEST_F(KeyboardOwnerTest, TheSplitChooserWorksByArrowsAndEnter) {
  write_in_b();
  app.keys().run(tessomar::Action::OpenCmd);
  pass();
  commit(QString::fromUtf8("拆分"));
  press(Qt::Key_Return);
  ASSERT_EQ(app.frame().state().overlay, cards::kSplitPicker);
  QWidget* headings = find(QString::fromUtf8("split-按标题"));
  ASSERT_NE(headings, nullptr);
  EXPECT_TRUE(headings->hasFocus());
  press(Qt::Key_Escape);
  ASSERT_EQ(app.frame().state().overlay, OverlayId{});

  const std::size_t cards = app.session().state().list.size();
  app.frame().open_overlay(cards::kSplitPicker);
  pass();
  QWidget* paragraphs = find(QString::fromUtf8("split-按段落"));
  ASSERT_NE(paragraphs, nullptr);
  EXPECT_TRUE(headings->hasFocus());
  press(Qt::Key_Up);
  EXPECT_TRUE(headings->hasFocus());
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  press(Qt::Key_Up);
  EXPECT_TRUE(paragraphs->hasFocus());
  press(Qt::Key_Return);
  settle();
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  // Four paragraphs, two of them headings: a card each.
  EXPECT_EQ(app.session().state().list.size(), cards + 4) << app.toast().text.value_or("");
  const std::string opened = app.editor()->text();
  app.editor()->move_caret_to_char(0);
  editor()->setFocus(Qt::OtherFocusReason);
  type("Z");
  EXPECT_EQ(app.editor()->text(), "Z" + opened);
}

// A found place, opened by Enter or by a click, also in the card already open: the panel closes,
// the caret is at the place, the keyboard in the editor and the tree on that card.
TEST_F(KeyboardOwnerTest, AFindHitSendsTheKeyboardToThePlaceFound) {
  write_in_b();
  const auto hit = [this](std::string_view title, std::uint64_t at) {
    CorpusHit h;
    h.card_id = id(title);
    h.title = std::string(title);
    h.snippet = "片段";
    h.body_span = std::make_pair(at, at + 1);
    return h;
  };
  for (const bool by_click : {false, true}) {
    for (const char* title : {"乙", "丙"}) {
      SCOPED_TRACE(std::string(title) + (by_click ? " by click" : " by Enter"));
      write_in_b();
      app.keys().run(tessomar::Action::FindAll);
      pass();
      tsm_desktop_test::state_of(app.studio()).find_hits = {hit(title, 2)};
      pass();
      if (by_click) {
        QWidget* row = find("find-hit-0");
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        pass();
      } else {
        press(Qt::Key_Return);
      }
      EXPECT_EQ(app.frame().state().overlay, OverlayId{});
      EXPECT_EQ(app.save().state().editing_id, id(title));
      EXPECT_EQ(app.cards().state().selected_id, id(title));
      EXPECT_EQ(app.editor()->caret_char(), 2u);
      EXPECT_TRUE(editor()->hasFocus());
      const std::string text = app.editor()->text();
      type("K");
      std::string typed = text;
      typed.insert(tessomar_common::utf8::char_to_byte(text, 2), "K");
      EXPECT_EQ(app.editor()->text(), typed);
    }
  }
}

// Tab from where each dialog opens goes round every control of it, each showing the ring as it
// holds the keyboard; Enter on the export dialog's format tab exports.
TEST_F(KeyboardOwnerTest, TabReachesEveryControlOfTheExportAndNewProjectDialogsWithAVisibleRing) {
  struct Dialog {
    const char* name;
    std::function<void(KeyboardOwnerTest&)> open;
    // What holds the keyboard when the dialog opens.
    QString first;
    std::vector<QString> controls;
  };
  const std::vector<Dialog> dialogs = {
      {"export",
       [](KeyboardOwnerTest& t) {
         t.write_in_b();
         t.app.exports().open_export(std::nullopt);
       },
       "expfmt-PDF",
       {"expfmt-PDF", "expfmt-DOCX", "expfmt-EPUB", "expfmt-Markdown", "export-more", "export-cancel", "export-do"}},
      {"new project",
       [](KeyboardOwnerTest& t) {
         t.app.shell().navigate(Screen::projects);
         t.app.library().open_new_project();
       },
       {},
       {"np-close", "np-create", "np-cancel"}},
  };
  auto* ring = find<ui::FocusRing>("focus-ring");
  ASSERT_NE(ring, nullptr);
  for (const Dialog& dialog : dialogs) {
    SCOPED_TRACE(dialog.name);
    dialog.open(*this);
    settle();
    if (!dialog.first.isEmpty()) {
      ASSERT_NE(QApplication::focusWidget(), nullptr);
      EXPECT_EQ(QApplication::focusWidget()->objectName(), dialog.first);
    }
    std::set<QString> reached;
    int categories = 0;
    for (int i = 0; i < 80; ++i) {
      press(Qt::Key_Tab);
      QWidget* at = QApplication::focusWidget();
      ASSERT_NE(at, nullptr);
      reached.insert(at->objectName());
      if (at->objectName().startsWith("np-cat-")) categories += 1;
      // The ring goes round the control itself, never round a pane holding it.
      EXPECT_EQ(ring->ringed(), ui::ring_target(at)) << at->objectName().toStdString();
      EXPECT_TRUE(ring->isVisible()) << at->objectName().toStdString();
    }
    for (const QString& control : dialog.controls) EXPECT_TRUE(reached.count(control)) << control.toStdString();
    if (dialog.first.isEmpty()) {
      EXPECT_GT(categories, 0);
      EXPECT_FALSE(reached.count("np-tpls"));
    }
  }
  // Enter on a format tab chooses it and exports.
  app.library().close_new_project();
  app.shell().navigate(Screen::studio);
  write_in_b();
  app.exports().open_export(std::nullopt);
  settle();
  find("expfmt-Markdown")->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Return);
  EXPECT_EQ(app.exports().dialog().format, 3);
  EXPECT_TRUE(app.exports().dialog().running);
}

}  // namespace
}  // namespace tsm_studio_test
