// Every operation an author can start from the window, one row each: how the author starts it (a
// click on an element, a key chord) and what in the window shows that it ran. A row stages the
// window first (a project open, a card in the editor, a panel shown) and gets a fresh window.
// Adding an operation is adding a row.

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

namespace tsm_studio_test {
namespace {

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

// Stages shared by several rows.
void card_in_editor(ReachWindow& w) { w.writing("\u7532"); }
void on_look(ReachWindow& w) {
  w.settings(SettingsCategory::look);
  // The style and font lists land during the first pass and rebuild the category once more; the
  // second pass lays that body out.
  w.settle();
}
void on_storage(ReachWindow& w) { w.settings(SettingsCategory::store); }
void on_about(ReachWindow& w) { w.settings(SettingsCategory::about); }
void on_ai(ReachWindow& w) { w.settings(SettingsCategory::ai); }
// The AI category with its state as `set` leaves it.
std::function<void(ReachWindow&)> ai_with(std::function<void(tessomar_desktop::EnginesState&)> set) {
  return [set = std::move(set)](ReachWindow& w) {
    on_ai(w);
    set(tsm_desktop_test::state_of(w.app.settings()).engines);
    w.settle();
  };
}
std::function<void(ReachWindow&)> ai_model(tessomar_desktop::embed::ModelState::Kind kind) {
  return ai_with([kind](tessomar_desktop::EnginesState& en) { en.embed_state = {kind, 1, 2, ""}; });
}
const tessomar_desktop::EnginesState& engines_of(ReachWindow& w) { return w.app.settings().state().engines; }
const tessomar_desktop::engines::EnginePanel& panel_of(ReachWindow& w) { return engines_of(w).engine_panel; }
void engine_asked(ReachWindow& w) {
  on_ai(w);
  w.app.settings().click_engine("cloud");
  w.settle();
}
void projects_controls(ReachWindow& w) {
  on_storage(w);
  w.app.settings().toggle_projects_controls();
  w.settle();
}
void export_controls(ReachWindow& w) {
  on_storage(w);
  w.app.settings().toggle_export_controls();
  w.settle();
}
std::optional<std::string> pref(const char* key) { return tessomar_workspace::pref_get(key); }
// A card in the editor, the keyboard in its text.
void typing_in_card(ReachWindow& w) {
  w.writing("\u7532");
  w.app.editor()->editor_widget()->setFocus(Qt::MouseFocusReason);
  w.settle();
}
// A card with two sections in the editor, the caret in the second.
void sections_in_editor(ReachWindow& w) {
  w.writing("\u7532");
  w.app.editor()->replace_all_as_one_edit("# \u4e00\n\n\u7532\n\n# \u4e8c\n\n\u4e59\n");
  // The status line names the section once the typing has paused.
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    return w.shown("outline-slot");
  }, 20000));
}
void shortcuts_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.frame().toggle_overlay(StudioOverlay::shortcuts);
  w.settle();
}
void jump_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.palette().toggle_jump();
  w.settle();
}
// The jump list open, `query` typed into its search field.
void jump_typed(ReachWindow& w, const char* query) {
  jump_open(w);
  tsm_desktop_test::type_text(QApplication::focusWidget(), QString::fromUtf8(query));
  w.settle();
}
void jump_narrowed(ReachWindow& w) { jump_typed(w, "\u4e01"); }
void jump_on_prose(ReachWindow& w) { jump_typed(w, "\u7684"); }
// The card's own search open over "甲的正文，乙的正文", "的" typed: the first match selected.
void text_search_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.editor()->replace_all_as_one_edit("\u7532\u7684\u6b63\u6587\uff0c\u4e59\u7684\u6b63\u6587");
  w.app.studio().open_text_search();
  w.settle();
  tsm_desktop_test::type_text(QApplication::focusWidget(), QString::fromUtf8("\u7684"));
  w.settle();
}
int selection_start(ReachWindow& w) { return w.app.editor()->plain_editor()->textCursor().selectionStart(); }
// A new card made by key, its name being typed in the editor's title.
void naming_new_card(ReachWindow& w) {
  w.writing("\u7532");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
  w.settle();
}
// The folder 卷一 being renamed in its tree row.
void renaming_folder(ReachWindow& w) {
  w.writing("\u7532");
  w.app.cards().start_rename(w.id("\u5377\u4e00"), false);
  w.settle();
}
void home_with_card(ReachWindow& w) {
  w.writing("\u7532");
  w.app.shell().navigate(Screen::home);
  w.settle();
}
// The card 甲 in the editor, the caret after its second character, and the home page shown.
void home_with_caret_inside(ReachWindow& w) {
  w.writing("\u7532");
  w.app.editor()->move_caret_to_char(2);
  w.app.shell().navigate(Screen::home);
  w.settle();
}
// The keyboard is on the page of `screen`, shown, and not nowhere.
bool keyboard_on_page(ReachWindow& w, Screen screen, const char* page) {
  QWidget* focused = QApplication::focusWidget();
  QWidget* frame = w.find(page);
  return w.app.shell().state().screen == screen && focused != nullptr && focused->isVisible() && frame != nullptr &&
         (focused == frame || frame->isAncestorOf(focused));
}
// The new-project dialog over the projects page, the keyboard in its title.
void naming_new_project(ReachWindow& w) {
  w.app.shell().navigate(Screen::projects);
  w.app.library().open_new_project();
  w.settle();
  w.app.library().new_project_title_input()->editor_widget()->setFocus(Qt::MouseFocusReason);
  w.settle();
}
// The projects page shown, the keyboard in its search.
void projects_shown(ReachWindow& w) {
  w.app.shell().navigate(Screen::projects);
  w.settle();
}
// The wall of the whole project, the folder 卷一 selected on it.
void folder_picked_on_wall(ReachWindow& w) {
  w.writing("\u7532");
  w.app.frame().set_mode(StudioMode::wall);
  tsm_desktop_test::state_of(w.app.cards()).selected_id = w.id("\u5377\u4e00");
  w.settle();
  w.find("studio")->setFocus(Qt::MouseFocusReason);
  w.settle();
}
void wall_shown(ReachWindow& w) {
  w.app.frame().set_mode(StudioMode::wall);
  w.settle();
}
// The wall shown while the card 甲 stays in the editor.
void wall_shown_beside_card(ReachWindow& w) {
  w.writing("\u7532");
  wall_shown(w);
}
bool keyboard_in(QWidget* widget) { return widget != nullptr && QApplication::focusWidget() == widget; }
bool keyboard_in_editor(ReachWindow& w) { return keyboard_in(w.app.editor()->editor_widget()); }
std::string editing_title(ReachWindow& w) {
  const auto* card = w.app.save().state().editing_id ? w.app.session().card(*w.app.save().state().editing_id) : nullptr;
  return card != nullptr ? card->title : std::string();
}
void analysis_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.analysis().toggle();
  w.settle();
}
// A Typst card in the editor; its typesetting answers at once with no pages.
void typst_in_editor(ReachWindow& w) {
  w.writing("\u8bd7");
  w.answer("preview-typst", "{\"pages\":0}");
}
// The Typst card's preview shows one page with a mail link over its top.
void typst_page_with_link(ReachWindow& w) {
  w.writing("\u8bd7");
  w.typeset("preview-typst",
            "{\"pages\":1,\"links\":[{\"url\":\"mailto:a@example.org\",\"page\":1,\"x\":0.1,\"y\":0.1,\"w\":0.5,\"h\":0.1}]}",
            1, [&w] { w.app.exports().toggle_body_preview(); }, [&w] { return w.app.exports().preview().card_preview_dir; });
}
// The stitch view shows a typeset book of `pages` pages.
void stitched(ReachWindow& w, int pages, const std::optional<std::string>& scope = std::nullopt) {
  w.app.exports().scope_book_to(scope);
  w.typeset("preview-book", "{\"pages\":" + std::to_string(pages) + ",\"words\":9}", pages,
            [&w] {
              w.app.frame().set_mode(StudioMode::stitch);
              w.pass();
            },
            [&w] { return w.app.exports().preview().book_preview_dir; });
}
void long_book(ReachWindow& w) { stitched(w, 12); }
// The card menu of the folder 卷一.
void folder_menu(ReachWindow& w) {
  w.writing("\u7532");
  w.app.shell().open_card_menu(w.id("\u5377\u4e00"), 320, 200);
  w.settle();
}
// The export dialog over the card in the editor, its options shown, the companion answering an
// export at once.
void export_open(ReachWindow& w) {
  w.writing("\u7532");
  // The script is in place before the opening reads the style list in the background: the
  // environment is not changed while a companion starts.
  const fs::path file = w.env.tmp / "out" / "book.pdf";
  const nlohmann::json entry = {{"match", {"--project", w.root.string(), "--json", "pdf"}},
                                {"stdout", {nlohmann::json({{"path", file.string()}}).dump()}},
                                {"then_touch", file.string()}};
  tsm_test::write_file(w.env.tmp / "script.json", nlohmann::json::array({entry}).dump());
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", (w.env.tmp / "script.json").string());
  w.app.exports().open_export(std::nullopt);
  w.app.exports().toggle_export_more();
  w.app.exports().choose_export_dir_once((w.env.tmp / "out").string());
  w.settle();
}
bool export_shown(ReachWindow& w) { return w.shown("export-box"); }
void long_book_at_its_end(ReachWindow& w) {
  stitched(w, 12);
  w.find<ui::TypesetPages>("book-pages")->scroll_to_page(11);
}

// The chat page, with a turn of five hits of two projects whose answer is staged.
tessomar_desktop::ChatState& chat_of(ReachWindow& w) { return tsm_desktop_test::state_of(w.app.chat()); }
void on_chat(ReachWindow& w) {
  w.app.shell().navigate(tessomar_desktop::Screen::chat);
  w.settle();
}
void chat_turn(ReachWindow& w, tessomar_desktop::chat::AnswerState answer) {
  on_chat(w);
  tessomar_desktop::chat::Turn t;
  t.question = "q";
  t.said = i18n::Phrase("s");
  for (int i = 0; i < 5; ++i) {
    tessomar_desktop::chat::AskHit h;
    h.card_id = "c" + std::to_string(i);
    h.project_name = i < 3 ? "A" : "B";
    h.project_path = "/nowhere/" + h.project_name;
    h.title = "t";
    h.snippet = "s";
    t.hits.push_back(h);
  }
  t.answer = std::move(answer);
  t.answer_recorded = true;
  chat_of(w).turns.push_back(std::move(t));
  w.app.notify();
  w.settle();
}
void chat_turn_plain(ReachWindow& w) { chat_turn(w, tessomar_desktop::chat::NoAnswer{}); }
void chat_history(ReachWindow& w) {
  on_chat(w);
  chat_of(w).sessions.push_back({"gone", "t", "", 0, 0, 1});
  chat_of(w).history_total = 1;
  w.app.notify();
  w.settle();
}
void chat_clear_counted(ReachWindow& w) {
  on_chat(w);
  chat_of(w).clear_confirm_open = true;
  chat_of(w).clear_count = 0;
  w.app.notify();
  w.settle();
}

// The AI panel.
// The panel open beside 甲, its runs answered by the companion with `line`.
void ai_open_answering(ReachWindow& w, const std::string& line) {
  w.writing("\u7532");
  w.answer("ai", line);
  w.app.ai().open_panel();
  w.settle();
}
void ai_open(ReachWindow& w) { ai_open_answering(w, R"({"data":{"spans":[{"start":0,"end":1,"advice":"x"}]}})"); }
void ai_wait_idle(ReachWindow& w) {
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.app.ai().state().retiring.empty(); }, 20000));
  w.settle();
}
// A check result shown, from a run on 甲.
void ai_check_result(ReachWindow& w) {
  ai_open(w);
  w.app.ai().run();
  ai_wait_idle(w);
}
void ai_typst_result(ReachWindow& w) {
  ai_open_answering(w, R"({"compiled":true,"typst":"= T"})");
  w.app.ai().set_tab(tessomar_desktop::ai::AiTab::typeset);
  w.app.ai().run();
  ai_wait_idle(w);
}
// A check run under way: the companion waits for a file that never comes.
void ai_running(ReachWindow& w) {
  w.writing("\u7532");
  w.answer("ai", "{}", w.env.tmp / "never");
  w.app.ai().open_panel();
  w.app.ai().run();
  w.settle();
}
void ai_running_elsewhere(ReachWindow& w) {
  ai_running(w);
  w.app.ai().set_tab(tessomar_desktop::ai::AiTab::coach);
  w.settle();
}
void ai_result_elsewhere(ReachWindow& w) {
  ai_check_result(w);
  w.writing("\u4e59");
}
void ai_rerun_asked(ReachWindow& w) {
  ai_check_result(w);
  w.app.ai().lifecycle_request(true);
  w.settle();
}
void ai_typeset_tab(ReachWindow& w) {
  ai_open(w);
  w.app.ai().set_tab(tessomar_desktop::ai::AiTab::typeset);
  w.settle();
}
// The typesetting tab with a request typed in its box.
void ai_request_typed(ReachWindow& w) {
  ai_typeset_tab(w);
  w.app.ai().typeset_hint_input()->set_text("\u6807\u9898\u5c45\u4e2d");
  w.settle();
}
// The typesetting tab listing the request `p1` the companion keeps.
void ai_request_kept(ReachWindow& w) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(tessomar_desktop::jobs::call(tessomar_desktop::ai::save_prompt_args("p1", "N"), {.limit = 60s, .input = std::string("\u5185\u5bb9"), .feed = tessomar_desktop::jobs::Feed::exact})
                  .ok());
  ai_typeset_tab(w);
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    const auto& p = w.app.ai().state().prompts;
    return !p.listing && p.rows && p.rows->size() == 1;
  }, 60000));
  w.settle();
}
const AiPanelState& ai_shown(ReachWindow& w) { return *w.app.ai().state().current; }
// A run that failed with the server's own words behind its plain line.
void ai_failed_with_detail(ReachWindow& w) {
  ai_open(w);
  AiPanelState& shown = *tsm_desktop_test::state_of(w.app.ai()).current;
  shown.error = i18n::Phrase("HTTP 500");
  shown.error_detail = tessomar_desktop::ErrorDetail{i18n::Phrase("HTTP 500"), "{\"error\":\"model not loaded\"}"};
  w.app.notify();
  w.settle();
}
// The review status of the first suggestion of the shown result.
int ai_first_status(ReachWindow& w) {
  const auto* found = std::get_if<tessomar_desktop::ai::Suggestions>(&*ai_shown(w).result);
  return found != nullptr && !found->spans.empty() ? found->spans[0].status : -1;
}
// A check result with one suggestion ignored.
void ai_suggestion_ignored(ReachWindow& w) {
  ai_check_result(w);
  w.app.ai().ignore_span(0);
  w.settle();
}
// A check result with the pointer over its first row, which shows the never-again button.
void ai_row_hovered(ReachWindow& w) {
  ai_check_result(w);
  QEnterEvent hover(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QApplication::sendEvent(w.find("ai-suggestion-0"), &hover);
  w.settle();
}
// A check result whose suggestion list has the keyboard.
void ai_list_focused(ReachWindow& w) {
  ai_check_result(w);
  QApplication::setActiveWindow(&w.window);
  w.find("ai-suggestions")->setFocus();
  w.settle();
}
void ai_batch_asked(ReachWindow& w, tessomar_desktop::ai::ReviewRequest kind) {
  ai_check_result(w);
  w.app.ai().review_request(kind);
  w.settle();
}
// A batch accept done, its undo offered.
void ai_batch_done(ReachWindow& w) {
  ai_batch_asked(w, tessomar_desktop::ai::ReviewRequest::accept_all);
  w.app.ai().review_confirm();
  ASSERT_TRUE(QTest::qWaitFor([&w] { return !ai_shown(w).review_call; }, 20000));
  w.settle();
}
// A check result with a finding held back by the author's rules.
void ai_held_back(ReachWindow& w) {
  ai_open_answering(w, R"({"data":{"spans":[{"start":0,"end":1,"advice":"x"}],)"
                       R"("blockedByRules":[{"original":"a","advice":"b","rule":"r","intent":"protect"}]}})");
  w.app.ai().run();
  ai_wait_idle(w);
}
// Once the operation was started, what shows it may come from the run's own thread.
bool ai_eventually(ReachWindow& w, const std::function<bool()>& shows) {
  if (!w.started) return shows();
  const bool ok = QTest::qWaitFor(shows, 20000);
  w.settle();
  return ok;
}

// The panel open beside 甲 with a companion that takes one character a call: 甲 is a long card.
void ai_long_card(ReachWindow& w) {
  w.writing("\u7532");
  auto& state = tsm_desktop_test::state_of(w.app.ai());
  state.caps_requested = true;
  state.caps = tessomar_desktop::ai::AiCaps{{1, 1, 1, 1}, std::nullopt};
  w.app.ai().open_panel();
  w.settle();
}
// The plan of 甲 waiting for the author's word.
void ai_long_planned(ReachWindow& w) {
  ai_long_card(w);
  w.app.ai().run();
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.app.ai().state().current->confirm.has_value(); }, 60000));
  w.settle();
}
// A long run of 甲 under way, two parts planned.
void ai_long_streaming(ReachWindow& w) {
  ai_long_card(w);
  AiPanelState& s = *tsm_desktop_test::state_of(w.app.ai()).current;
  s.running = true;
  s.progress.emplace();
  s.progress->planned = 2;
  w.app.notify();
  w.settle();
}
void ai_long_typeset(ReachWindow& w) {
  ai_long_card(w);
  w.app.ai().set_tab(tessomar_desktop::ai::AiTab::typeset);
  w.app.ai().run();
  w.settle();
}
// A finished run whose companion has not ended for long.
void ai_slot_stuck(ReachWindow& w) {
  ai_long_card(w);
  auto& state = tsm_desktop_test::state_of(w.app.ai());
  state.retiring.insert(99);
  state.retire_stuck = true;
  w.app.notify();
  w.settle();
}

// The command palette open with `query` typed.
void palette_with(ReachWindow& w, const std::string& query) {
  w.app.palette().toggle();
  w.settle();
  w.app.palette().cmdk_input()->replace_all_as_one_edit(query);
  w.settle();
}

// The insert palette open over 甲 being written; its search of other projects never starts by
// itself, so that a stage's hits stay.
void insert_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.search().search_timer = [](int, std::function<void()>) {};
  w.app.palette().open_palette();
  w.settle();
}
// The insert palette offering, after the book's cards, a card of another project.
void insert_with_far_card(ReachWindow& w) {
  const std::filesystem::path other = w.env.tmp / "\u522b\u5904";  // 别处
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(other, "\u522b\u5904"));
  tsm_test::write_file(other / "\u8fdc\u65b9.md", "# \u8fdc\u65b9\n\n\u8fdc\u65b9\u7684\u7b2c\u4e00\u53e5\u3002\n");  // 远方
  auto opened = tessomar_project::Project::open_impl(other, false);
  ASSERT_TRUE(opened);
  insert_open(w);
  w.app.palette().palette_input()->replace_all_as_one_edit("\u6b63\u6587");  // 正文
  CorpusHit hit;
  hit.project = "\u522b\u5904";
  hit.project_path = other.string();
  hit.card_id = opened->list_cards().front().id;
  hit.title = "\u8fdc\u65b9";
  w.app.palette().show_palette_hits({hit});
  w.settle();
}
// The title of the insert palette's first row.
std::string first_offered(ReachWindow& w) {
  const auto& targets = w.app.palette().palette_targets();
  const Card* c = targets.empty() ? nullptr : w.app.session().card(targets[0].card_id);
  return c != nullptr ? c->title : std::string("?");
}
bool quoted(ReachWindow& w, const std::string& title) {
  const auto has = [&w, &title] { return w.app.editor()->text().find("\u5f15\u81ea\u300a" + title + "\u300b") != std::string::npos; };
  if (!w.started) return has();
  const bool ok = QTest::qWaitFor(has, 20000);
  w.settle();
  return ok;
}

// The preferences category, its kinds' pages and the dialogs over one asset.
void pref_asset(const std::string& kind, const std::string& slug, const std::string& content) {
  using namespace std::chrono_literals;
  auto out = tessomar_desktop::jobs::call({"--json", "prefs", "add", "--name=N", "--", kind, slug}, {.limit = 20s, .input = content, .feed = tessomar_desktop::jobs::Feed::exact});
  ASSERT_TRUE(out) << out.error().message;
}
// The export dialog's options with one style of the author's listed after the built-in layouts.
void export_with_my_style(ReachWindow& w) {
  pref_asset("style", "warm", "#set text(size: 11pt)\n");
  export_open(w);
  ASSERT_TRUE(w.wait([&w] { return w.shown("expcustom-warm"); }));
}
// The wall of the folder 卷一, its title in the header.
void wall_of_folder(ReachWindow& w) {
  w.writing("\u7532");
  tsm_desktop_test::state_of(w.app.cards()).selected_id = w.id("\u5377\u4e00");
  w.app.frame().set_mode(StudioMode::wall);
  w.settle();
}
// A rename of `title`'s node started in the content header.
bool renamed_in_header(ReachWindow& w, std::string_view title) {
  return w.app.cards().state().renaming == std::optional(std::pair(w.id(title), true)) && w.shown("content-rename-slot");
}
void on_prefs(ReachWindow& w) {
  pref_asset("prompt", "tone", "plain");
  w.settings(SettingsCategory::prefs);
}
void on_prompts(ReachWindow& w) {
  on_prefs(w);
  w.app.settings().open_prefs_kind("prompt");
  w.settle();
}
void on_prompt_examples(ReachWindow& w) {
  on_prompts(w);
  w.app.settings().show_prefs_tab(true);
  w.settle();
}
void on_prompt_pages(ReachWindow& w) {
  for (int i = 1; i <= 9; ++i) pref_asset("prompt", "p" + std::to_string(i), "text");
  on_prompts(w);
}
void on_prompt_page_two(ReachWindow& w) {
  on_prompt_pages(w);
  w.app.settings().step_prefs_page(1);
  w.settle();
}
void pref_detail_open(ReachWindow& w) {
  on_prompts(w);
  w.app.settings().open_pref_detail("prompt", "tone", 0);
  w.settle();
}
void pref_editing(ReachWindow& w) {
  pref_detail_open(w);
  w.app.settings().edit_from_detail();
  w.settle();
}
void pref_delete_asked(ReachWindow& w) {
  pref_detail_open(w);
  w.app.settings().delete_from_detail();
  w.settle();
}
const tessomar_desktop::PrefsState& prefs_of(ReachWindow& w) { return w.app.settings().state().prefs; }

// The typesetting section, its dialogs and the font pack.
const tessomar_desktop::PaperState& paper_of(ReachWindow& w) { return w.app.settings().state().paper; }
// The text-font menu with one font of the pack installed.
void prose_font_menu_open(ReachWindow& w) {
  w.standin.set("TESSOMAR_FONT_SOURCE", (w.env.tmp / "no-fonts").string());
  fs::create_directories(exporter::fonts_dir());
  for (const char* name : {"LXGWWenKai-Regular.ttf", "LXGWWenKai-Bold.ttf"}) tsm_test::write_file(exporter::fonts_dir() / name, "font");
  on_look(w);
  w.app.shell().open_prose_font_menu(100, 100);
  w.settle();
}
void template_menu_open(ReachWindow& w) {
  pref_asset("style", "warm", "#set text(size: 11pt)");
  on_look(w);
  w.app.shell().open_paper_tmpl_menu(100, 100);
  w.settle();
}
void style_is_layout(ReachWindow& w) {
  pref_asset("style", "warm", "#set text(size: 11pt)");
  w.app.exports().pick_pdf_template("warm");
  on_look(w);
}
void style_delete_asked(ReachWindow& w) {
  style_is_layout(w);
  w.app.settings().ask_paper_delete("warm");
  w.settle();
}
void style_edit_typed(ReachWindow& w) {
  style_is_layout(w);
  w.app.settings().open_paper_edit("warm");
  w.app.settings().edit_style_rules_input()->set_text("#set text(size: 12pt)");
  w.settle();
}
void new_style_typed(ReachWindow& w) {
  on_look(w);
  w.app.settings().open_paper_new();
  w.app.settings().style_key_input()->set_text("warm");
  w.app.settings().style_rules_input()->set_text("#set text(size: 11pt)");
  w.settle();
}
void ai_style_typed(ReachWindow& w) {
  on_look(w);
  const fs::path file = w.env.tmp / "script.json";
  tsm_test::write_file(file, R"([{"match":["--json","prefs","ai"],"stdout":["{\"name\":\"Warm\"}"]}])");
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  w.app.settings().open_paper_ai_style();
  w.app.settings().ai_style_input()->set_text("warm");
  w.settle();
}
// The font pack's row, the companion's download answered from a script and logged.
fs::path font_row(ReachWindow& w, bool all_installed) {
  const fs::path log = w.env.tmp / "calls.jsonl";
  w.standin.set("TESSOMAR_STANDIN_LOG", log.string());
  const fs::path file = w.env.tmp / "script.json";
  tsm_test::write_file(file, R"([{"match":["--json","font","download"],"stdout":["{}"]}])");
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  // No font source here: a file in the fonts folder counts as installed whatever its size.
  w.standin.set("TESSOMAR_FONT_SOURCE", (w.env.tmp / "no-fonts").string());
  if (all_installed) {
    fs::create_directories(exporter::fonts_dir());
    for (const char* name : {"LXGWWenKai-Regular.ttf", "LXGWWenKai-Bold.ttf", "NotoSerifCJK-Regular.ttc",
                             "NotoSerifCJK-Bold.ttc", "NotoSansCJK-Regular.ttc", "NotoSansCJK-Bold.ttc"}) {
      tsm_test::write_file(exporter::fonts_dir() / name, "font");
    }
  }
  on_look(w);
  return log;
}
bool font_download_sent(ReachWindow& w, bool force) {
  return ai_eventually(w, [&w, force] {
    std::ifstream in(w.env.tmp / "calls.jsonl");
    for (std::string line; std::getline(in, line);) {
      const nlohmann::json call = nlohmann::json::parse(line);
      if (call["args"].size() > 2 && call["args"][2] == "download" && (call["args"].back() == "--force") == force) {
        return !paper_of(w).font_downloading;
      }
    }
    return false;
  });
}

// Cloud backup's stages.
tessomar_desktop::CloudState& backup_of(ReachWindow& w) { return tsm_desktop_test::state_of(w.app.cloud()); }
void backup_pane(ReachWindow& w, bool enabled, std::optional<bool> syncing) {
  on_storage(w);
  tessomar_desktop::SyncPane pane{tessomar_desktop::SyncPane::Kind::status, {}, {}};
  pane.status.enabled = enabled;
  pane.status.syncing = syncing;
  pane.status.local_books = 1;
  backup_of(w).sync_pane = pane;
  w.app.notify();
  w.settle();
}
void backup_running(ReachWindow& w) { backup_pane(w, true, true); }
void backup_unreadable(ReachWindow& w) {
  on_storage(w);
  backup_of(w).sync_pane = tessomar_desktop::SyncPane{tessomar_desktop::SyncPane::Kind::error, {}, "x"};
  w.app.notify();
  w.settle();
}
void backup_guide(ReachWindow& w) {
  backup_pane(w, false, false);
  w.app.cloud().open_sync_guide();
  w.settle();
}
void backup_guide_result(ReachWindow& w, std::optional<tessomar_desktop::SyncFailure> error) {
  backup_guide(w);
  backup_of(w).sync_guide = tessomar_desktop::SyncGuide::result;
  backup_of(w).upload_all = {tessomar_desktop::UploadAll::Kind::finished, std::nullopt};
  backup_of(w).guide_error = std::move(error);
  w.app.notify();
  w.settle();
}
void backup_stop_asked(ReachWindow& w) {
  backup_running(w);
  w.app.cloud().open_sync_stop();
  w.settle();
}
void backup_needs_rebuild(ReachWindow& w) {
  backup_running(w);
  backup_of(w).backup_error = tessomar_desktop::SyncFailure{"x", true};
  w.app.notify();
  w.settle();
}
// The account's stages.
const tessomar_desktop::AccountState& account_of(ReachWindow& w) { return w.app.account().state(); }
void signed_out_gate(ReachWindow& w) {
  tsm_desktop_test::state_of(w.app.account()).signed_in = false;
  w.settle();
}
// A sign-in whose companion never reports a code.
void connecting_for_good(ReachWindow& w) {
  const fs::path file = w.env.tmp / "login-script.json";
  tsm_test::write_file(file, R"([{"match":["--json","auth","login","--device"],"hang":true}])");
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  signed_out_gate(w);
  w.app.account().start_device_login();
  w.settle();
}
void code_waiting(ReachWindow& w) {
  signed_out_gate(w);
  w.app.account().start_device_login();
  ASSERT_TRUE(QTest::qWaitFor([&] { return account_of(w).login_pending.has_value(); }, 60000));
  w.settle();
}
void on_account_page(ReachWindow& w) {
  w.app.shell().show(tessomar_desktop::Screen::account);
  tsm_desktop_test::state_of(w.app.account()).status = tessomar_desktop::AccountStatus{"a@b.example", "Amy"};
  w.settle();
}

// Sharing's stages: the companion answers the book's `collab` calls from a script; a member is
// present in a live session that the status asks for.
constexpr const char* kMember = "BBBBBBBBBBBBBBBBBBBBBA";
constexpr const char* kInvite = "uQ-8jmE95QXZLqtc_LeDUw";
tessomar_desktop::rooms::Rooms& rooms_of(ReachWindow& w) { return w.app.rooms(); }
void share_script(ReachWindow& w, const nlohmann::json& status, bool host_stays = true) {
  const auto on = [&w](std::vector<std::string> words, nlohmann::json out) {
    std::vector<std::string> match = {"--json", "--project", w.root.string(), "collab"};
    match.insert(match.end(), words.begin(), words.end());
    return nlohmann::json{{"match", match}, {"stdout", {out.dump()}}};
  };
  nlohmann::json host = on({"host"}, {{"event", "phase"}, {"phase", "online"}});
  host["stdout"].push_back(nlohmann::json({{"event", "presence"}, {"member", kMember}, {"online", true}}).dump());
  if (host_stays) {
    host["hang"] = true;
  } else {
    host["exit"] = 1;
  }
  const nlohmann::json entries = {on({"status"}, status),
                                  on({"sync", "--allow-empty"}, {{"synced", true}}),
                                  on({"sync"}, {{"synced", true}, {"emptied", {"\u7532.md"}}}),
                                  on({"enable"}, {{"enabled", true}}),
                                  on({"invite"}, {{"link", "tessomar://join/x"}, {"published", true}, {"invite", kInvite}}),
                                  on({"remove"}, {{"removed", kMember}}),
                                  on({"revoke"}, {{"revoked", kInvite}}),
                                  host};
  tsm_test::write_file(w.env.tmp / "script.json", entries.dump());
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", (w.env.tmp / "script.json").string());
}
bool share_settled(ReachWindow& w) {
  return QTest::qWaitFor([&w] {
    w.settle();
    const tessomar_desktop::CollabEntry* e = rooms_of(w).entry(w.root.string());
    return e && !std::holds_alternative<tessomar_desktop::CollabEntry::Loading>(e->status) && !rooms_of(w).busy(w.root.string());
  }, 60000);
}
void share_open(ReachWindow& w, const nlohmann::json& status, bool host_stays = true) {
  share_script(w, status, host_stays);
  rooms_of(w).open_share(w.root.string());
  ASSERT_TRUE(share_settled(w));
}
void sharing_off(ReachWindow& w) { share_open(w, {{"enabled", false}}); }
void sharing_on(ReachWindow& w) { share_open(w, {{"enabled", true}}); }
void sharing_failed(ReachWindow& w) { share_open(w, {{"shared", true}}); }
// The host's session went online by itself and a member is present.
void sharing_hosted(ReachWindow& w) {
  share_open(w, {{"enabled", true}, {"online_action", "host"}});
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    const tessomar_desktop::CollabSession* s = rooms_of(w).session(w.root.string());
    return s && !s->online.empty();
  }, 60000));
}
// The host's session could not stay: the sharing-on body offers the invite.
void sharing_host_ended(ReachWindow& w) {
  share_open(w, {{"enabled", true}, {"online_action", "host"}}, false);
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    return !rooms_of(w).session(w.root.string()) && w.shown("collab-invite-more");
  }, 60000));
}
void sharing_link(ReachWindow& w) {
  sharing_on(w);
  rooms_of(w).invite_collab(w.root.string());
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    return rooms_of(w).invite(w.root.string()) != nullptr && !rooms_of(w).busy(w.root.string());
  }, 60000));
}
void sharing_link_copied(ReachWindow& w) {
  sharing_link(w);
  rooms_of(w).copy_invite_link(w.root.string());
  w.settle();
}
bool share_closed(ReachWindow& w) { return !rooms_of(w).state().share_target && !w.shown("share-box"); }
bool share_run_ended(ReachWindow& w, const std::function<bool()>& done) {
  return w.started && QTest::qWaitFor([&] {
    w.settle();
    return !rooms_of(w).busy(w.root.string()) && done();
  }, 60000);
}

void backup_project_menu(ReachWindow& w) {
  w.app.shell().navigate(Screen::projects);
  w.settle();
  tessomar_desktop::SyncPane pane{tessomar_desktop::SyncPane::Kind::status, {}, {}};
  pane.status.enabled = true;
  pane.status.syncing = true;
  backup_of(w).sync_pane = pane;
  w.app.shell().open_project_menu(w.root.string(), 100, 100);
  w.settle();
}
void backup_shelf(ReachWindow& w) {
  backup_running(w);
  w.app.cloud().open_shelf(w.root.string(), "\u4e66", false);
  w.settle();
}
void backup_shelf_running(ReachWindow& w) {
  backup_shelf(w);
  w.answer("sync", "", std::nullopt);
  nlohmann::json entry = {{"match", {"--json", "--project", w.root.string(), "sync", "on"}}, {"hang", true}};
  tsm_test::write_file(w.env.tmp / "script.json", nlohmann::json::array({entry}).dump());
  w.app.cloud().submit_shelf();
  w.settle();
}
void backup_restore(ReachWindow& w) {
  backup_running(w);
  w.app.cloud().open_restore();
  w.settle();
}
void backup_restore_staged(ReachWindow& w, bool catalog_ready, bool done) {
  backup_restore(w);
  backup_of(w).restore_dialog->catalog_ready = catalog_ready;
  backup_of(w).restore_dialog->done = done;
  w.app.notify();
  w.settle();
}


// The main road's leftovers: the level keys while the editor has the keyboard.
// 乙 of 卷一 in the editor, the keyboard in its text.
void typing_in_volume(ReachWindow& w) {
  w.writing("\u4e59");
  w.app.editor()->editor_widget()->setFocus(Qt::MouseFocusReason);
  w.settle();
}
// 乙 lifted to the top level just after 卷一, in the editor, the keyboard in its text.
void typing_after_volume(ReachWindow& w) {
  w.app.cards().promote_node(w.id("\u4e59"));
  w.settle();
  typing_in_volume(w);
}
// The title of the first card of 卷一; empty when it has none.
std::string first_in_volume(ReachWindow& w) {
  const auto& order = w.app.session().project()->tree().order;
  const auto kids = order.find(w.id("\u5377\u4e00"));
  if (kids == order.end() || kids->second.empty()) return {};
  const auto* card = w.app.session().card(kids->second.front());
  return card != nullptr ? card->title : std::string();
}
// The card the stage took from the first place of 卷一 (deleted, or moved below the next one).
std::string& first_before() {
  static std::string title;
  return title;
}
// The first card of 卷一 deleted; the sidebar's trash open.
void first_of_volume_deleted(ReachWindow& w) {
  card_in_editor(w);
  first_before() = first_in_volume(w);
  w.app.cards().delete_node(w.id(first_before()));
  w.app.cards().toggle_trash_node();
  w.settle();
}
// 甲 split at its paragraphs, the toast offering the undo.
void card_split(ReachWindow& w) {
  tsm_test::write_file(w.root / "\u7532.md", "\u4e00\u6bb5\u3002\n\n\u4e8c\u6bb5\u3002\n");
  w.app.session().reload();
  card_in_editor(w);
  w.app.cards().do_split(tessomar_project::split::SplitMode::paragraphs);
  w.settle();
}
bool split_undone(ReachWindow& w) {
  const Card* card = w.app.session().card(w.id("\u7532"));
  return card != nullptr && card->kind == tessomar_project::NodeKind::file &&
         w.app.toast().text == std::string(i18n::tr("toast.split_undone"));
}
// The first card of 卷一 moved below the second from the tree, which has the keyboard.
void moved_in_tree(ReachWindow& w) {
  card_in_editor(w);
  first_before() = first_in_volume(w);
  w.app.cards().outline_move(w.id(first_before()), true);
  w.settle();
  w.find("file-tree")->setFocus(Qt::OtherFocusReason);
}
// A card in the editor, the keyboard on the element `id` as Tab leaves it.
void tabbed_to(ReachWindow& w, const char* id) {
  card_in_editor(w);
  w.find(id)->setFocus(Qt::TabFocusReason);
  w.settle();
}
void tabbed_to_wall_segment(ReachWindow& w) { tabbed_to(w, "seg0"); }
void tabbed_to_new(ReachWindow& w) { tabbed_to(w, "sidebar-new"); }
std::optional<std::string> parent_of(ReachWindow& w, std::string_view title) {
  const auto* card = w.app.session().card(w.id(title));
  return card != nullptr ? card->parent : std::optional<std::string>("<gone>");
}

// The self-update: a configured server, stand-in work, and a relaunch that only writes its log.
tsm_update_test::FakeUpdate& update_fake() {
  static tsm_update_test::FakeUpdate fake;
  return fake;
}
tessomar_desktop::UpdateState& update_of(ReachWindow& w) { return tsm_desktop_test::state_of(w.app.update()); }
void update_row(ReachWindow& w, const std::function<void(tessomar_desktop::UpdateState&)>& set) {
  update_fake() = {};
  update_fake().check_answer = tessomar_desktop::updater::CheckOutcome{
      tessomar_desktop::updater::Available{tsm_update_test::FakeUpdate::release()}};
  update_fake().install_on(w.app.update());
  ASSERT_TRUE(tessomar_workspace::pref_set(tessomar_desktop::update::kServerPref, "https://updates.example"));
  update_of(w).install_root = w.env.tmp.path() / "opt" / "tessomar";
  set(update_of(w));
  on_about(w);
}
bool relaunched(ReachWindow&) {
  const std::vector<std::string>& log = update_fake().log;
  return !log.empty() && log.back() == "quit";
}

// Joining a shared book: the home page of an empty library, and the join dialog over it with a
// link typed in; the companion accepts the link and its join stream waits.
void empty_home(ReachWindow& w) {
  w.app.session().unload();
  w.app.shell().navigate(Screen::home);
  w.settle();
  // The library lists the project the window opened; the home page of an empty one is wanted.
  auto& library = tsm_desktop_test::state_of(w.app.library());
  library.rows.clear();
  library.rows_loading = false;
  library.rows_failed = false;
  w.pass();
}
void join_dialog_typed(ReachWindow& w) {
  empty_home(w);
  const fs::path file = w.env.tmp / "script.json";
  const nlohmann::json script = {
      {{"match", {"--json", "collab", "link-info", "-"}}, {"stdout", {R"({"room":"R","relay":"/r","self_hosted":true})"}}},
      {{"match", {"--json", "--project"}}, {"hang", true}}};
  tsm_test::write_file(file, script.dump());
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  // A loaded machine may take longer than the author's few seconds to start the companion.
  w.app.rooms().link_check_limit = std::chrono::seconds(60);
  w.app.rooms().join_from_home();
  w.app.rooms().join_link_input()->set_text("tessomar://join/a/b/c");
  w.settle();
}
bool join_closed(ReachWindow& w) { return !w.app.rooms().state().join.has_value(); }
// A join waits for the owner to let the author in; the share panel of its shell is open.
fs::path joining_shell(ReachWindow& w) {
  const auto& sessions = w.app.rooms().state().sessions;
  return sessions.empty() ? fs::path() : fs::path(sessions.begin()->first);
}
void join_waiting(ReachWindow& w) {
  join_dialog_typed(w);
  w.app.rooms().confirm_join();
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    QCoreApplication::processEvents();
    return !joining_shell(w).empty();
  }, 60000));
  // The shell's status comes from the companion itself.
  const fs::path file = w.env.tmp / "script-after.json";
  tsm_test::write_file(file, "[]");
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  w.app.rooms().open_share(joining_shell(w).string());
  w.settle();
}

// The tray and the quick-write window.
bool quick_write_shown(ReachWindow& w) { return w.shown("quicknote-window"); }
void recent_in_tray(ReachWindow& w) {
  w.other = w.make_book("\u53e6");
  ProjectMeta row;
  row.root = w.other.string();
  row.title = "\u53e6";
  tsm_desktop_test::state_of(w.app.library()).rows = {row};
  w.app.tray().refresh();
}
// The quick-write window open with a note, the keyboard in it.
void quick_note_typed(ReachWindow& w) {
  w.app.tray().open_quick_note();
  w.settle();
  auto* input = w.find<TextInput>("quicknote-input");
  ASSERT_NE(input, nullptr);
  input->set_text("\u96e8\u591c");
  input->window()->activateWindow();
  input->editor_widget()->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([input] { return QApplication::focusWidget() == input->editor_widget(); }, 20000));
}

const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      // The command palette.
      {"open the command palette by key", card_in_editor,
       {.chord = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Question)},
       [](ReachWindow& w) { return w.shown("cmd-box") && w.shown("cmdk-row-0"); }},
      {"close the command palette", [](ReachWindow& w) { palette_with(w, ""); }, {.click = "cmd-scrim"},
       [](ReachWindow& w) { return !w.shown("cmd-box"); }},
      {"run a command from the palette", [](ReachWindow& w) { palette_with(w, "\u5feb\u6377\u952e"); },  // 快捷键
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.app.frame().state().overlay == StudioOverlay::shortcuts; }},
      {"hear why a palette command cannot run",
       [](ReachWindow& w) {
         w.app.frame().set_mode(StudioMode::wall);
         palette_with(w, "tessomar split");
       },
       {.click = "cmdk-row-0"},
       [](ReachWindow& w) { return w.app.toast().text.value_or("") == i18n::tr("cmdk.need_card_split"); }},
      {"open a card from the palette", [](ReachWindow& w) { palette_with(w, "\u4e59"); },  // 乙
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.app.save().state().editing_id == w.id("\u4e59"); }},
      {"ask about the typed words from the palette", [](ReachWindow& w) { palette_with(w, "\u96e8\u591c"); },  // 雨夜
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.app.shell().state().screen == Screen::chat; }},
      {"open the split picker from the palette",
       [](ReachWindow& w) {
         w.writing("\u7532");
         palette_with(w, "tessomar split");
       },
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.shown("split-box"); }},
      {"open the statistics panel from the palette",
       [](ReachWindow& w) {
         w.writing("\u7532");
         palette_with(w, "tessomar analyze");
       },
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.shown("analysis-panel"); }},
      {"ask across everything written from the palette", [](ReachWindow& w) { palette_with(w, "tessomar find"); },
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.app.shell().state().screen == Screen::chat; }},
      // The insert palette.
      {"open the insert palette by key", card_in_editor, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_I)},
       [](ReachWindow& w) {
         return w.shown("pal-box") && QApplication::focusWidget() == w.app.palette().palette_input()->editor_widget();
       }},
      {"open the insert palette from the command palette",
       [](ReachWindow& w) {
         w.writing("\u7532");
         palette_with(w, "tessomar insert");
       },
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.shown("pal-box"); }},
      {"narrow the insert palette by typing", insert_open, {.type = QString::fromUtf8("\u4e19")},  // 丙
       [](ReachWindow& w) { return w.app.palette().palette_targets().size() == 1 && w.shown("pal-0") && !w.find("pal-1"); }},
      {"move down the insert palette", insert_open, {.chord = QKeyCombination(Qt::Key_Down)},
       [](ReachWindow& w) { return w.app.palette().state().palette_cursor == 1; }},
      {"quote a card from the insert palette", insert_open, {.click = "pal-0"},
       [](ReachWindow& w) { return quoted(w, first_offered(w)); }},
      {"quote the highlighted card by key", insert_open, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return quoted(w, first_offered(w)) && !w.shown("pal-box"); }},
      {"quote a card of another project", insert_with_far_card, {.click = "pal-corpus-3"},
       [](ReachWindow& w) { return quoted(w, "\u8fdc\u65b9"); }},
      {"close the insert palette", insert_open, {.click = "pal-scrim"}, [](ReachWindow& w) { return !w.shown("pal-box"); }},
      // The statistics panel.
      {"open the statistics panel", card_in_editor, {.click = "aid-analysis"},
       [](ReachWindow& w) { return w.shown("analysis-panel") && w.shown("an-tab-0"); }},
      {"toggle the statistics panel by key", card_in_editor,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Slash)},
       [](ReachWindow& w) { return w.shown("analysis-panel"); }},
      {"close the statistics panel", analysis_open, {.click = "an-close"},
       [](ReachWindow& w) { return !w.shown("analysis-panel"); }},
      {"show the metadiscourse tab", analysis_open, {.click = "an-tab-4"},
       [](ReachWindow& w) { return w.shown("an-help-\u5143\u8bdd\u8bed"); }},
      {"close the floating statistics panel", analysis_open, {.click = "ana-scrim"},
       [](ReachWindow& w) { return !w.shown("analysis-panel"); }},
      // The settings page: its categories.
      {"open the settings page", [](ReachWindow&) {}, {.click = "nav-settings"},
       [](ReachWindow& w) { return w.shown("settings-category-body"); }},
      {"show the look category", on_storage, {.click = "setcat-look"},
       [](ReachWindow& w) { return w.shown("lang-zh"); }},
      {"show the storage category", on_look, {.click = "setcat-store"},
       [](ReachWindow& w) { return w.shown("st-open"); }},
      {"show the about category", on_look, {.click = "setcat-about"},
       [](ReachWindow& w) { return w.shown("about-version"); }},
      {"show the AI category", on_look, {.click = "setcat-ai"},
       [](ReachWindow& w) { return w.shown("engine-section") && w.shown("embed-group"); }},
      // The AI category: the engine.
      {"ask to switch the AI engine", on_ai, {.click = "engine-cloud"},
       [](ReachWindow& w) { return panel_of(w).pending_choice == "cloud"; }},
      {"switch the AI engine", engine_asked, {.click = "engine-switch-ok"},
       [](ReachWindow& w) { return !panel_of(w).pending_choice && panel_of(w).switch_generation != 0; }},
      {"keep the AI engine in use", engine_asked, {.click = "engine-switch-cancel"},
       [](ReachWindow& w) { return !panel_of(w).pending_choice && panel_of(w).switch_generation == 0; }},
      {"check the local engine", on_ai, {.click = "engine-detect"},
       [](ReachWindow& w) { return panel_of(w).probe_results.count("local") == 1; }},
      {"check the cloud engine", on_ai, {.click = "engine-detect-cloud"},
       [](ReachWindow& w) { return panel_of(w).probe_results.count("cloud") == 1; }},
      {"measure the speed of a local engine job",
       ai_with([](tessomar_desktop::EnginesState& en) {
         en.engine_panel.current_engine = "local";
         en.engine_panel.local_abilities = {{"\u6da6\u8272", "m1", true, {}, {}}};
       }),
       {.click = "speed-\u6da6\u8272"}, [](ReachWindow& w) { return panel_of(w).test_generation != 0 && w.app.toast().text; }},
      {"download the local model application", on_ai, {.click = "engine-install"},
       [](ReachWindow& w) { return panel_of(w).install_error.has_value(); }},
      {"download the local model application again",
       ai_with([](tessomar_desktop::EnginesState& en) { en.engine_panel.install_error = "x"; }),
       {.click = "engine-install-retry"}, [](ReachWindow& w) { return panel_of(w).install_generation != 0; }},
      // The AI category: the embedding model.
      {"download the embedding model", on_ai, {.click = "embed-download"},
       [](ReachWindow& w) { return engines_of(w).embed_download_generation != 0; }},
      {"resume the embedding model download", ai_model(tessomar_desktop::embed::ModelState::Kind::partial),
       {.click = "embed-resume"}, [](ReachWindow& w) { return engines_of(w).embed_download_generation != 0; }},
      {"download a broken embedding model again", ai_model(tessomar_desktop::embed::ModelState::Kind::broken),
       {.click = "embed-redownload"}, [](ReachWindow& w) { return engines_of(w).embed_download_generation != 0; }},
      {"stop the embedding model download",
       ai_with([](tessomar_desktop::EnginesState& en) { en.embed_download = std::pair<std::uint64_t, std::uint64_t>{1, 2}; }),
       {.click = "embed-cancel"}, [](ReachWindow& w) { return !engines_of(w).embed_download; }},
      {"delete the embedding model", ai_model(tessomar_desktop::embed::ModelState::Kind::ready), {.click = "embed-remove"},
       [](ReachWindow& w) { return engines_of(w).embed_state.kind == tessomar_desktop::embed::ModelState::Kind::missing; }},
      {"rebuild the AI index of every book", ai_model(tessomar_desktop::embed::ModelState::Kind::ready),
       {.click = "embed-rebuild"}, [](ReachWindow& w) { return w.app.session().state().index_status.has_value(); }},
      // The look category.
      {"choose a theme", on_look, {.click = "slate"},
       [](ReachWindow& w) { return w.app.shell().look().theme == ThemeKind::slate; }},
      {"switch the interface to English", on_look, {.click = "lang-en"}, [](ReachWindow&) { return i18n::EN.load(); }},
      {"switch the interface to Chinese",
       [](ReachWindow& w) {
         on_look(w);
         w.app.shell().set_lang(true);
         w.settle();
       },
       {.click = "lang-zh"}, [](ReachWindow&) { return !i18n::EN.load(); }},
      {"show file extensions", on_look, {.click = "settings.file_ext-show"},
       [](ReachWindow&) { return pref("show_file_ext") == "1"; }},
      {"hide file extensions", on_look, {.click = "settings.file_ext-hide"},
       [](ReachWindow&) { return pref("show_file_ext") == "0"; }},
      {"copy a sentence of a search hit", on_look, {.click = "copy-sentence"},
       [](ReachWindow&) { return pref("copy_scope") == "sentence"; }},
      {"copy a paragraph of a search hit", on_look, {.click = "copy-paragraph"},
       [](ReachWindow&) { return pref("copy_scope") == "paragraph"; }},
      {"copy the card of a search hit", on_look, {.click = "copy-card"},
       [](ReachWindow&) { return pref("copy_scope") == "card"; }},
      {"choose the text size", on_look, {.click = "prose0"},
       [](ReachWindow& w) { return w.app.shell().look().prose.font_size == 15; }},
      {"choose the line spacing", on_look, {.click = "prose12"},
       [](ReachWindow& w) { return w.app.shell().look().prose.line_height == 2.0f; }},
      {"choose the column width", on_look, {.click = "prose22"},
       [](ReachWindow& w) { return w.app.shell().look().prose.max_width == 780; }},
      {"open the text font menu", on_look, {.click = "prose-font-pick"},
       [](ReachWindow& w) { return w.shown("prose-font-menu"); }},
      {"choose a text font", prose_font_menu_open, {.click = "mi-\u971e\u9e5c\u6587\u6977"},
       [](ReachWindow&) { return pref("prose_font") == "LXGW WenKai"; }},
      {"go back to the default text font",
       [](ReachWindow& w) {
         ASSERT_TRUE(tessomar_workspace::pref_set("prose_font", "LXGW WenKai"));
         prose_font_menu_open(w);
       },
       {.click = "mi-\u9ed8\u8ba4"}, [](ReachWindow&) { return pref("prose_font") == ""; }},
      {"hide the ruled lines", on_look, {.click = "settings.rule_lines-hide"},
       [](ReachWindow& w) { return !w.app.shell().look().show_rule_lines; }},
      {"show the ruled lines",
       [](ReachWindow& w) {
         on_look(w);
         w.app.shell().set_show_rule_lines(false);
         w.settle();
       },
       {.click = "settings.rule_lines-show"}, [](ReachWindow& w) { return w.app.shell().look().show_rule_lines; }},
      // The storage category.
      {"open the projects folder", on_storage, {.click = "st-open"},
       [](ReachWindow& w) { return w.opened(); }},
      {"open the projects folder controls", on_storage, {.click = "st-gear"},
       [](ReachWindow& w) { return w.shown("st-pick"); }},
      {"close the projects folder controls", projects_controls, {.click = "st-cancel"},
       [](ReachWindow& w) { return !w.shown("st-pick"); }},
      {"move the projects folder",
       [](ReachWindow& w) {
         projects_controls(w);
         w.picker(std::nullopt);
       },
       {.click = "st-pick"}, [](ReachWindow& w) { return w.picked; }},
      {"move the projects folder back to the default",
       [](ReachWindow& w) {
         projects_controls(w);
         tsm_desktop_test::state_of(w.app.settings()).projects_dir_custom = true;
         w.settle();
       },
       {.click = "st-reset"}, [](ReachWindow& w) { return w.app.library().state().lifecycle.storage_generation != 0; }},
      {"stop moving the projects folder",
       [](ReachWindow& w) {
         on_storage(w);
         tsm_desktop_test::state_of(w.app.library()).lifecycle.storage_migrating = true;
         w.settle();
       },
       {.click = "st-cancel-mig"}, [](ReachWindow& w) { return w.app.library().state().lifecycle.storage_cancel->load(); }},
      {"open the export folder",
       [](ReachWindow& w) {
         std::filesystem::create_directories(tessomar_desktop::export_folder::by_default());
         on_storage(w);
       },
       {.click = "ed-open"}, [](ReachWindow& w) { return w.opened(); }},
      {"open the export folder controls", on_storage, {.click = "ed-gear"},
       [](ReachWindow& w) { return w.shown("ed-pick"); }},
      {"choose the export folder",
       [](ReachWindow& w) {
         export_controls(w);
         w.picker(w.env.tmp.path().string());
       },
       {.click = "ed-pick"}, [](ReachWindow& w) { return pref("export_dir") == w.env.tmp.path().string(); }},
      {"go back to the default export folder",
       [](ReachWindow& w) {
         ASSERT_TRUE(tessomar_workspace::pref_set("export_dir", w.env.tmp.path().string()));
         export_controls(w);
       },
       {.click = "ed-reset"}, [](ReachWindow&) { return pref("export_dir") == ""; }},
      // The about category.
      {"copy the version", on_about, {.click = "about-version"},
       [](ReachWindow& w) { return w.app.toast().text.value_or("").find(settings::version_text()) != std::string::npos; }},
      {"open the product web site", on_about, {.click = "about-site"},
       [](ReachWindow& w) { return w.opened(settings_view::kWebsiteAddress); }},
      {"open the makers page", on_about, {.click = "about-team"},
       [](ReachWindow& w) { return w.opened(settings_view::kTeamAddress); }},
      {"report an issue", on_about, {.click = "about-feedback"},
       [](ReachWindow& w) { return w.opened(settings_view::kFeedbackAddress); }},
      // The typeset previews.
      {"typeset a Typst card", typst_in_editor, {.click = "body-preview-toggle"},
       [](ReachWindow& w) { return w.app.exports().preview().body_preview_open && w.shown("card-preview"); }},
      {"typeset a Typst card by key", typst_in_editor,
       {.chord = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P)},
       [](ReachWindow& w) { return w.app.exports().preview().body_preview_open && w.shown("card-preview"); }},
      {"follow a link on a typeset page", typst_page_with_link, {.click = "pglink-1-0"},
       [](ReachWindow& w) { return w.opened("mailto:a@example.org"); }},
      {"typeset the book in the stitch view", [](ReachWindow& w) { w.answer("preview-book", "{\"pages\":0}"); },
       {.click = "seg2"}, [](ReachWindow& w) { return w.shown("book-message") && w.shown("stitch-line"); }},
      {"rename the stitched part from its title", [](ReachWindow& w) { stitched(w, 1, w.id("\u4e59")); },
       {.click = "stitch-title"}, [](ReachWindow& w) { return renamed_in_header(w, "\u4e59"); }},
      {"stitch the whole work again", [](ReachWindow& w) { stitched(w, 1, w.id("\u5377\u4e00")); },
       {.click = "preview-whole"},
       [](ReachWindow& w) { return !w.app.exports().preview().book_scope_id && !w.shown("preview-whole"); }},
      {"jump to the last page of the book", long_book, {.click = "book-last"},
       [](ReachWindow& w) { return w.book_scroll() > 0; }},
      {"jump to the first page of the book", long_book_at_its_end, {.click = "book-first"},
       [](ReachWindow& w) { return w.book_scroll() == 0; }},
      // The export dialog and the work.
      {"open the export dialog", card_in_editor, {.click = "act-" + ui::trq("toolbar.export")}, export_shown},
      {"export a folder from the card menu", folder_menu, {.click = "mi-" + ui::trq("action.export_here")},
       [](ReachWindow& w) { return export_shown(w) && w.app.exports().dialog().scope_id == w.id("\u5377\u4e00"); }},
      {"mark a folder as the work", folder_menu, {.click = "mi-" + ui::trq("action.set_as_work")},
       [](ReachWindow& w) { return tsm_desktop_test::state_of(w.app.cards()).work_root_id == w.id("\u5377\u4e00"); }},
      {"choose an export format", export_open, {.click = "expfmt-DOCX"},
       [](ReachWindow& w) { return w.app.exports().dialog().format == 1; }},
      {"show the export options", [](ReachWindow& w) { w.writing("\u7532"); w.app.exports().open_export(std::nullopt); w.settle(); },
       {.click = "export-more"}, [](ReachWindow& w) { return w.shown("expscope-whole"); }},
      {"export the whole work", export_open, {.click = "expscope-whole"},
       [](ReachWindow& w) { return !w.app.exports().dialog().scope_id; }},
      {"choose a PDF layout", export_open, {.click = "exptmpl-book"},
       [](ReachWindow& w) { return w.app.exports().dialog().template_name == "book"; }},
      {"choose one of my styles for a PDF", export_with_my_style, {.click = "expcustom-warm"},
       [](ReachWindow& w) { return w.app.exports().dialog().template_name == "warm"; }},
      {"choose a folder for one export",
       [](ReachWindow& w) {
         export_open(w);
         fs::create_directories(w.env.tmp / "once");
         w.app.library().pick_one_folder = [&w](QWidget*) { return std::optional(std::vector<std::string>{(w.env.tmp / "once").string()}); };
       },
       {.click = "exp-dest-pick"},
       [](ReachWindow& w) { return w.app.exports().dialog().dir_once == fs::canonical(w.env.tmp / "once").string(); }},
      {"cancel the export dialog", export_open, {.click = "export-cancel"}, [](ReachWindow& w) { return !export_shown(w); }},
      {"close the export dialog by its scrim", export_open, {.click = "export-scrim"},
       [](ReachWindow& w) { return !export_shown(w); }},
      {"close the export dialog by key", export_open, {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Escape)},
       [](ReachWindow& w) { return !export_shown(w); }},
      {"start an export", export_open, {.click = "export-do"},
       [](ReachWindow& w) {
         const exports::Exports& out = w.app.exports();
         if (!out.dialog().running && w.app.frame().state().overlay == StudioOverlay::export_dialog) return false;
         return QTest::qWaitFor([&] { return !out.dialog().running; }, 60000) && w.opened();
       }},
      // The chat page.
      {"open the chat page", [](ReachWindow&) {}, {.click = "nav-corpus"},
       [](ReachWindow& w) {
         return w.app.shell().state().screen == tessomar_desktop::Screen::chat &&
                QApplication::focusWidget() == w.app.chat().chat_input()->editor_widget();
       }},
      {"ask a question", [](ReachWindow& w) {
         on_chat(w);
         w.app.chat().chat_input()->set_text("\u96e8");
       }, {.click = "chat-send"}, [](ReachWindow& w) { return chat_of(w).turns.size() == 1; }},
      {"ask a question by Enter", [](ReachWindow& w) {
         on_chat(w);
         w.app.chat().chat_input()->set_text("\u96e8");
         w.app.chat().chat_input()->editor_widget()->setFocus();
       }, {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Return)},
       [](ReachWindow& w) { return chat_of(w).turns.size() == 1 && w.app.chat().chat_input()->text().empty(); }},
      {"ask an example question", on_chat, {.click = "chat-try-0"},
       [](ReachWindow& w) { return chat_of(w).turns.size() == 1; }},
      {"begin a new chat", chat_turn_plain, {.click = "chat-new"}, [](ReachWindow& w) { return chat_of(w).turns.empty(); }},
      {"begin a new chat from the history", chat_turn_plain, {.click = "chat-hist-new"},
       [](ReachWindow& w) { return chat_of(w).turns.empty(); }},
      {"begin a new chat by Escape", chat_turn_plain, {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Escape)},
       [](ReachWindow& w) { return chat_of(w).turns.empty(); }},
      {"begin a new chat by Escape before the studio selection goes",
       [](ReachWindow& w) {
         tsm_desktop_test::state_of(w.app.cards()).multi_selected_ids = {w.id("\u4e59"), w.id("\u4e19")};
         chat_turn_plain(w);
       },
       {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Escape)},
       [](ReachWindow& w) { return chat_of(w).turns.empty() && w.app.cards().state().multi_selected_ids.size() == 2; }},
      {"show every hit of a turn", chat_turn_plain, {.click = "chat-more-0"},
       [](ReachWindow& w) { return chat_of(w).turns[0].show_all_hits; }},
      {"filter the hits by project", chat_turn_plain, {.click = "chat-proj-1"},
       [](ReachWindow& w) { return chat_of(w).filter_project == "B"; }},
      {"show every project", [](ReachWindow& w) {
         chat_turn_plain(w);
         chat_of(w).filter_project = "B";
         w.app.notify();
         w.settle();
       }, {.click = "chat-proj-all"}, [](ReachWindow& w) { return !chat_of(w).filter_project; }},
      {"copy a hit", chat_turn_plain, {.click = "chat-copy-0"}, [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"open the card of a hit", chat_turn_plain, {.click = "chat-open-0"},
       [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"ask again for a failed answer",
       [](ReachWindow& w) { chat_turn(w, tessomar_desktop::chat::Failed{i18n::Phrase("m"), tessomar_desktop::chat::FailAction::retry}); },
       {.click = "chat-answer-exit-0"}, [](ReachWindow& w) { return chat_of(w).turns[0].stream_generation == 1; }},
      {"sign in again for an answer",
       [](ReachWindow& w) { chat_turn(w, tessomar_desktop::chat::Failed{i18n::Phrase("m"), tessomar_desktop::chat::FailAction::sign_in}); },
       {.click = "chat-answer-exit-0"},
       [](ReachWindow& w) { return w.app.shell().state().screen == tessomar_desktop::Screen::account; }},
      {"focus a citation",
       [](ReachWindow& w) { chat_turn(w, tessomar_desktop::chat::Answered{"[1]", {{1, "/nowhere/A", "c0"}}}); },
       {.click = "chat-answer-cites-0", .at = QPoint(6, 10)}, [](ReachWindow& w) { return chat_of(w).cite_focus.on; }},
      {"search the history", on_chat, {.click = "chat-hist-search"}, [](ReachWindow& w) { return chat_of(w).search_open; }},
      {"open a stored chat", chat_history, {.click = "chat-hist-0"},
       [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"ask before deleting a stored chat", [](ReachWindow& w) {
         chat_history(w);
         QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
         QApplication::sendEvent(w.find("chat-hist-0"), &enter);
       }, {.click = "chat-hist-rm-0"}, [](ReachWindow& w) { return chat_of(w).remove_confirm == "gone"; }},
      {"delete a stored chat", [](ReachWindow& w) {
         chat_history(w);
         chat_of(w).remove_confirm = "gone";
         w.app.notify();
         w.settle();
       }, {.click = "chat-hist-rm-yes-0"}, [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"keep a stored chat", [](ReachWindow& w) {
         chat_history(w);
         chat_of(w).remove_confirm = "gone";
         w.app.notify();
         w.settle();
       }, {.click = "chat-hist-rm-no-0"}, [](ReachWindow& w) { return !chat_of(w).remove_confirm; }},
      {"load the history again", [](ReachWindow& w) {
         on_chat(w);
         chat_of(w).history_gap = tessomar_desktop::HistoryGap{tessomar_desktop::HistoryGap::Kind::broken};
         chat_of(w).history_loading = false;
         w.app.notify();
         w.settle();
       }, {.click = "chat-hist-missing"}, [](ReachWindow& w) { return chat_of(w).history_gap.kind == tessomar_desktop::HistoryGap::Kind::none; }},
      {"count the chats to clear", chat_history, {.click = "chat-hist-clear"},
       [](ReachWindow& w) { return w.shown("chat-clear-box"); }},
      {"cancel clearing the chats", chat_clear_counted, {.click = "chat-clear-cancel"},
       [](ReachWindow& w) { return !w.shown("chat-clear-box"); }},
      {"cancel clearing by the backdrop", chat_clear_counted, {.click = "chat-clear-scrim", .at = QPoint(4, 4)},
       [](ReachWindow& w) { return !w.shown("chat-clear-box"); }},
      {"clear every chat", chat_clear_counted, {.click = "chat-clear-go"},
       [](ReachWindow& w) {
         // The clearing is the companion's: its answer closes the box and says how many went.
         const auto cleared = [&w] {
           w.settle();
           return !w.shown("chat-clear-box") && w.app.toast().text.has_value();
         };
         return w.started ? QTest::qWaitFor(cleared, 60000) : cleared();
       }},
      {"reset the width of the history", [](ReachWindow& w) {
         on_chat(w);
         w.app.shell().set_chat_side_width(300);
         w.settle();
       }, {.click = "chat-side-resize-handle", .twice = true},
       [](ReachWindow& w) { return w.app.shell().look().chat_side_width == 248; }},
      {"collapse the history", on_chat, {.click = "chat-side-collapse"},
       [](ReachWindow& w) { return w.app.shell().look().chat_side_collapsed; }},
      {"expand the history", [](ReachWindow& w) {
         on_chat(w);
         w.app.shell().toggle_chat_side_collapsed();
         w.settle();
       }, {.click = "chat-side-expand"}, [](ReachWindow& w) { return !w.app.shell().look().chat_side_collapsed; }},
      // The sidebar's tools.
      {"import files from the sidebar", card_in_editor, {.click = "sidebar-files-import"},
       [](ReachWindow& w) { return w.import_asked; }},
      {"read the project again from the sidebar", card_in_editor, {.click = "sidebar-refresh"},
       [](ReachWindow& w) { return w.app.toast().text == std::string(i18n::tr("toast.tree_refreshed")); }},
      // The editor's status line.
      {"open the outline from the status line", sections_in_editor, {.click = "outline-slot"},
       [](ReachWindow& w) { return w.shown("outline-box"); }},
      // Where the keyboard lands after an operation: where the next keystroke belongs.
      {"name a new card and write on", naming_new_card, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return !tsm_desktop_test::state_of(w.app.cards()).renaming && keyboard_in_editor(w); }},
      {"rename a folder and stay on its row", renaming_folder, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) {
         return !tsm_desktop_test::state_of(w.app.cards()).renaming && keyboard_in(w.find("file-tree")) &&
                tsm_desktop_test::state_of(w.app.cards()).tree_cursor_id == w.id("\u5377\u4e00");
       }},
      {"continue writing from the home page", home_with_card, {.click = "hero"},
       [](ReachWindow& w) { return w.app.shell().state().screen == Screen::studio && keyboard_in_editor(w); }},
      {"open the find panel by key", wall_shown,
       {.chord = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F)},
       [](ReachWindow& w) { return w.shown("find-box") && keyboard_in(w.app.studio().find_input()->editor_widget()); }},
      // The new project is named first: typing replaces the template's name the title shows.
      {"open the new project dialog and name the project", projects_shown, {.click = "new-proj-head"},
       [](ReachWindow& w) {
         auto* title = qobject_cast<QLineEdit*>(w.app.library().new_project_title_input()->editor_widget());
         return w.app.library().state().new_project_open && keyboard_in(title) && !title->text().isEmpty() &&
                title->selectedText() == title->text();
       }},
      {"create a project by Enter in its title", naming_new_project, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return !w.app.library().state().new_project_open; }},
      {"create a project and keep the keyboard in the studio", naming_new_project, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) {
         return w.app.shell().state().screen == Screen::studio && w.app.session().project() &&
                w.app.session().project()->root() != w.root &&
                (w.app.save().state().editing_id ? keyboard_in_editor(w) : keyboard_in(w.find("studio")));
       }},
      {"open a project and write in its card", recent_in_tray, {.tray_item = "recent:0"},
       [](ReachWindow& w) {
         return w.app.session().project() && w.app.session().project()->root() == w.other &&
                w.app.save().state().editing_id && keyboard_in_editor(w);
       }},
      {"go to the wall by key and keep the keyboard on it", typing_in_card,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_1)},
       [](ReachWindow& w) {
         return w.app.frame().state().mode == StudioMode::wall && keyboard_in(w.find("studio"));
       }},
      {"go back to the text by key and write", wall_shown_beside_card,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_2)},
       [](ReachWindow& w) { return w.app.frame().state().mode == StudioMode::body && keyboard_in_editor(w); }},
      // The book's pages take the keyboard to be turned, with no ring around the whole book.
      {"go to the stitched book by key and read it by key", typing_in_card,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_3)},
       [](ReachWindow& w) {
         return w.app.frame().state().mode == StudioMode::stitch && w.shown("book-pages") &&
                keyboard_in(w.find("book-pages")) && !w.shown("focus-ring");
       }},
      {"pick the text tab and write", wall_shown_beside_card, {.click = "seg1"},
       [](ReachWindow& w) { return w.app.frame().state().mode == StudioMode::body && keyboard_in_editor(w); }},
      {"go to the studio from the rail and write", home_with_card, {.click = "nav-studio"},
       [](ReachWindow& w) { return w.app.shell().state().screen == Screen::studio && keyboard_in_editor(w); }},
      {"go home from the rail with the keyboard on the page", typing_in_card, {.click = "nav-home"},
       [](ReachWindow& w) { return keyboard_on_page(w, Screen::home, "home"); }},
      {"go to the settings from the rail with the keyboard on the page", typing_in_card, {.click = "nav-settings"},
       [](ReachWindow& w) { return keyboard_on_page(w, Screen::settings, "settings"); }},
      // On the projects page the author types to find a project, however the page was reached.
      {"go to the projects from the rail and search", typing_in_card, {.click = "nav-projects"},
       [](ReachWindow& w) { return keyboard_in(w.app.library().projects_search_input()->editor_widget()); }},
      {"go to the projects from the home page and search", home_with_card, {.click = "home-see-all"},
       [](ReachWindow& w) { return keyboard_in(w.app.library().projects_search_input()->editor_widget()); }},
      {"go to the corpus from the rail and ask", typing_in_card, {.click = "nav-corpus"},
       [](ReachWindow& w) {
         return w.app.shell().state().screen == Screen::chat && keyboard_in(w.app.chat().chat_input()->editor_widget());
       }},
      // Continuing writes on where the author left the card, or after its text when nothing says where.
      {"continue writing after the last word of the card", home_with_card, {.click = "hero"},
       [](ReachWindow& w) {
         const std::string text = w.app.editor()->text();
         return w.app.shell().state().screen == Screen::studio && keyboard_in_editor(w) &&
                w.app.editor()->caret_char() == tessomar_common::utf8::count_chars(tessomar_common::utf8::trim_end(text));
       }},
      {"continue writing where the caret was left", home_with_caret_inside, {.click = "hero"},
       [](ReachWindow& w) {
         return w.app.shell().state().screen == Screen::studio && keyboard_in_editor(w) && w.app.editor()->caret_char() == 2;
       }},
      {"leave the text by key", typing_in_card, {.chord = QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab)},
       [](ReachWindow& w) { return QApplication::focusWidget() != nullptr && !keyboard_in_editor(w); }},
      {"rename the folder on the wall from its title", wall_of_folder, {.click = "wall-title"},
       [](ReachWindow& w) { return renamed_in_header(w, "\u5377\u4e00"); }},
      {"make a card in the folder picked on the wall", folder_picked_on_wall,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_N)},
       [](ReachWindow& w) {
         const auto* made = w.app.save().state().editing_id ? w.app.session().card(*w.app.save().state().editing_id) : nullptr;
         return made != nullptr && made->parent == w.id("\u5377\u4e00");
       }},
      // The card's own search.
      {"search the text of the card by key", typing_in_card, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_F)},
       [](ReachWindow& w) {
         return w.shown("text-search") && !w.shown("find-box") &&
                QApplication::focusWidget() == w.find<QWidget>("text-search-input");
       }},
      {"go to the next match in the card", text_search_open, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return selection_start(w) == 6; }},
      {"close the search of the card", text_search_open, {.chord = QKeyCombination(Qt::Key_Escape)},
       [](ReachWindow& w) {
         return !w.shown("text-search") && QApplication::focusWidget() == w.app.editor()->editor_widget();
       }},
      // The keyboard shortcuts.
      {"show the keyboard shortcuts by key from the palette",
       [](ReachWindow& w) {
         card_in_editor(w);
         palette_with(w, "\u5feb\u6377\u952e");  // 快捷键
       },
       {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Return)}, [](ReachWindow& w) { return w.shown("keymap-panel"); }},
      {"show the keyboard shortcuts from the toolbar", card_in_editor, {.click = "keymap-open"},
       [](ReachWindow& w) { return w.shown("keymap-panel"); }},
      {"list what a narrow toolbar left out under its more button",
       [](ReachWindow& w) {
         card_in_editor(w);
         w.app.shell().set_sidebar_width(360);
         w.window.resize(720, 480);
         w.settle();
       },
       {.click = "toolbar-more"}, [](ReachWindow& w) { return w.shown("toolbar-more-menu"); }},
      {"close the keyboard shortcuts", shortcuts_open, {.click = "keymap-close"},
       [](ReachWindow& w) { return !w.shown("keymap-panel"); }},
      // The jump list: its search field takes the keyboard, the arrows move, Enter opens.
      {"open the jump list by key", card_in_editor, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_T)},
       [](ReachWindow& w) {
         return w.shown("cmd-box") && w.app.frame().state().overlay == StudioOverlay::jump_list &&
                QApplication::focusWidget() == w.app.palette().cmdk_input()->editor_widget();
       }},
      {"narrow the jump list by typing", jump_open, {.type = QString::fromUtf8("\u4e01")},
       [](ReachWindow& w) {
         const auto groups = w.app.palette().jump_groups();
         return w.app.palette().state().cmdk_query == "\u4e01" && w.shown("cmdk-row-0") && !w.shown("cmdk-row-1") &&
                groups.size() == 1 && groups[0].ids == std::vector<std::string>{w.id("\u4e01")};
       }},
      {"move down the jump list", jump_on_prose, {.chord = QKeyCombination(Qt::Key_Down)},
       [](ReachWindow& w) { return w.app.palette().state().cmdk_cursor == 1; }},
      {"open the card the jump list found", jump_narrowed, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return editing_title(w) == "\u4e01" && !w.shown("cmd-box"); }},
      // The AI panel.
      {"open the AI panel from the editor header", card_in_editor, {.click = "aid-ai"},
       [](ReachWindow& w) { return w.shown("ai-panel") && w.shown("ai-run"); }},
      {"open the AI panel from the palette",
       [](ReachWindow& w) {
         w.writing("\u7532");
         palette_with(w, "tessomar ai");
       },
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.shown("ai-panel"); }},
      {"hide the AI panel", ai_open, {.click = "ai-close"},
       [](ReachWindow& w) { return !w.shown("ai-panel") && w.app.ai().state().current; }},
      {"hide the AI panel by key", ai_open, {.chord = QKeyCombination(Qt::Key_Escape)},
       [](ReachWindow& w) { return !w.shown("ai-panel"); }},
      {"show another AI tab", ai_open, {.click = "ai-tab-coach"},
       [](ReachWindow& w) { return ai_shown(w).tab == tessomar_desktop::ai::AiTab::coach; }},
      {"run the AI on the card", ai_open, {.click = "ai-run"},
       [](ReachWindow& w) {
         return ai_eventually(w, [&w] { return ai_shown(w).result.has_value(); }) && w.shown("ai-suggestion-0");
       }},
      {"stop receiving an AI run", ai_running, {.click = "ai-stop-waiting"},
       [](ReachWindow& w) {
         return ai_eventually(w, [&w] { return w.app.ai().gate_open(); }) &&
                ai_shown(w).error && ai_shown(w).error->key.starts_with("ai.stopped_done");
       }},
      {"show the AI tab at work", ai_running_elsewhere, {.click = "ai-show-running"},
       [](ReachWindow& w) { return ai_shown(w).tab == tessomar_desktop::ai::AiTab::check && w.shown("ai-running"); }},
      {"ask to run the AI again", ai_check_result, {.click = "ai-run-again"},
       [](ReachWindow& w) { return w.shown("ai-lifecycle-question"); }},
      {"clear an AI result", ai_check_result, {.click = "ai-clear-result"},
       [](ReachWindow& w) { return !ai_shown(w).result && w.shown("ai-intro"); }},
      {"withdraw the AI question", ai_rerun_asked, {.click = "ai-lifecycle-cancel"},
       [](ReachWindow& w) { return !w.shown("ai-lifecycle-question") && ai_shown(w).result; }},
      {"confirm the AI question", ai_rerun_asked, {.click = "ai-lifecycle-confirm"},
       [](ReachWindow& w) { return w.app.ai().state().run_counter == 2; }},
      {"go back to the card of an AI result", ai_result_elsewhere, {.click = "ai-return-target"},
       [](ReachWindow& w) { return editing_title(w) == "\u7532" && !w.shown("ai-other-card"); }},
      {"apply one AI suggestion", ai_check_result, {.click = "ai-apply-0"},
       [](ReachWindow& w) { return ai_first_status(w) == 1; }},
      {"ignore one AI suggestion", ai_check_result, {.click = "ai-ignore-0"},
       [](ReachWindow& w) { return ai_first_status(w) == 2; }},
      {"restore an ignored AI suggestion", ai_suggestion_ignored, {.click = "ai-restore-suggestion-0"},
       [](ReachWindow& w) { return ai_first_status(w) == 0; }},
      {"locate an AI suggestion in the card", ai_check_result, {.click = "ai-suggestion-0", .at = QPoint(3, 3)},
       [](ReachWindow& w) { return ai_shown(w).review_cursor == 0u; }},
      {"walk the AI suggestions by key", ai_list_focused, {.chord = QKeyCombination(Qt::Key_Down)},
       [](ReachWindow& w) { return ai_shown(w).review_cursor == 0u; }},
      {"never let the AI make a change again", ai_row_hovered, {.click = "ai-never-again-0"},
       [](ReachWindow& w) { return ai_eventually(w, [&w] { return !ai_shown(w).review_call && ai_first_status(w) == 2; }); }},
      {"ask to accept every AI suggestion", ai_check_result, {.click = "ai-apply-all"},
       [](ReachWindow& w) { return ai_shown(w).pending_review == tessomar_desktop::ai::ReviewRequest::accept_all; }},
      {"ask to ignore every AI suggestion", ai_check_result, {.click = "ai-ignore-all"},
       [](ReachWindow& w) { return ai_shown(w).pending_review == tessomar_desktop::ai::ReviewRequest::ignore_all; }},
      {"withdraw a batch of AI suggestions",
       [](ReachWindow& w) { ai_batch_asked(w, tessomar_desktop::ai::ReviewRequest::accept_all); },
       {.click = "ai-review-cancel"},
       [](ReachWindow& w) { return ai_shown(w).pending_review == tessomar_desktop::ai::ReviewRequest::none; }},
      {"accept every AI suggestion",
       [](ReachWindow& w) { ai_batch_asked(w, tessomar_desktop::ai::ReviewRequest::accept_all); },
       {.click = "ai-review-confirm"},
       [](ReachWindow& w) { return ai_eventually(w, [&w] { return !ai_shown(w).review_call && ai_first_status(w) == 1; }); }},
      {"ignore every AI suggestion",
       [](ReachWindow& w) { ai_batch_asked(w, tessomar_desktop::ai::ReviewRequest::ignore_all); },
       {.click = "ai-review-confirm"}, [](ReachWindow& w) { return ai_first_status(w) == 2; }},
      {"undo a batch of AI suggestions", ai_batch_done, {.click = "ai-review-undo"},
       [](ReachWindow& w) { return ai_first_status(w) == 0 && !ai_shown(w).review_undo; }},
      {"show the findings held back by rules", ai_held_back, {.click = "ai-blocked-toggle"},
       [](ReachWindow& w) { return w.shown("ai-blocked-line-0"); }},
      {"open what the server said behind an AI failure", ai_failed_with_detail, {.click = "ai-error-detail-toggle"},
       [](ReachWindow& w) { return w.shown("ai-error-detail"); }},
      {"show the Typst source of an AI result", ai_typst_result, {.click = "ai-typst-toggle"},
       [](ReachWindow& w) { return w.shown("ai-typst-source"); }},
      {"copy the Typst source of an AI result", ai_typst_result, {.click = "ai-copy-typst"},
       [](ReachWindow& w) { return w.app.toast().text.has_value(); }},
      {"fill the layout request from an example", ai_typeset_tab, {.click = "ts.eg_pie"},
       [](ReachWindow& w) { return w.app.ai().typeset_hint_input()->text() == i18n::tr("ts.eg_pie_text"); }},
      {"plan a long card", ai_long_card, {.click = "ai-run"},
       [](ReachWindow& w) {
         return ai_eventually(w, [&w] { return ai_shown(w).confirm.has_value(); }) && w.shown("ai-confirm");
       }},
      {"start the run of a long card", ai_long_planned, {.click = "ai-confirm-start"},
       [](ReachWindow& w) {
         return ai_eventually(w, [&w] { return !ai_shown(w).running && ai_shown(w).result.has_value(); });
       }},
      {"put off the run of a long card", ai_long_planned, {.click = "ai-confirm-back"},
       [](ReachWindow& w) { return !ai_shown(w).confirm && !w.shown("ai-confirm"); }},
      {"stop the run of a long card", ai_long_streaming, {.click = "ai-cancel-long"},
       [](ReachWindow& w) { return ai_shown(w).progress->stopping && w.shown("ai-cancelling"); }},
      {"release a stuck AI slot", ai_slot_stuck, {.click = "ai-force-release"},
       [](ReachWindow& w) { return w.app.ai().gate_open() && !w.shown("ai-retire-stuck"); }},
      {"export a long card", ai_long_typeset, {.click = "ai-longts-export"}, export_shown},
      {"make a style for a long card", ai_long_typeset, {.click = "ai-longts-make-style"},
       [](ReachWindow& w) { return w.shown("paper-ai-go"); }},
      {"save the AI layout as a card", ai_typst_result, {.click = "ai-typeset-save"},
       [](ReachWindow& w) { return editing_title(w) == "\u7532\uff08\u6392\u7248\u7a3f\uff09" && ai_shown(w).saved_card; }},
      {"keep a layout request", ai_request_typed, {.click = "ts-prompt-save"},
       [](ReachWindow& w) {
         return ai_eventually(w, [&w] {
           const auto& p = w.app.ai().state().prompts;
           return !p.listing && p.rows && p.rows->size() == 1;
         });
       }},
      {"fill the layout request from a kept one", ai_request_kept, {.click = "ts-prompt-p1"},
       [](ReachWindow& w) { return w.app.ai().typeset_hint_input()->text() == "\u5185\u5bb9"; }},
      {"delete a kept layout request", ai_request_kept, {.click = "ts-prompt-del-p1"},
       [](ReachWindow& w) {
         return ai_eventually(w, [&w] {
           const auto& p = w.app.ai().state().prompts;
           return !p.writing && !p.listing && p.rows && p.rows->empty();
         });
       }},
      // The preferences category and the dialogs over one asset.
      {"show the preferences category", on_look, {.click = "setcat-prefs"},
       [](ReachWindow& w) { return w.shown("rule") && w.shown("style"); }},
      {"open a kind of preferences", on_prefs, {.click = "prompt"},
       [](ReachWindow& w) { return prefs_of(w).kind_open == "prompt" && w.shown("pc-tone-0"); }},
      {"show the builtin examples of a kind", on_prompts, {.click = "prefs-tab-builtin"},
       [](ReachWindow& w) { return prefs_of(w).show_builtin; }},
      {"show the authors own preferences of a kind", on_prompt_examples, {.click = "prefs-tab-mine"},
       [](ReachWindow& w) { return !prefs_of(w).show_builtin; }},
      {"go to the next page of preferences", on_prompt_pages, {.click = "prefs-next"},
       [](ReachWindow& w) { return prefs_of(w).page == 1; }},
      {"go to the previous page of preferences", on_prompt_page_two, {.click = "prefs-prev"},
       [](ReachWindow& w) { return prefs_of(w).page == 0; }},
      {"go back to the kinds of preferences", on_prompts, {.click = "prefs-back"},
       [](ReachWindow& w) { return !prefs_of(w).kind_open; }},
      {"hear where new preferences come from", on_prompts, {.click = "prefs-new"},
       [](ReachWindow& w) { return w.app.toast().text == std::string(i18n::tr("prefs.empty_prompt")); }},
      {"show the detail of a preference", on_prompts, {.click = "pc-tone-0"}, [](ReachWindow& w) { return w.shown("pd-title"); }},
      {"close the detail of a preference", pref_detail_open, {.click = "pd-close"},
       [](ReachWindow& w) { return !prefs_of(w).detail; }},
      {"edit a preference", pref_detail_open, {.click = "pd-edit"},
       [](ReachWindow& w) { return w.shown("pref-edit-save"); }},
      {"save a preference", pref_editing, {.click = "pref-edit-save"},
       [](ReachWindow& w) { return !prefs_of(w).edit_target && !prefs_of(w).busy; }},
      {"stop editing a preference", pref_editing, {.click = "pref-edit-cancel"},
       [](ReachWindow& w) { return !prefs_of(w).edit_target; }},
      {"ask to delete a preference", pref_detail_open, {.click = "pd-del"},
       [](ReachWindow& w) { return w.shown("pref-del-go"); }},
      {"keep a preference", pref_delete_asked, {.click = "pref-del-cancel"},
       [](ReachWindow& w) { return !prefs_of(w).delete_confirm; }},
      {"delete a preference", pref_delete_asked, {.click = "pref-del-go"},
       [](ReachWindow& w) { return !prefs_of(w).busy && !w.shown("pc-tone-0") && w.shown("prefs-empty"); }},
      // The typesetting section, the style dialogs and the font pack.
      {"open the template menu", on_look, {.click = "tmpl-pick"},
       [](ReachWindow& w) { return w.shown("paper-tmpl-menu"); }},
      {"choose a style as the default layout", template_menu_open, {.click = "mi-N"},
       [](ReachWindow&) { return pref("pdf_template") == "warm"; }},
      {"open the new style dialog from the template menu", template_menu_open, {.click = "mi-\u65b0\u5efa\u6837\u5f0f"},
       [](ReachWindow& w) { return w.shown("paper-new-save"); }},
      {"open the new style dialog from the preferences", [](ReachWindow& w) {
         w.settings(SettingsCategory::prefs);
         w.app.settings().open_prefs_kind("style");
         w.settle();
       }, {.click = "prefs-new"}, [](ReachWindow& w) { return w.shown("paper-new-save"); }},
      {"save a new style", new_style_typed, {.click = "paper-new-save"},
       [](ReachWindow& w) { return !paper_of(w).new_style && paper_of(w).style_list && *paper_of(w).style_list && paper_of(w).style_list->value().size() == 1; }},
      {"close the new style dialog", new_style_typed, {.click = "paper-new-close"},
       [](ReachWindow& w) { return !paper_of(w).new_style; }},
      {"go from the new style dialog to the AI style", new_style_typed, {.click = "paper-ai-style"},
       [](ReachWindow& w) { return w.shown("paper-ai-go") && !paper_of(w).new_style; }},
      {"open the AI style dialog from the assistant panel", ai_typeset_tab, {.click = "ai-longts-style"},
       [](ReachWindow& w) { return w.shown("paper-ai-go"); }},
      {"choose a base layout for the AI style", ai_style_typed, {.click = "paper-ai-base-book"},
       [](ReachWindow& w) { return paper_of(w).ai_style->base == std::optional<std::string>("book"); }},
      {"generate a style with AI", ai_style_typed, {.click = "paper-ai-go"},
       [](ReachWindow& w) { return ai_eventually(w, [&w] { return !paper_of(w).ai_style && w.app.toast().text.has_value(); }); }},
      {"close the AI style dialog", ai_style_typed, {.click = "paper-ai-close"},
       [](ReachWindow& w) { return !paper_of(w).ai_style; }},
      {"close the AI style dialog by key", ai_style_typed, {.chord = QKeyCombination(Qt::Key_Escape)},
       [](ReachWindow& w) { return !paper_of(w).ai_style; }},
      {"edit the default style", style_is_layout, {.click = "tmpl-edit"},
       [](ReachWindow& w) { return w.shown("paper-edit-save") && w.app.settings().edit_style_rules_input()->text() == "#set text(size: 11pt)"; }},
      {"save an edited style", style_edit_typed, {.click = "paper-edit-save"},
       [](ReachWindow& w) {
         const auto& list = paper_of(w).style_list;
         return !paper_of(w).edit_style && list && *list && list->value().size() == 1 && list->value()[0].rules == "#set text(size: 12pt)";
       }},
      {"close the style edit dialog", style_edit_typed, {.click = "paper-edit-close"},
       [](ReachWindow& w) { return !paper_of(w).edit_style; }},
      {"ask to delete the default style", style_is_layout, {.click = "tmpl-del"},
       [](ReachWindow& w) { return w.shown("tmpl-del-yes"); }},
      {"keep the default style", style_delete_asked, {.click = "tmpl-del-no"},
       [](ReachWindow& w) { return !paper_of(w).pending_delete; }},
      {"delete the default style", style_delete_asked, {.click = "tmpl-del-yes"},
       [](ReachWindow& w) { return paper_of(w).style_list && *paper_of(w).style_list && paper_of(w).style_list->value().empty() && !paper_of(w).deleting; }},
      {"get the font pack", [](ReachWindow& w) { font_row(w, false); }, {.click = "font-pack-get"},
       [](ReachWindow& w) { return font_download_sent(w, false); }},
      {"download the font pack again", [](ReachWindow& w) { font_row(w, true); }, {.click = "font-pack-redo"},
       [](ReachWindow& w) { return font_download_sent(w, true); }},
      // Cloud backup.
      {"read the backup status again", backup_unreadable, {.click = "sync-retry"},
       [](ReachWindow& w) { return backup_of(w).sync_pane && backup_of(w).sync_pane->kind != tessomar_desktop::SyncPane::Kind::error; }},
      {"open the backup guide", [](ReachWindow& w) { backup_pane(w, false, false); }, {.click = "sync-enable"},
       [](ReachWindow& w) { return w.shown("sync-guide-go"); }},
      {"turn backup on", [](ReachWindow& w) {
         backup_guide(w);
         w.app.cloud().backup_passphrase_input()->set_text("eight or more");
         w.app.cloud().backup_passphrase_again_input()->set_text("eight or more");
       }, {.click = "sync-guide-go"},
       [](ReachWindow& w) { return backup_of(w).sync_guide == tessomar_desktop::SyncGuide::result && !backup_of(w).sync_busy; }},
      {"keep backup off", backup_guide, {.click = "sync-guide-cancel"},
       [](ReachWindow& w) { return backup_of(w).sync_guide == tessomar_desktop::SyncGuide::closed; }},
      {"enrol every book again", [](ReachWindow& w) { backup_guide_result(w, std::nullopt); }, {.click = "sync-guide-retry"},
       [](ReachWindow& w) { return backup_of(w).upload_all.receipt.has_value() || backup_of(w).upload_all_note.has_value(); }},
      {"close the backup result", [](ReachWindow& w) { backup_guide_result(w, std::nullopt); }, {.click = "sync-guide-done"},
       [](ReachWindow& w) { return backup_of(w).sync_guide == tessomar_desktop::SyncGuide::closed; }},
      {"rebuild the backup from the guide",
       [](ReachWindow& w) { backup_guide_result(w, tessomar_desktop::SyncFailure{"x", true}); }, {.click = "sync-rebuild"},
       [](ReachWindow& w) { return !backup_of(w).guide_error && backup_of(w).upload_all.receipt.has_value(); }},
      {"rebuild the backup from the settings", backup_needs_rebuild, {.click = "sync-rebuild-modal"},
       [](ReachWindow& w) { return !backup_of(w).backup_error && !w.shown("sync-rebuild-modal"); }},
      {"back up the books here over an older cloud catalog", [](ReachWindow& w) {
         backup_running(w);
         backup_of(w).backup_error = tessomar_desktop::SyncFailure{"x", false, true};
         w.app.notify();
         w.settle();
       }, {.click = "sync-keep-local"},
       [](ReachWindow& w) {
         const auto& error = backup_of(w).backup_error;
         return w.app.toast().text.has_value() && !backup_of(w).push_busy && !(error && error->keeps_local);
       }},
      {"back up now", backup_running, {.click = "sync-push-now"},
       [](ReachWindow& w) { return w.app.toast().text.has_value() && !backup_of(w).push_busy; }},
      {"ask to turn backup off", backup_running, {.click = "sync-stop-open"},
       [](ReachWindow& w) { return w.shown("sync-stop-box"); }},
      {"keep backup on", backup_stop_asked, {.click = "sync.stop_cancel"}, [](ReachWindow& w) { return !w.shown("sync-stop-box"); }},
      {"keep backup on by the backdrop", backup_stop_asked, {.click = "sync-stop-scrim", .at = QPoint(4, 4)},
       [](ReachWindow& w) { return !w.shown("sync-stop-box"); }},
      {"turn backup off", backup_stop_asked, {.click = "sync.turn_off_confirm"},
       [](ReachWindow& w) { return !w.shown("sync-stop-box") && !backup_of(w).sync_busy && w.app.toast().text.has_value(); }},
      // The account: the sign-in page, the device code, the account page and signing out.
      {"open the account page", card_in_editor, {.click = "nav-account"},
       [](ReachWindow& w) { return w.app.shell().state().screen == tessomar_desktop::Screen::account && w.shown("account"); }},
      {"start signing in with a device code", signed_out_gate, {.click = "login-start"},
       [](ReachWindow& w) { return w.started && QTest::qWaitFor([&] { return account_of(w).login_pending.has_value(); }, 60000); }},
      {"cancel signing in while connecting", connecting_for_good, {.click = "login-cancel"},
       [](ReachWindow& w) { return !account_of(w).login_running && !account_of(w).login_child; }},
      {"cancel the device code", code_waiting, {.click = "login-cancel"},
       [](ReachWindow& w) { return !account_of(w).login_running && !account_of(w).login_pending; }},
      {"open the verification page", code_waiting, {.click = "login-open-browser"},
       [](ReachWindow& w) { return w.opened(account_of(w).login_pending->verification_uri_complete); }},
      {"sign out", on_account_page, {.click = "account-logout"},
       [](ReachWindow& w) { return !account_of(w).signed_in && w.shown("login-page"); }},
      {"ask to put a book in backup from its menu", backup_project_menu, {.click = "mi-" + ui::trq("project.menu_shelf_on")},
       [](ReachWindow& w) { return w.shown("shelf-go"); }},
      {"put a book in backup", backup_shelf, {.click = "shelf-go"},
       [](ReachWindow& w) {
         // The job streams on a thread of its own; its end comes when the companion is done.
         return w.started && QTest::qWaitFor([&w] {
           w.settle();
           return !backup_of(w).shelf->running && (backup_of(w).shelf->note || backup_of(w).shelf->error);
         }, 30000);
       }},
      {"cancel putting a book in backup", backup_shelf_running, {.click = "shelf-cancel"},
       [](ReachWindow& w) {
         return w.started && QTest::qWaitFor([&w] {
           w.settle();
           return !backup_of(w).shelf->running;
         }, 30000);
       }},
      {"close the backup dialog of a book", backup_shelf, {.click = "shelf-close"}, [](ReachWindow& w) { return !backup_of(w).shelf; }},
      {"open the restore dialog", [](ReachWindow& w) {
         backup_running(w);
         backup_of(w).sync_pane->status.local_books = 0;
         w.app.notify();
         w.settle();
       }, {.click = "sync-restore-open"}, [](ReachWindow& w) { return w.shown("sync-restore-go"); }},
      {"open the restore dialog on a computer new to the account backup", [](ReachWindow& w) {
         backup_pane(w, false, false);
         backup_of(w).sync_pane->status.local_books = 3;
         backup_of(w).sync_pane->status.restorable = true;
         w.app.notify();
         w.settle();
       }, {.click = "sync-restore-open"}, [](ReachWindow& w) { return w.shown("sync-restore-go") && w.shown("sync-restore-passphrase"); }},
      {"open the restore dialog from the cloud menu of the projects page", [](ReachWindow& w) {
         w.app.shell().navigate(Screen::projects);
         w.settle();
         tsm_desktop_test::state_of(w.app.library()).browser.catalog_failed = true;
         w.app.shell().open_cloud_menu(100, 100);
         w.settle();
       }, {.click = "mi-" + ui::trq("catalog.unlock")}, [](ReachWindow& w) { return w.shown("sync-restore-go"); }},
      {"put away the notices of a download of every book that failed", [](ReachWindow& w) {
         w.app.shell().navigate(Screen::projects);
         tsm_desktop_test::state_of(w.app.library()).browser.catalog_failed = true;
         backup_of(w).pull_receipt = tessomar_desktop::sync_wire::PullReceipt{0, 0, 1, 0, {}, {}, {}};
         backup_of(w).pull_failed_books = {{"\u4e66", i18n::Phrase::of("sync.err_blob_missing")}};
         w.app.notify();
         w.settle();
       }, {.click = "catalog-all-download-error-dismiss"},
       [](ReachWindow& w) { return backup_of(w).pull_failed_books.empty() && backup_of(w).pull_receipt.has_value(); }},
      {"protect the key of an older backup with a passphrase", [](ReachWindow& w) {
         backup_running(w);
         backup_of(w).sync_pane->status.key_protected = false;
         w.app.notify();
         w.settle();
         w.app.cloud().backup_passphrase_input()->set_text("eight or more");
         w.app.cloud().backup_passphrase_again_input()->set_text("eight or more");
       }, {.click = "sync-passphrase-set"},
       [](ReachWindow& w) { return w.app.toast().text.has_value() && !backup_of(w).push_busy && w.app.cloud().backup_passphrase_input()->text().empty(); }},
      {"put away the note of cards kept twice", [](ReachWindow& w) {
         backup_running(w);
         backup_of(w).both_kept = {{"\u4e66", "a.md", "a 2.md"}};
         w.app.notify();
         w.settle();
       }, {.click = "sync-both-kept-dismiss"}, [](ReachWindow& w) { return backup_of(w).both_kept.empty(); }},
      {"restore from backup", backup_restore, {.click = "sync-restore-go"},
       [](ReachWindow& w) { return backup_of(w).restore_dialog && (backup_of(w).restore_dialog->error || backup_of(w).restore_dialog->catalog_ready); }},
      {"close the restore dialog", backup_restore, {.click = "sync-restore-close"}, [](ReachWindow& w) { return !backup_of(w).restore_dialog; }},
      {"pull again from the restore dialog", [](ReachWindow& w) { backup_restore_staged(w, true, false); }, {.click = "sync-restore-repull"},
       [](ReachWindow& w) { return !backup_of(w).pull_busy && (backup_of(w).pull_error || backup_of(w).pull_receipt); }},
      {"show the restored projects", [](ReachWindow& w) { backup_restore_staged(w, true, true); }, {.click = "sync-restore-projects"},
       [](ReachWindow& w) { return !backup_of(w).restore_dialog && w.app.shell().state().screen == Screen::projects; }},
      // Sharing a book.
      {"open the share panel from the toolbar", card_in_editor, {.click = "share-btn"},
       [](ReachWindow& w) { return w.shown("share-box") && rooms_of(w).panel_open_for(w.root.string()); }},
      {"open the share panel from the project menu", [](ReachWindow& w) {
         w.app.shell().navigate(Screen::projects);
         w.settle();
         w.app.shell().open_project_menu(w.root.string(), 100, 100);
         w.settle();
       }, {.click = "mi-" + ui::trq("share.menu")},
       [](ReachWindow& w) { return w.shown("share-box") && rooms_of(w).panel_open_for(w.root.string()); }},
      {"close the share panel", sharing_off, {.click = "share-done"}, share_closed},
      {"close the share panel by the backdrop", sharing_off, {.click = "share-scrim", .at = QPoint(4, 4)}, share_closed},
      {"close the share panel by Escape", sharing_off, {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Escape)}, share_closed},
      {"read the collaboration status again", sharing_failed, {.click = "collab-retry-status"},
       [](ReachWindow& w) { return share_run_ended(w, [&w] { return rooms_of(w).entry(w.root.string())->generation == 3; }); }},
      {"invite the first collaborator", sharing_off, {.click = "collab-invite-first"},
       [](ReachWindow& w) { return share_run_ended(w, [&w] { return rooms_of(w).invite(w.root.string()) != nullptr; }); }},
      {"invite another collaborator", sharing_host_ended, {.click = "collab-invite-more"},
       [](ReachWindow& w) { return share_run_ended(w, [&w] { return rooms_of(w).invite(w.root.string()) != nullptr; }); }},
      {"invite a collaborator while the book is live", sharing_hosted, {.click = "collab-invite-online"},
       [](ReachWindow& w) { return share_run_ended(w, [&w] { return rooms_of(w).invite(w.root.string()) != nullptr; }); }},
      {"copy the invitation link", sharing_link, {.click = "collab-copy-link"},
       [](ReachWindow& w) { return rooms_of(w).invite(w.root.string())->copied; }},
      {"put the invitation link away", sharing_link_copied, {.click = "collab-invite-done"},
       [](ReachWindow& w) { return rooms_of(w).invite(w.root.string()) == nullptr; }},
      {"withdraw the invitation before it is used", sharing_link, {.click = "collab-withdraw-invite"},
       [](ReachWindow& w) {
         return share_run_ended(w, [&w] {
           return rooms_of(w).invite(w.root.string()) == nullptr && w.app.toast().text == std::string(i18n::tr("collab.invite_withdrawn"));
         });
       }},
      {"remove a member", sharing_hosted, {.click = QString("collab-remove-") + kMember},
       [](ReachWindow& w) {
         return share_run_ended(w, [&w] { return w.app.toast().text == std::string(i18n::tr("collab.removed")); });
       }},
      {"record the cards the author emptied", sharing_on, {.click = "collab-confirm-emptied"},
       [](ReachWindow& w) {
         return share_run_ended(w, [&w] { return rooms_of(w).entry(w.root.string())->last_sync->emptied.empty(); });
       }},
      // The main road's leftovers: a deleted card comes back where it was.
      {"restore a deleted card from the sidebar", first_of_volume_deleted, {.click = "trash-restore0"},
       [](ReachWindow& w) {
         return !first_before().empty() && first_in_volume(w) == first_before() &&
                w.app.toast().text == std::string(i18n::tr("toast.trash_restored"));
       }},
      {"combine the folder on the wall and write on", wall_of_folder, {.click = "wall-merge"},
       [](ReachWindow& w) { return editing_title(w) == "\u5377\u4e00" && keyboard_in_editor(w); }},
      {"undo a split from its toast", card_split, {.click = "toast-undo"}, split_undone},
      {"undo a split by key", card_split, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Z)}, split_undone},
      {"undo a move in the tree by key", moved_in_tree, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Z)},
       [](ReachWindow& w) {
         return !first_before().empty() && first_in_volume(w) == first_before() &&
                w.app.toast().text == std::string(i18n::tr("toast.move_undone"));
       }},
      // The toolbar's and the sidebar's controls answer the keyboard.
      {"switch to the wall from the mode switcher by key", tabbed_to_wall_segment, {.chord = QKeyCombination(Qt::Key_Space)},
       [](ReachWindow& w) { return w.app.frame().state().mode == StudioMode::wall; }},
      {"open the new node menu from the sidebar by key", tabbed_to_new, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return w.shown("card-menu"); }},
      // The level keys act on the card being written.
      {"lift the card being written out of its folder by key", typing_in_volume,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_BracketLeft)},
       [](ReachWindow& w) { return !parent_of(w, "\u4e59") && keyboard_in_editor(w); }},
      {"put the card being written into the folder above by key", typing_after_volume,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_BracketRight)},
       [](ReachWindow& w) { return parent_of(w, "\u4e59") == w.id("\u5377\u4e00") && keyboard_in_editor(w); }},
      // Joining a shared book.
      {"open the join dialog from the home page", empty_home, {.click = "home-act-join-collab"},
       [](ReachWindow& w) { return w.shown("join-box"); }},
      {"join a shared book from the join dialog", join_dialog_typed, {.click = "jc-go"},
       [](ReachWindow& w) {
         const auto joining = [&w] {
           QCoreApplication::processEvents();
           return !w.app.rooms().state().sessions.empty();
         };
         const bool joined = w.started ? QTest::qWaitFor(joining, 60000) : joining();
         w.app.rooms().stop_all_sessions();
         return joined && join_closed(w);
       }},
      {"cancel joining from the share panel of the join shell", join_waiting, {.click = "collab-cancel-join"},
       [](ReachWindow& w) { return joining_shell(w).empty() && w.app.rooms().state().share_target.has_value(); }},
      {"show the details of the join link", join_dialog_typed, {.click = "jc-details"},
       [](ReachWindow& w) { return w.app.rooms().state().join->details_open && w.shown("join_title_input"); }},
      {"close the join dialog", join_dialog_typed, {.click = "jc-cancel"}, join_closed},
      {"close the join dialog from its scrim", join_dialog_typed, {.click = "jc-scrim", .at = QPoint(3, 3)}, join_closed},
      {"close the join dialog by key", join_dialog_typed, {.chord = QKeyCombination(Qt::Key_Escape)}, join_closed},
      // The self-update.
      {"check for updates", [](ReachWindow& w) { update_row(w, [](tessomar_desktop::UpdateState&) {}); },
       {.click = "update-check"}, [](ReachWindow& w) { return update_of(w).release.has_value(); }},
      {"download the update",
       [](ReachWindow& w) { update_row(w, [](auto& st) { st.release = tsm_update_test::FakeUpdate::release(); }); },
       {.click = "update-download"}, [](ReachWindow& w) { return update_of(w).ready.has_value(); }},
      {"install the update and restart",
       [](ReachWindow& w) {
         update_row(w, [](auto& st) {
           st.release = tsm_update_test::FakeUpdate::release();
           st.ready = "/staged/archive";
         });
       },
       {.click = "update-install"}, relaunched},
      {"restart to finish the update", [](ReachWindow& w) { update_row(w, [](auto& st) { st.installed = "0.9.0"; }); },
       {.click = "update-restart"}, relaunched},
      // The tray and the quick-write window.
      {"open the quick write window from the tray", [](ReachWindow&) {}, {.tray_item = "quicknote"}, quick_write_shown},
      {"open the quick write window by the global hotkey", [](ReachWindow&) {}, {.hotkey = true}, quick_write_shown},
      {"bring the window forward from the tray", [](ReachWindow& w) { w.window.hide(); }, {.tray_item = "open"},
       [](ReachWindow& w) { return w.window.isVisible(); }},
      {"open a recent project from the tray", recent_in_tray, {.tray_item = "recent:0"},
       [](ReachWindow& w) {
         return w.app.session().state().opening_path == w.other.string() ||
                (w.app.session().project() != nullptr && w.app.session().project()->root() == w.other);
       }},
      {"show every project from the tray", [](ReachWindow&) {}, {.tray_item = "recent_more"},
       [](ReachWindow& w) { return w.app.shell().state().screen == Screen::projects; }},
      {"take the next update step from the tray",
       [](ReachWindow& w) {
         update_row(w, [](tessomar_desktop::UpdateState&) {});
         w.app.shell().navigate(Screen::home);
         w.settle();
       },
       {.tray_item = "update"},
       [](ReachWindow& w) { return w.app.shell().state().screen == Screen::settings && update_of(w).release.has_value(); }},
      {"quit from the tray", [](ReachWindow&) {}, {.tray_item = "quit"}, [](ReachWindow& w) { return w.quit_asked; }},
      {"file a quick note", quick_note_typed, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Return)},
       [](ReachWindow& w) { return w.app.tray().state().quick.closing; }},
      {"close the quick write window", quick_note_typed, {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Escape)},
       [](ReachWindow& w) { return !quick_write_shown(w); }},
  };
  return all;
}

struct Reach : ::testing::TestWithParam<std::size_t> {};

TEST_P(Reach, TheAuthorStartsItFromTheWindowAndSeesItRun) {
  const Row& row = rows()[GetParam()];
  ReachWindow w;
  w.SetUp();
  row.stage(w);
  ASSERT_FALSE(row.ran(w)) << row.operation << ": shows as run before it was started";
  if (row.start.tray_item) {
    w.tray_log->clicks.push_back(*row.start.tray_item);
    w.app.tray().tick();
  } else if (row.start.hotkey) {
    w.hotkey_log->events = {true, false};
    w.app.tray().tick();
  } else if (row.start.click) {
    QWidget* element = w.find(*row.start.click);
    ASSERT_NE(element, nullptr) << row.operation;
    ASSERT_TRUE(element->isVisible()) << row.operation;
    const QPoint at = row.start.at.value_or(element->rect().center());
    if (row.start.twice) {
      QTest::mouseDClick(element, Qt::LeftButton, Qt::NoModifier, at);
    } else {
      QTest::mouseClick(element, Qt::LeftButton, Qt::NoModifier, at);
    }
  } else {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &w.window;
    if (row.start.type) {
      tsm_desktop_test::type_text(target, *row.start.type);
    } else {
      QTest::keyClick(target, row.start.chord->key(), row.start.chord->keyboardModifiers());
    }
  }
  w.started = true;
  // What shows that it ran may come from work of its own (a companion call, a thread): it is given
  // the time it takes, however loaded the machine.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    w.settle();
    return row.ran(w);
  }, 20000)) << row.operation;
  w.TearDown();
}

// Tab and Shift+Tab go round inside an open modal dialog and never reach the window behind it.
TEST(KeyboardFocus, TabStaysInsideAnOpenModal) {
  const struct {
    const char* modal;
    const char* first_stop;
    std::function<void(ReachWindow&)> open;
  } cases[] = {
      {"keymap-panel", "keymap-close", shortcuts_open},
      {"np-layer", "new_project_title_input", naming_new_project},
  };
  for (const auto& c : cases) {
    ReachWindow w;
    w.SetUp();
    c.open(w);
    QWidget* modal = w.find(c.modal);
    ASSERT_NE(modal, nullptr) << c.modal;
    QWidget* stop = w.find(c.first_stop);
    ASSERT_NE(stop, nullptr) << c.first_stop;
    stop->setFocus(Qt::TabFocusReason);
    w.settle();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        w.settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused != nullptr && modal->isAncestorOf(focused))
            << c.modal << ": the keyboard left for " << (focused ? focused->objectName().toStdString() : "nothing");
      }
    }
    w.TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(Window, Reach, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = rows()[info.param].operation;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tsm_studio_test
