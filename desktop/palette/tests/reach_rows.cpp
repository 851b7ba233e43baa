// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/palette/overlays.h"
#include "desktop/studio/overlays.h"
#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// Settles before returning, because the helpers built on it type into whatever widget has the
// focus by then.
void jump_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.palette().toggle_jump();
  w.settle();
}
// The jump list open, `query` typed into its search field.
void jump_typed(ReachWindow& w, const char* query) {
  jump_open(w);
  // Typed into the focused widget rather than set on the input, so the stage also depends on the
  // jump list having taken the keyboard from the editor.
  tsm_desktop_test::type_text(QApplication::focusWidget(), QString::fromUtf8(query));
  w.settle();
}
// A query that leaves a single card, so that Enter has just one to open.
void jump_narrowed(ReachWindow& w) { jump_typed(w, "\u4e01"); }
// A query that has to leave at least two rows, since the row using it expects Down to reach cursor
// 1.
void jump_on_prose(ReachWindow& w) { jump_typed(w, "\u7684"); }
// The insert palette open over 甲 being written; its search of other projects never starts by
// itself, so that a stage's hits stay.
void insert_open(ReachWindow& w) {
  w.writing("\u7532");
  // Replaced before the palette opens, so that a search scheduled by the opening is dropped too.
  // The callback is discarded, not delayed.
  w.app.search().search_timer = [](int, std::function<void()>) {};
  w.app.palette().open_palette();
  w.settle();
}
// The insert palette offering, after the book's cards, a card of another project.
void insert_with_far_card(ReachWindow& w) {
  const std::filesystem::path other = w.env.tmp / "\u522b\u5904";  // 别处
  // A failed ASSERT returns from this helper only; the caller goes on with the stage half built.
  // It also requires the helper to return void.
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(other, "\u522b\u5904"));
  tsm_test::write_file(other / "\u8fdc\u65b9.md", "# \u8fdc\u65b9\n\n\u8fdc\u65b9\u7684\u7b2c\u4e00\u53e5\u3002\n");  // 远方
  // Opened just to learn the id its card was given, which the hit below must carry.
  auto opened = tessomar_project::Project::open_impl(other, false);
  ASSERT_TRUE(opened);
  insert_open(w);
  // The query goes in before the hits, so they are shown for these words and no later edit follows
  // them.
  w.app.palette().palette_input()->replace_all_as_one_edit("\u6b63\u6587");  // 正文
  CorpusHit hit;
  hit.project = "\u522b\u5904";
  hit.project_path = other.string();
  hit.card_id = opened->list_cards().front().id;
  hit.title = "\u8fdc\u65b9";
  // Stands in for the search's answer. The row that clicks "pal-corpus-3" relies on exactly three
  // cards of the book matching the words: the number is the place among the rows, while the hit
  // itself is the first of its list.
  w.app.palette().show_palette_hits({hit});
  w.settle();
}
// The title of the insert palette's first row.
std::string first_offered(ReachWindow& w) {
  // Called from the checks, so after the quotation it reads the targets the palette still holds
  // once it has been used. With no target, or one that is no card of the open project, "?" stands
  // for the title and the check fails without reading past the end.
  const auto& targets = w.app.palette().palette_targets();
  const Card* c = targets.empty() ? nullptr : w.app.session().card(targets[0].card_id);
  return c != nullptr ? c->title : std::string("?");
}
bool quoted(ReachWindow& w, const std::string& title) {
  // Looks for the source line that names the quoted card's title, and reads the editor afresh on
  // each call so that it can be polled.
  const auto has = [&w, &title] { return w.app.editor()->text().find("\u5f15\u81ea\u300a" + title + "\u300b") != std::string::npos; };
  // Before the operation has started the answer is given at once; only afterwards is it worth
  // waiting, up to 20 seconds, for the quotation to arrive.
  if (!w.started) return has();
  const bool ok = QTest::qWaitFor(has, 20000);
  // Lets the window finish its changes, since a check may go on to ask whether the palette has
  // closed. That is why quoted stands first in such a check.
  w.settle();
  return ok;
}

}  // namespace

// Each row gives a name, the stage to set up, one input (a chord, a click or typed text) and the
// check that tells whether the operation took effect.
std::vector<Row> palette_rows() {
  return {
      // The command palette.
      {"open the command palette by key", card_in_editor,
       {.chord = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Question)},
       [](ReachWindow& w) { return w.shown("cmd-box") && w.shown("cmdk-row-0"); }},
      {"close the command palette", [](ReachWindow& w) { palette_with(w, ""); }, {.click = "cmd-scrim"},
       [](ReachWindow& w) { return !w.shown("cmd-box"); }},
      {"run a command from the palette", [](ReachWindow& w) { palette_with(w, "\u5feb\u6377\u952e"); },  // 快捷键
       {.click = "cmdk-row-0"}, [](ReachWindow& w) { return w.app.frame().state().overlay == studio::kShortcuts; }},
      {"hear why a palette command cannot run",
       [](ReachWindow& w) {
         // On the wall split is refused, so the click must bring up the reason as a toast instead
         // of the picker.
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
         // With a card being written the same query and click as in the refused case open the
         // split picker. The companion words find the command whatever the interface language.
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
         // Being visible is not enough: if the focus stayed in the editor, typed words would go
         // into the card.
         return w.shown("pal-box") && QApplication::focusWidget() == w.app.palette().palette_input()->editor_widget();
       }},
      {"open the insert palette from the command palette",
       [](ReachWindow& w) {
         // Insert needs a card in the editor; without one the click would only give the reason.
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
      // The jump list: its search field takes the keyboard, the arrows move, Enter opens.
      {"open the jump list by key", card_in_editor, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_T)},
       [](ReachWindow& w) {
         // The command palette and the jump list share the box and its input, so only the
         // overlay's id tells which of them is open.
         return w.shown("cmd-box") && w.app.frame().state().overlay == palette::kJumpList &&
                QApplication::focusWidget() == w.app.palette().cmdk_input()->editor_widget();
       }},
      {"narrow the jump list by typing", jump_open, {.type = QString::fromUtf8("\u4e01")},
       [](ReachWindow& w) {
         // Checks the drawn rows as well as the groups behind them: one row visible, and that
         // row's card the only id found.
         const auto groups = w.app.palette().jump_groups();
         return w.app.palette().state().cmdk_query == "\u4e01" && w.shown("cmdk-row-0") && !w.shown("cmdk-row-1") &&
                groups.size() == 1 && groups[0].ids == std::vector<std::string>{w.id("\u4e01")};
       }},
      {"move down the jump list", jump_on_prose, {.chord = QKeyCombination(Qt::Key_Down)},
       [](ReachWindow& w) { return w.app.palette().state().cmdk_cursor == 1; }},
      {"open the card the jump list found", jump_narrowed, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return editing_title(w) == "\u4e01" && !w.shown("cmd-box"); }},
  };
}

}  // namespace tsm_reach
