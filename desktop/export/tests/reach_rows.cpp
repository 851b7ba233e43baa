// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/export/overlays.h"
#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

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
void long_book_at_its_end(ReachWindow& w) {
  stitched(w, 12);
  w.find<ui::TypesetPages>("book-pages")->scroll_to_page(11);
}
// The export dialog's options with one style of the author's listed after the built-in layouts.
void export_with_my_style(ReachWindow& w) {
  pref_asset("style", "warm", "#set text(size: 11pt)\n");
  export_open(w);
  ASSERT_TRUE(w.wait([&w] { return w.shown("expcustom-warm"); }));
}

}  // namespace

std::vector<Row> export_rows() {
  return {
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
         if (!out.dialog().running && w.app.frame().state().overlay == exports::kExportDialog) return false;
         return QTest::qWaitFor([&] { return !out.dialog().running; }, 60000) && w.opened();
       }},
  };
}

}  // namespace tsm_reach
