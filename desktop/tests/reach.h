#pragma once
// The harness of the reach test (desktop/tests/reach_test.cpp): the window a row runs in, the row
// itself and the stages several features' rows share. Each feature keeps its rows in its own
// folder (<feature>/tests/reach_rows.cpp); the test gathers them into one table.

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/tests/support.h"
#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/account/account.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/export_folder.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/cards_state.h"
#include "desktop/chat/chat.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/components/typeset_pages.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/library/library.h"
#include "desktop/palette/palette.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/search/search.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/system_open.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/tray/tests/fake_backends.h"
#include "desktop/tray/tray.h"
#include "desktop/tests/fake_opener.h"
#include "desktop/update/tests/fake_works.h"
#include "desktop/update/update.h"
#include "desktop/settings/settings_bodies.h"
#include "export/fonts.h"
#include "workspace/store.h"

namespace tsm_reach {

using namespace tsm_studio_test;

struct ReachWindow;

// How the author starts an operation: a left click on the element with this id, this chord pressed
// where the keyboard is, or this text typed there.
struct Start {
  std::optional<QString> click = std::nullopt;
  std::optional<QKeyCombination> chord = std::nullopt;
  // Where in the element the click falls, when not at its centre.
  std::optional<QPoint> at = std::nullopt;
  // A double click in place of the click.
  bool twice = false;
  std::optional<QString> type = std::nullopt;
  // A click on this item of the tray menu, or a press of the global hotkey, through the stand-ins
  // of the status item and the hotkey (the offscreen platform has neither).
  std::optional<std::string> tray_item = std::nullopt;
  bool hotkey = false;
};

struct Row {
  const char* operation;
  std::function<void(ReachWindow&)> stage;
  Start start;
  std::function<bool(ReachWindow&)> ran;
};

struct ReachWindow : StudioTest {
  KeyDispatcher dispatcher;
  // Nothing an operation opens reaches the desktop.
  tsm_desktop_test::FakeOpener opener{env.tmp.path(), 0};
  // The folder pickers were asked.
  bool picked = false;
  // The operation was started: what shows it may come from a thread of its own, and is waited for.
  bool started = false;
  fs::path root;
  // Whether the import asked the author for files.
  bool import_asked = false;
  // The tray's stand-in status item and hotkey, and whether its Quit item asked to quit.
  std::shared_ptr<tsm_tray_test::TrayLog> tray_log = std::make_shared<tsm_tray_test::TrayLog>();
  std::shared_ptr<tsm_tray_test::HotkeyLog> hotkey_log = std::make_shared<tsm_tray_test::HotkeyLog>();
  bool quit_asked = false;
  // A second book, for the tray's recent projects.
  fs::path other;

  void SetUp() override {
    // A toast an operation shows stays until the next one: the machine may be slower than its timer.
    app.set_toast_timer([](int, std::function<void()>) {});
    keys::install(dispatcher, [this] { return &app.keys(); });
    qApp->installEventFilter(&dispatcher);
    root = make_book("\u4e66");
    tsm_test::write_file(root / "\u8bd7.typ", "= \u8bd7\n");
    open_and_wait(root.string());
    app.library().pick_import_paths = [this](QWidget*) -> std::optional<std::vector<std::string>> {
      import_asked = true;
      return std::nullopt;
    };
    app.tray().setup(std::make_unique<tsm_tray_test::FakeTray>(tray_log),
                     std::make_unique<tsm_tray_test::FakeHotkey>(hotkey_log));
    // The gate and the quit itself are the quit path's own; the row shows the item reaches them.
    app.tray().quit = [this] { quit_asked = true; };
    app.tray().close_timer = [](int, std::function<void()>) {};
  }
  void TearDown() override {
    qApp->removeEventFilter(&dispatcher);
    // A companion call some rows keep under way (`ai_running`) may end now.
    tsm_test::write_file(env.tmp / "never", "");
    tsm_desktop_test::finish_background_work();
    i18n::EN = false;
  }
  void TestBody() override {}

  // The pool's work only: an AI run of some rows stays under way on its thread until the row ends.
  void settle() {
    tsm_desktop_test::finish_pool_work();
    pass();
  }
  bool shown(const char* id) {
    QWidget* w = find(id);
    return w != nullptr && w->isVisible();
  }
  // The settings page on `category`.
  void settings(SettingsCategory category) {
    app.shell().navigate(Screen::settings);
    app.settings().pick_category(category);
    settle();
  }
  // The folder pickers answer with `folder`, or as dismissed.
  void picker(std::optional<std::string> folder) {
    app.library().pick_one_folder = [this, folder](QWidget*) {
      picked = true;
      return folder ? std::optional(std::vector<std::string>{*folder}) : std::nullopt;
    };
  }
  // The opener was handed `address`, or anything when none is named. It runs detached: once the
  // operation was started it is waited for.
  bool opened(const std::optional<std::string>& address = std::nullopt) {
    auto seen = [&] { return address ? opener.seen() == "1\n" + *address + "\n" : !opener.seen().empty(); };
    return started ? QTest::qWaitFor(seen, 60000) : seen();
  }
  // A writing card in the editor, the keyboard in it.
  void writing(std::string_view title) {
    ASSERT_TRUE(app.studio().select(id(title)));
    app.frame().set_mode(StudioMode::body);
    settle();
  }
  // The companion's answer to `command` in this project: `line`, once `gate` exists when one is
  // given.
  void answer(const std::string& command, const std::string& line, const std::optional<fs::path>& gate = std::nullopt) {
    nlohmann::json entry = {{"match", {"--json", "--project", root.string(), command}}, {"stdout", {line}}};
    if (gate) entry["delay_until"] = gate->string();
    const fs::path file = env.tmp / "script.json";
    tsm_test::write_file(file, nlohmann::json::array({entry}).dump());
    standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  }
  // Runs the typesetting that `start` begins, with `pages` page images put in the run's folder
  // before the companion answers `line`.
  void typeset(const std::string& command, const std::string& line, int pages, const std::function<void()>& start,
               const std::function<std::optional<std::string>()>& dir) {
    const fs::path gate = env.tmp / "gate";
    fs::remove(gate);
    answer(command, line, gate);
    start();
    ASSERT_TRUE(dir());
    fs::create_directories(*dir());
    for (int n = 1; n <= pages; ++n) tsm_test::write_file(fs::path(*dir()) / ("page-" + std::to_string(n) + ".png"), "png");
    tsm_test::write_file(gate, "");
    settle();
  }
  int book_scroll() { return find<ui::TypesetPages>("book-pages")->verticalScrollBar()->value(); }
};

// Stages shared by several features' rows.
void card_in_editor(ReachWindow& w);
void on_storage(ReachWindow& w);
void on_about(ReachWindow& w);
void shortcuts_open(ReachWindow& w);
// The new-project dialog over the projects page, the keyboard in its title.
void naming_new_project(ReachWindow& w);
bool keyboard_in(QWidget* widget);
bool keyboard_in_editor(ReachWindow& w);
std::string editing_title(ReachWindow& w);
// The stitch view shows a typeset book of `pages` pages.
void stitched(ReachWindow& w, int pages, const std::optional<std::string>& scope = std::nullopt);
bool export_shown(ReachWindow& w);
// The AI panel open beside 甲, its runs answered by the companion with `line`.
void ai_open_answering(ReachWindow& w, const std::string& line);
void ai_open(ReachWindow& w);
void ai_typeset_tab(ReachWindow& w);
// Once the operation was started, what shows it may come from the run's own thread.
bool ai_eventually(ReachWindow& w, const std::function<bool()>& shows);
// The command palette open with `query` typed.
void palette_with(ReachWindow& w, const std::string& query);
// A preference of the author's own, `slug` of `kind` holding `content`, added through the companion.
void pref_asset(const std::string& kind, const std::string& slug, const std::string& content);
// The wall of the folder 卷一, its title in the header.
void wall_of_folder(ReachWindow& w);
// A rename of `title`'s node started in the content header.
bool renamed_in_header(ReachWindow& w, std::string_view title);
// The self-update: a configured server, stand-in work, and a relaunch that only writes its log.
tsm_update_test::FakeUpdate& update_fake();
tessomar_desktop::UpdateState& update_of(ReachWindow& w);
void update_row(ReachWindow& w, const std::function<void(tessomar_desktop::UpdateState&)>& set);
void recent_in_tray(ReachWindow& w);

// Each feature's rows, in its folder.
std::vector<Row> palette_rows();
std::vector<Row> analysis_rows();
std::vector<Row> settings_rows();
std::vector<Row> export_rows();
std::vector<Row> chat_rows();
std::vector<Row> cards_rows();
std::vector<Row> editor_rows();
std::vector<Row> studio_rows();
std::vector<Row> keys_rows();
std::vector<Row> ai_rows();
std::vector<Row> cloud_rows();
std::vector<Row> account_rows();
std::vector<Row> rooms_rows();
std::vector<Row> update_rows();
std::vector<Row> tray_rows();
std::vector<Row> timeline_rows();

}  // namespace tsm_reach
