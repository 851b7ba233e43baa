// The typeset previews in the window with scripted companion answers: the card preview's states,
// page rows and link areas, answers of superseded runs dropped with their folders, the book
// preview's states and its cancel when stitch mode is left, the scope an export from the stitch
// takes, what a page link may open, and the private parent folder of the runs; and, against the
// companion itself, one count of a card in every figure the window and the companion show.

#include <sys/stat.h>

#include <QLabel>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>

#include "common/card_text.h"
#include "common/tests/support.h"
#include "desktop/analysis/analysis.h"
#include "desktop/cards/cards.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/system_open.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "project/project.h"
#include "workspace/projects_meta.h"

namespace tsm_studio_test {
namespace {

namespace fs = std::filesystem;

struct TypesetPreviewTest : StudioTest {
  fs::path root;
  fs::path gate;
  int gates = 0;

  TypesetPreviewTest() {
    root = make_book("排版");
    tsm_test::write_file(root / "诗.typ", "= 诗\n正文\n");
    open_and_wait(root.string());
  }

  void wait_for(const std::function<bool()>& done) { ASSERT_TRUE(QTest::qWaitFor(done, 20000)); }

  // Every `command` call waits until the test opens its gate, then prints `line` and exits `exit`.
  void answer(const std::string& command, const std::string& line, int exit = 0, bool hang = false) {
    gate = env.tmp / ("gate-" + std::to_string(++gates));
    nlohmann::json entry = {{"match", {"--json", "--project", root.string(), command}},
                            {"delay_until", gate.string()},
                            {"stdout", {line}},
                            {"exit", exit}};
    if (hang) entry["hang"] = true;
    script(nlohmann::json::array({entry}));
  }
  // What the companion would have written: the page images of a run's folder.
  static void write_pages(const std::optional<std::string>& dir, int pages) {
    ASSERT_TRUE(dir);
    fs::create_directories(*dir);
    for (int n = 1; n <= pages; ++n) tsm_test::write_file(fs::path(*dir) / ("page-" + std::to_string(n) + ".png"), "png");
  }
  void open_gate() { tsm_test::write_file(gate, ""); }
  const PreviewState& preview() { return app.exports().preview(); }
  QString label_text(const char* id) {
    auto* label = find<QLabel>(id);
    return label != nullptr && label->isVisible() ? label->text() : QString();
  }
};

TEST_F(TypesetPreviewTest, CardPreviewShowsEachStateOfTheAnswer) {
  i18n::EN = true;
  struct Case {
    const char* name;
    std::string line;
    int exit;
    int images;
    std::size_t pages;
    bool truncated;
    QString message;  // the pane's message; empty when pages are shown
  };
  const std::string links =
      R"("links":[{"url":"https://example.org","page":2,"x":0.1,"y":0.1,"w":0.2,"h":0.05},)"
      R"({"url":"mailto:a@example.org","page":2,"x":0.1,"y":0.5,"w":0.2,"h":0.05},)"
      R"({"url":"https://example.org/9","page":9,"x":0.1,"y":0.1,"w":0.2,"h":0.05}])";
  const Case cases[] = {
      {"two pages", R"({"pages":2,)" + links + "}", 0, 2, 2, false, ""},
      {"empty", R"({"pages":0})", 0, 0, 0, false, ui::trq("cardpreview.empty")},
      {"too large", R"({"pages":0,"truncated":true})", 0, 0, 0, true, ui::trq("cardpreview.too_large")},
      {"more pages than images", R"({"pages":3})", 0, 2, 0, false,
       ui::qs(i18n::trf("cardpreview.failed", {{"why", i18n::tr("cardpreview.bad_output")}}))},
  };
  app.studio().select(id("诗"));
  for (const Case& c : cases) {
    answer("preview-typst", c.line, c.exit);
    app.exports().toggle_body_preview();
    pass();
    ASSERT_TRUE(preview().card_preview_running) << c.name;
    EXPECT_EQ(label_text("card-preview"), ui::trq("cardpreview.typesetting")) << c.name;
    write_pages(preview().card_preview_dir, c.images);
    open_gate();
    wait_for([&] { return !preview().card_preview_running; });
    pass();
    EXPECT_EQ(preview().card_pages.size(), c.pages) << c.name;
    EXPECT_EQ(preview().card_truncated, c.truncated) << c.name;
    EXPECT_EQ(label_text("card-preview"), c.message) << c.name;
    if (c.pages == 2) {
      // Two links on page 2 get their areas; the link of page 9 of a two-page answer is never drawn.
      EXPECT_NE(find("pglink-2-0"), nullptr);
      EXPECT_NE(find("pglink-2-1"), nullptr);
      EXPECT_EQ(find("pglink-9-0"), nullptr);
      EXPECT_EQ(preview().card_links.size(), 2u);
    }
    app.exports().toggle_body_preview();
    EXPECT_FALSE(preview().body_preview_open);
    EXPECT_TRUE(preview().card_pages.empty());
  }
  i18n::EN = false;
}

TEST_F(TypesetPreviewTest, AFailedCompanionCallSaysWhyAndAMarkdownCardStartsNoRun) {
  answer("preview-typst", "{\"error\":{\"code\":\"typst.failed\",\"message\":\"\u6392\u7248\u5931\u8d25\uff1a\u7b2c 2 \u884c\"}}", 3);
  app.studio().select(id("甲"));
  app.exports().toggle_body_preview();
  EXPECT_TRUE(preview().body_preview_open);
  EXPECT_FALSE(preview().card_preview_running);
  EXPECT_FALSE(preview().card_preview_dir);
  app.exports().toggle_body_preview();

  app.studio().select(id("诗"));
  app.exports().toggle_body_preview();
  open_gate();
  wait_for([&] { return !preview().card_preview_running; });
  ASSERT_TRUE(preview().card_preview_error);
  EXPECT_NE(preview().card_preview_error->text().find("第 2 行"), std::string::npos) << *preview().card_preview_error;
}

TEST_F(TypesetPreviewTest, AnswersOfSupersededOrClosedRunsAreDroppedWithTheirFolders) {
  answer("preview-typst", R"({"pages":0})");
  app.studio().select(id("诗"));
  app.exports().toggle_body_preview();
  open_gate();
  wait_for([&] { return !preview().card_preview_running; });
  const fs::path folders = fs::path(preview().card_preview_dir.value_or("")).parent_path();
  const Generation at = preview().card_preview_generation;

  // The next two runs each wait for a gate of their own: the newer one answers first.
  const fs::path older = folders / ("card-" + std::to_string(at + 1));
  const fs::path newer = folders / ("card-" + std::to_string(at + 2));
  const fs::path older_gate = env.tmp / "older";
  const fs::path newer_gate = env.tmp / "newer";
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& [dir, gate_file] : {std::pair{older, older_gate}, std::pair{newer, newer_gate}}) {
    entries.push_back({{"match", {"--json", "--project", root.string(), "preview-typst", "--card", id("诗"), "--out-dir", dir.string()}},
                       {"delay_until", gate_file.string()},
                       {"stdout", {R"({"pages":1})"}}});
  }
  script(entries);
  app.exports().refresh_card_preview();
  ASSERT_EQ(preview().card_preview_dir, older.string());
  app.exports().refresh_card_preview();
  ASSERT_EQ(preview().card_preview_dir, newer.string());
  write_pages(newer.string(), 1);
  // The folders of the runs before are removed when the next one starts.
  wait_for([&] { return !fs::exists(older) && !fs::exists(folders / ("card-" + std::to_string(at))); });

  tsm_test::write_file(newer_gate, "");
  wait_for([&] { return !preview().card_preview_running; });
  ASSERT_EQ(preview().card_pages, std::vector<std::string>{(newer / "page-1.png").string()});
  // The older run's answer is whole, and still dropped: its folder goes once it has arrived.
  write_pages(older.string(), 1);
  tsm_test::write_file(older_gate, "");
  wait_for([&] { return !fs::exists(older); });
  EXPECT_EQ(preview().card_pages, std::vector<std::string>{(newer / "page-1.png").string()});
  EXPECT_FALSE(preview().card_preview_error);

  // Leaving the card while a run is going closes the pane; its late answer is dropped.
  answer("preview-typst", R"({"pages":1})");
  app.exports().refresh_card_preview();
  const std::string last = preview().card_preview_dir.value_or("");
  write_pages(last, 1);
  app.studio().select(id("甲"));
  EXPECT_FALSE(preview().body_preview_open);
  open_gate();
  wait_for([&] { return !fs::exists(last) && !fs::exists(newer); });
  EXPECT_TRUE(preview().card_pages.empty());
}

TEST_F(TypesetPreviewTest, BookPreviewInstallsPagesAndSkippedCardsAndCancelsWhenStitchIsLeft) {
  i18n::EN = true;
  answer("preview-book", "{\"pages\":1,\"words\":12,\"unreadable\":[{\"title\":\"\u4e59\",\"why\":\"\u574f\u516c\u5f0f\"}],\"truncated\":false}");
  app.frame().set_mode(StudioMode::stitch);
  pass();
  ASSERT_TRUE(preview().book_preview_running);
  EXPECT_EQ(label_text("book-message"), ui::trq("book.rendering"));
  EXPECT_EQ(label_text("stitch-line"), ui::trq("book.stitch_line_counting"));
  write_pages(preview().book_preview_dir, 1);
  open_gate();
  wait_for([&] { return !preview().book_preview_running; });
  pass();
  EXPECT_EQ(preview().book_pages.size(), 1u);
  EXPECT_EQ(preview().book_words, 12u);
  EXPECT_EQ(label_text("stitch-line"), ui::qs(i18n::trf("book.stitch_line_partial", {{"words", "12"}, {"pages", "1"}})));
  EXPECT_TRUE(label_text("book-skipped").contains("乙"));

  // An unusable answer is a failed run: no pages and the failure message.
  answer("preview-book", R"({"words":3})");
  app.exports().refresh_book_preview();
  open_gate();
  wait_for([&] { return !preview().book_preview_running; });
  pass();
  EXPECT_TRUE(preview().book_pages.empty());
  EXPECT_EQ(label_text("book-message"), ui::trq("book.render_failed"));

  // A run that never answers is cancelled when the author leaves stitch mode; its folder goes.
  answer("preview-book", R"({"pages":1})", 0, true);
  app.exports().refresh_book_preview();
  const std::string hung = preview().book_preview_dir.value_or("");
  write_pages(hung, 1);
  const SharedFlag cancel = preview().book_preview_cancel;
  open_gate();
  app.frame().set_mode(StudioMode::body);
  EXPECT_TRUE(cancel->load());
  wait_for([&] { return !fs::exists(hung); });
  i18n::EN = false;
}

// A scope that names no node any more, whether the window's list already knows it (a scope left
// over) or only the companion does (the card went from the disk first), typesets the whole work
// with a line saying why, never a failed run under an untitled header.
TEST_F(TypesetPreviewTest, AScopeThatIsGoneTypesetsTheWholeWorkAndSaysSo) {
  i18n::EN = true;
  const auto whole_runs = [&] {
    std::vector<bool> scoped;
    for (const std::vector<std::string>& call : calls()) {
      if (call.size() > 3 && call[3] == "preview-book")
        scoped.push_back(std::find(call.begin(), call.end(), "--scope") != call.end());
    }
    return scoped;
  };
  const auto header_title = [&] {
    for (const QLabel* shown : window.findChildren<QLabel*>()) {
      if (shown->property("role").toString() == "studio-title" && shown->isVisible()) return shown->text();
    }
    return QString();
  };
  standin.log();
  tsm_desktop_test::state_of(app.exports()).preview.book_scope_id = "0badc0de-0000-4000-8000-000000000000";
  answer("preview-book", R"({"pages":2,"words":20})");
  app.frame().set_mode(StudioMode::stitch);
  pass();
  EXPECT_FALSE(preview().book_scope_id);
  write_pages(preview().book_preview_dir, 2);
  open_gate();
  wait_for([&] { return !preview().book_preview_running; });
  pass();
  EXPECT_EQ(preview().book_pages.size(), 2u);
  EXPECT_EQ(label_text("book-scope-gone"), ui::trq("book.scope_gone"));
  const QLabel* note = find<QLabel>("book-scope-gone");
  EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the line is drawn whole";
  EXPECT_EQ(label_text("book-message"), QString());
  EXPECT_NE(header_title(), ui::trq("work.untitled"));
  EXPECT_FALSE(visible("preview-whole"));
  EXPECT_EQ(whole_runs(), std::vector<bool>{false});
  // Choosing a part again takes the line away.
  app.exports().scope_book_to(id("卷一"));
  pass();
  EXPECT_EQ(label_text("book-scope-gone"), QString());

  // The companion no longer finds the node the list still holds: the whole work is typeset next.
  answer("preview-book", R"({"error":{"code":"preview.scope_gone","message":"gone"}})", 1);
  app.exports().refresh_book_preview();
  wait_for([&] { return whole_runs().size() == 2; });
  const fs::path refused = gate;
  answer("preview-book", R"({"pages":3,"words":30})");
  tsm_test::write_file(refused, "");
  wait_for([&] { return whole_runs().size() == 3; });
  write_pages(preview().book_preview_dir, 3);
  open_gate();
  wait_for([&] { return !preview().book_preview_running; });
  pass();
  EXPECT_EQ(whole_runs(), (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(preview().book_scope_id);
  EXPECT_EQ(preview().book_pages.size(), 3u);
  EXPECT_EQ(label_text("book-scope-gone"), ui::trq("book.scope_gone"));
  i18n::EN = false;
}

// Export from the stitch view takes the scope it shows: the card it is narrowed to, else the whole
// book, whichever card the tree chose last; the whole book's header names no subtree.
TEST_F(TypesetPreviewTest, ExportFromTheStitchTakesTheScopeShown) {
  i18n::EN = true;
  const auto header_title = [&] {
    for (const QLabel* shown : window.findChildren<QLabel*>()) {
      const QString role = shown->property("role").toString();
      if ((role == "studio-title" || role == "studio-title-link") && shown->isVisible()) return shown->text();
    }
    return QString();
  };
  const auto export_title = [&] {
    app.exports().open_export(std::nullopt);
    pass();
    const QString title = label_text("export-title");
    app.exports().dismiss_export();
    return title;
  };
  answer("preview-book", R"({"pages":1,"words":4})");
  app.studio().select(id("甲"));
  app.frame().set_mode(StudioMode::stitch);
  pass();
  EXPECT_EQ(header_title(), QString::fromUtf8("甲"));
  EXPECT_EQ(export_title(), ui::qs(i18n::trf("export.title_chapter", {{"t", "甲"}})));
  open_gate();
  wait_for([&] { return !preview().book_preview_running; });

  answer("preview-book", R"({"pages":1,"words":9})");
  app.exports().stitch_whole_work();
  pass();
  EXPECT_EQ(app.cards().state().selected_id, id("甲"));
  EXPECT_EQ(header_title(), ui::trq("work.scope_whole"));
  EXPECT_EQ(export_title(), ui::trq("export.title_whole"));
  app.exports().open_export(std::nullopt);
  EXPECT_FALSE(app.exports().dialog().scope_id);
  app.exports().dismiss_export();
  open_gate();
  wait_for([&] { return !preview().book_preview_running; });
  i18n::EN = false;
}

// One count of a card wherever a figure is shown: a Typst card is counted by its text, never its
// markup, alike in the status bar, the statistics, the project record the companion lists, the
// library and the stitch view; a card that becomes a pipe after the project was opened counts as
// unreadable from then on, in the window and in the companion's record.
struct CardCountTest : StudioTest {
  ~CardCountTest() override { tsm_desktop_test::finish_background_work(); }
};

TEST_F(CardCountTest, ATypstCardCountsItsTextEverywhereAndAPipeCountsAsUnreadable) {
  i18n::EN = true;
  const fs::path root = env.tmp / "\u6570";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(root, "\u6570"));
  const std::string typst =
      "#set page(paper: \"a5\")\n#let mark(x) = text(fill: red, x)\n\n"
      "\u7a97\u5916\u4e0b\u96e8\u4e86\uff0c#strong[varnish] \u5f88\u4eae\u3002 // \u6ce8\u91ca\n";
  tsm_test::write_file(root / "\u5370.typ", typst);
  tsm_test::write_file(root / "\u65c1.md", "\u65c1\u8fb9\u7684\u5b57\n");
  const std::size_t card = tessomar_common::card_text::written_chars(typst, tessomar_common::CardFormat::typ);
  EXPECT_EQ(card, 16u);  // 窗外下雨了， varnish 很亮。
  const std::size_t book = card + 4;
  open_and_wait(root.string());

  // The status bar and the statistics of the card in the editor.
  ASSERT_TRUE(app.studio().select(id("\u5370")));
  app.frame().set_mode(StudioMode::body);
  pass();
  EXPECT_EQ(label("status-words"), ui::qs(i18n::trf("count.words", {{"n", std::to_string(card)}})));
  app.analysis().toggle();
  ASSERT_TRUE(wait_settled([&] { return app.analysis().state().stats.has_value(); }));
  EXPECT_EQ(app.analysis().state().stats->entirety.chars, card);

  // The project record, as the companion lists it and as the library shows the open project.
  const auto listed = [&]() -> std::optional<tessomar_workspace::projects::ProjectMeta> {
    Fallible<std::string> out = jobs::capture({"--json", "projects", "ls"}, {.limit = std::chrono::seconds(60)});
    if (!out) return std::nullopt;
    auto rows = tessomar_workspace::projects::read_project_list(*out);
    if (!rows) return std::nullopt;
    for (const auto& row : *rows) {
      if (fs::equivalent(row.root, root)) return row;
    }
    return std::nullopt;
  };
  const auto in_library = [&]() -> std::optional<tessomar_workspace::projects::ProjectStats> {
    for (const auto& row : app.library().state().rows) {
      if (fs::equivalent(row.root, root)) return row.stats;
    }
    return std::nullopt;
  };
  std::optional<tessomar_workspace::projects::ProjectMeta> row = listed();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->stats.chars, book);
  app.library().refresh();
  ASSERT_TRUE(wait_settled([&] { return !app.library().state().rows_loading; }));
  ASSERT_TRUE(in_library());
  EXPECT_EQ(in_library()->chars, book);

  // The stitch view of the whole book.
  app.exports().scope_book_to(std::nullopt);
  app.frame().set_mode(StudioMode::stitch);
  ASSERT_TRUE(wait([&] { return !app.exports().preview().book_preview_running && !app.exports().preview().book_preview_stale; }, 120000));
  EXPECT_EQ(app.exports().preview().book_words, book);
  EXPECT_EQ(label("stitch-line").toStdString(),
            i18n::trf("book.stitch_line", {{"words", std::to_string(book)}, {"pages", std::to_string(app.exports().preview().book_pages.size())}}));

  // The Markdown card becomes a pipe: unreadable on the home page as soon as the window has looked
  // again, and in the companion's record after an open.
  app.frame().set_mode(StudioMode::body);
  app.shell().navigate(Screen::home);
  settle();
  ASSERT_EQ(app.library().state().open_stats.unreadable, 0u);
  fs::remove(root / "\u65c1.md");
  ASSERT_EQ(::mkfifo((root / "\u65c1.md").c_str(), 0600), 0);
  app.session().rescan_project(true);
  ASSERT_TRUE(wait_settled([&] { return app.library().state().open_stats.unreadable == 1; }));
  EXPECT_EQ(app.library().state().open_stats.chars, card);
  EXPECT_EQ(in_library()->unreadable, 1u);
  EXPECT_EQ(in_library()->chars, card);
  ASSERT_TRUE(jobs::call({"--json", "open", root.string()}, {.limit = std::chrono::seconds(60)}));
  Fallible<jobs::Value> stats =
      jobs::call({"--json", "--project", root.string(), "projects", "stats"}, {.limit = std::chrono::seconds(60)});
  ASSERT_TRUE(stats);
  const jobs::Value* unreadable = stats.value().find("unreadable");
  const jobs::Value* chars = stats.value().find("chars");
  ASSERT_TRUE(unreadable && chars);
  EXPECT_EQ(unreadable->unsigned_integer, 1u);
  EXPECT_EQ(chars->unsigned_integer, card);
  row = listed();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->stats.unreadable, 1u);
  EXPECT_EQ(row->stats.chars, card);
  i18n::EN = false;
}

TEST_F(TypesetPreviewTest, PageLinksOpenOnlyWhatTheGateAllows) {
  i18n::EN = true;
  const tessomar_desktop::SystemOpener saved = system_opener();
  system_opener().opener = "/bin/false";
  app.exports().open_page_link("javascript:alert(1)");
  EXPECT_EQ(app.toast().text.value_or(""),
            i18n::trf("preview.link_blocked", {{"url", "javascript:alert(1)"}}));
  app.exports().open_page_link("file://" + (root / "missing.pdf").string());
  EXPECT_EQ(app.toast().text.value_or(""), i18n::trf("preview.link_blocked", {{"url", "file://" + (root / "missing.pdf").string()}}));
  // An allowed address the system cannot open says so once the opener has exited.
  app.exports().open_page_link("HTTPS://example.org");
  wait_for([&] { return app.toast().text == std::string(i18n::tr("preview.link_open_failed")); });
  system_opener() = saved;
  i18n::EN = false;
}

// A window of its own, for a test that closes it.
struct PreviewWindow : TypesetPreviewTest {
  void TestBody() override {}
};

TEST(TypesetPreviewFolders, TheParentFolderGoesWithTheWindowAndFoldersOfEndedProcessesAreSwept) {
  tsm_test::TempDir runtime;
  // Above the largest process id Linux hands out, so never running.
  const fs::path ended = runtime.path() / "tsm-preview-4194305-abc";
  fs::create_directories(ended / "card-1");
  tsm_test::write_file(ended / "card-1" / "page-1.png", "png");
  auto w = std::make_unique<PreviewWindow>();
  std::optional<tsm_test::EnvScope> run(std::in_place);
  run->set("XDG_RUNTIME_DIR", runtime.path().string());

  w->answer("preview-typst", "{\"pages\":1}");
  w->app.studio().select(w->id("\u8bd7"));
  w->app.exports().toggle_body_preview();
  ASSERT_TRUE(w->preview().card_preview_dir);
  const fs::path parent = fs::path(*w->preview().card_preview_dir).parent_path();
  EXPECT_EQ(parent.parent_path(), runtime.path());
  EXPECT_FALSE(fs::exists(ended));
  w->write_pages(w->preview().card_preview_dir, 1);
  w->open_gate();
  w->wait_for([&] { return !w->preview().card_preview_running; });
  ASSERT_EQ(w->preview().card_pages.size(), 1u);

  run.reset();
  w.reset();
  EXPECT_FALSE(fs::exists(parent));
  EXPECT_TRUE(tsm_test::list_dir(runtime.path()).empty());
}

}  // namespace
}  // namespace tsm_studio_test
