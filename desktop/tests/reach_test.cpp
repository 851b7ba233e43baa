// Every operation an author can start from the window, one row each: how the author starts it (a
// click on an element, a key chord) and what in the window shows that it ran. A row stages the
// window first (a project open, a card in the editor, a panel shown) and gets a fresh window.
// Adding an operation is adding a row.

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/tests/support.h"
#include "desktop/analysis/analysis.h"
#include "desktop/components/typeset_pages.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/palette/palette.h"
#include "desktop/save/save.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/system_open.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"

namespace tsm_studio_test {
namespace {

struct ReachWindow;

// How the author starts an operation: a left click on the element with this id, or this chord
// pressed where the keyboard is.
struct Start {
  std::optional<QString> click = std::nullopt;
  std::optional<QKeyCombination> chord = std::nullopt;
};

struct Row {
  const char* operation;
  std::function<void(ReachWindow&)> stage;
  Start start;
  std::function<bool(ReachWindow&)> ran;
};

struct ReachWindow : StudioTest {
  KeyDispatcher dispatcher;
  // The companion answers typesetting calls from a script, so rows never wait on a real run.
  tsm_test::EnvScope standin{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt}};
  SystemOpener opener_before = system_opener();
  fs::path root;

  void SetUp() override {
    keys::install(dispatcher, [this] { return &app.keys(); });
    qApp->installEventFilter(&dispatcher);
    root = make_book("\u4e66");
    tsm_test::write_file(root / "\u8bd7.typ", "= \u8bd7\n");
    open_and_wait(root.string());
  }
  void TearDown() override {
    qApp->removeEventFilter(&dispatcher);
    tsm_desktop_test::finish_background_work();
    system_opener() = opener_before;
  }
  void TestBody() override {}

  void settle() {
    tsm_desktop_test::finish_background_work();
    pass();
  }
  bool shown(const char* id) {
    QWidget* w = find(id);
    return w != nullptr && w->isVisible();
  }
  // A writing card in the editor, the keyboard in it.
  void writing(std::string_view title) {
    ASSERT_TRUE(app.studio().select(id(title)));
    app.studio().set_mode(StudioMode::body);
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
  // The system opener writes the address it is given to the file `opened`.
  fs::path record_opened() {
    const fs::path program = env.tmp / "opener";
    tsm_test::write_file(program, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (env.tmp / "opened").string() + "\"\n");
    fs::permissions(program, fs::perms::owner_all);
    system_opener().opener = program;
    return env.tmp / "opened";
  }
  int book_scroll() { return find<ui::TypesetPages>("book-pages")->verticalScrollBar()->value(); }
};

// Stages shared by several rows.
void card_in_editor(ReachWindow& w) { w.writing("\u7532"); }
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
            1, [&w] { w.app.studio().toggle_body_preview(); }, [&w] { return w.app.studio().preview().card_preview_dir; });
  w.record_opened();
}
// The stitch view shows a typeset book of `pages` pages.
void stitched(ReachWindow& w, int pages, const std::optional<std::string>& scope = std::nullopt) {
  w.app.studio().scope_book_to(scope);
  w.typeset("preview-book", "{\"pages\":" + std::to_string(pages) + ",\"words\":9}", pages,
            [&w] {
              w.app.studio().set_mode(StudioMode::stitch);
              w.pass();
            },
            [&w] { return w.app.studio().preview().book_preview_dir; });
}
void long_book(ReachWindow& w) { stitched(w, 12); }
void long_book_at_its_end(ReachWindow& w) {
  stitched(w, 12);
  w.find<ui::TypesetPages>("book-pages")->scroll_to_page(11);
}

// The command palette open with `query` typed.
void palette_with(ReachWindow& w, const std::string& query) {
  w.app.palette().toggle();
  w.settle();
  w.app.inputs.cmdk_input->replace_all_as_one_edit(query);
  w.settle();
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
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.app.studio().state().overlay == StudioOverlay::shortcuts; }},
      {"hear why a palette command cannot run",
       [](ReachWindow& w) {
         w.app.studio().set_mode(StudioMode::wall);
         palette_with(w, "tessomar split");
       },
       {.click = "cmdk-row-0"},
       [](ReachWindow& w) { return w.app.toast.text.value_or("") == i18n::tr("cmdk.need_card_split"); }},
      {"open a card from the palette", [](ReachWindow& w) { palette_with(w, "\u4e59"); },  // 乙
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.app.save().state().editing_id == w.id("\u4e59"); }},
      {"ask about the typed words from the palette", [](ReachWindow& w) { palette_with(w, "\u96e8\u591c"); },  // 雨夜
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.app.shell().state().screen == Screen::chat; }},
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
      // The typeset previews.
      {"typeset a Typst card", typst_in_editor, {.click = "body-preview-toggle"},
       [](ReachWindow& w) { return w.app.studio().preview().body_preview_open && w.shown("card-preview"); }},
      {"typeset a Typst card by key", typst_in_editor,
       {.chord = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P)},
       [](ReachWindow& w) { return w.app.studio().preview().body_preview_open && w.shown("card-preview"); }},
      {"follow a link on a typeset page", typst_page_with_link, {.click = "pglink-1-0"},
       [](ReachWindow& w) { return tsm_test::read_file(w.env.tmp / "opened") == "mailto:a@example.org"; }},
      {"typeset the book in the stitch view", [](ReachWindow& w) { w.answer("preview-book", "{\"pages\":0}"); },
       {.click = "seg2"}, [](ReachWindow& w) { return w.shown("book-message") && w.shown("stitch-line"); }},
      {"stitch the whole work again", [](ReachWindow& w) { stitched(w, 1, w.id("\u5377\u4e00")); },
       {.click = "preview-whole"},
       [](ReachWindow& w) { return !w.app.studio().preview().book_scope_id && !w.shown("preview-whole"); }},
      {"jump to the last page of the book", long_book, {.click = "book-last"},
       [](ReachWindow& w) { return w.book_scroll() > 0; }},
      {"jump to the first page of the book", long_book_at_its_end, {.click = "book-first"},
       [](ReachWindow& w) { return w.book_scroll() == 0; }},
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
  if (row.start.click) {
    QWidget* element = w.find(*row.start.click);
    ASSERT_NE(element, nullptr) << row.operation;
    ASSERT_TRUE(element->isVisible()) << row.operation;
    QTest::mouseClick(element, Qt::LeftButton, Qt::NoModifier, element->rect().center());
  } else {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &w.window;
    QTest::keyClick(target, row.start.chord->key(), row.start.chord->keyboardModifiers());
  }
  w.settle();
  EXPECT_TRUE(row.ran(w)) << row.operation;
  w.TearDown();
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
