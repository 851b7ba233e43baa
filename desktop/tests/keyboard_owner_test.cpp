// Who has the keyboard while something is open over the card: every dialog, chooser, palette and
// popover takes the keys typed while it shows, so none reaches the card behind it, and closing it
// gives the keyboard back to the card or to where the author is sent; a window of its own beside
// the main window keeps the keys typed into it.
// Each feature keeps its rows of these tables in its folder (<feature>/tests/keyboard_rows.cpp),
// which the tests gather; the fixture, the row types and the stages several features' rows share
// are in keyboard_rows.h.

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {

// The stages several features' rows share (their contracts are in keyboard_rows.h).
std::function<void(KeyboardOwnerTest&)> pick(const char* query, std::function<bool(const App&)> listed) {
  return [query, listed](KeyboardOwnerTest& t) {
    t.clear_field();
    t.commit(QString::fromUtf8(query));
    // Some list what matches once the search, on a thread, has answered.
    EXPECT_TRUE(t.wait_settled([&t, &listed] { return listed(t.app); }, 20000)) << query;
  };
}

void back_in_b(KeyboardOwnerTest& t) {
  ASSERT_TRUE(t.app.studio().select(t.id("乙")));
  t.settle();
  t.app.editor()->move_caret_to_char(1);
  t.app.frame().return_focus_to_writing();
  t.pass();
}

std::vector<KeyboardRows> keyboard_rows() {
  std::vector<KeyboardRows> all;
  for (const auto& rows_of : {save_keyboard_rows, cards_keyboard_rows, export_keyboard_rows,
                              studio_keyboard_rows, timeline_keyboard_rows, library_keyboard_rows,
                              settings_keyboard_rows, chat_keyboard_rows, cloud_keyboard_rows,
                              rooms_keyboard_rows, palette_keyboard_rows, tray_keyboard_rows}) {
    all.push_back(rows_of());
  }
  return all;
}

namespace {

struct Surface {
  const char* name;
  std::function<void(KeyboardOwnerTest&)> open;
};

// Letters, arrows, Enter and Escape on every surface: the card keeps every byte unless the
// surface's own Enter changed it (and that is undone), Escape closes the surface and the keyboard is
// back in the card at its caret, where the next letter lands.
TEST_F(KeyboardOwnerTest, KeysTypedOverAnOpenSurfaceNeverReachTheCard) {
  // The studio's overlays come from the list the features add them to, each of which takes the
  // keyboard: one added later without a row in its feature's keyboard rows fails, named.
  const auto rows = gathered<std::vector<std::pair<OverlayId, OverSurface>>>(&KeyboardRows::overlays);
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
  const auto over_the_card = gathered<std::vector<OverSurface>>(&KeyboardRows::over_the_card);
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

// The row of the window-level surface the window knows as `name`; none for a surface added later
// without one, which the table test names.
std::optional<WindowSurface> surface_in(std::string_view name) {
  if (name == "toast")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.flash_err("toast"); }, [](const App& a) { return a.toast().text.has_value(); }};
  return found(&KeyboardRows::surface_in, name);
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

// The row of the window of its own the window knows as `name`; none for one added later without
// one, which the table test names.
std::optional<OwnWindowRow> own_window_in(std::string_view name) {
  return found(&KeyboardRows::own_window_in, name);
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
  const auto dialogs = gathered<std::vector<Dialog>>(&KeyboardRows::dialogs);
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

// Every in-place editor and context menu: opened by the author's keys, typed into, then Escape. The
// card keeps every byte, and the keyboard is back where it was (in the card: at its caret, nothing
// selected, so the next letter lands there and replaces nothing).
TEST_F(KeyboardOwnerTest, EscapeFromAnInPlaceEditorOrContextMenuLeavesTheTextAndTheKeyboardAsTheyWere) {
  const auto rows = gathered<std::vector<InPlaceRow>>(&KeyboardRows::in_place);
  ASSERT_FALSE(rows.empty());
  for (const InPlaceRow& row : rows) {
    SCOPED_TRACE(row.name);
    write_in_b();
    const std::string before = app.editor()->text();
    const std::string title = app.session().card(id("乙"))->title;
    row.open(*this);
    EXPECT_TRUE(row.shown(*this));
    press(Qt::Key_Escape);
    EXPECT_FALSE(row.shown(*this));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(something_open());
    EXPECT_EQ(app.editor()->text(), before);
    EXPECT_EQ(app.session().card(id("乙"))->title, title);
    if (row.keyboard_back) {
      EXPECT_TRUE(row.keyboard_back(*this)) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
      continue;
    }
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_EQ(app.editor()->caret_char(), 1u);
    EXPECT_FALSE(editor()->textCursor().hasSelection());
    type("K");
    std::string typed = before;
    typed.insert(tessomar_common::utf8::char_to_byte(before, 1), "K");
    EXPECT_EQ(app.editor()->text(), typed);
  }
}

// The in-card find field holds a Chinese glyph whole: the field is as tall as 的 drawn in it asks,
// and the bar around it does not cut it.
TEST_F(KeyboardOwnerTest, TheInCardFindFieldHoldsAChineseGlyphWhole) {
  write_in_b();
  app.keys().run(tessomar::Action::Find);
  pass();
  commit("的");
  auto* field = find<QLineEdit>("text-search-input");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(tsm_desktop_test::drawn_whole(field), "");
  const int glyph = field->fontMetrics().boundingRect(QStringLiteral("的")).height();
  EXPECT_GE(field->height(), glyph + 2) << "the glyph's top or foot would be cut";
  press(Qt::Key_Escape);
}

// Ctrl+Z right after a combination, the keyboard in the combined card, brings the pieces back, as
// it undoes a split.
TEST_F(KeyboardOwnerTest, CtrlZAfterACombinationBringsThePiecesBack) {
  write_in_b();
  tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("乙"), id("丙")};
  app.cards().do_merge_selected();
  settle();
  ASSERT_NE(app.toast().undo_offer, nullptr);
  ASSERT_TRUE(editor()->hasFocus());
  press(Qt::Key_Z, Qt::ControlModifier);
  settle();
  const auto& cards = app.session().state().list;
  EXPECT_TRUE(std::any_of(cards.begin(), cards.end(), [](const Card& c) { return c.title == "乙"; }))
      << app.toast().text.value_or("");
}

// Each choice of the conflict banner, clicked: the keyboard is back in the text, at the same place
// in it, carried through what the other version changed; the next word lands there.
TEST_F(KeyboardOwnerTest, EachConflictChoiceKeepsTheCaretAtItsPlaceInTheText) {
  const std::string theirs = "前言\n\n# 一\n\n夜里下雨。\n\n# 二\n\n早上晴了。\n";
  struct Choice {
    const char* button;
    bool takes_theirs;
  } choices[] = {{"conflict-disk", true}, {"conflict-both", true}, {"conflict-mine", false}};
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.button);
    write_in_b();
    // The author types after 夜里 while another program adds a preface on the disk.
    app.editor()->move_caret_to_char(7);
    commit("我");
    const std::string mine = app.editor()->text();
    tsm_test::write_file(root / "卷一" / "乙.md", theirs);
    EXPECT_FALSE(app.save().ensure_saved());
    pass();
    ASSERT_EQ(app.save().state().save_state, SaveState::changed_on_disk);
    QWidget* button = find(choice.button);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    pass();
    EXPECT_EQ(app.save().state().save_state, SaveState::clean);
    EXPECT_TRUE(editor()->hasFocus());
    EXPECT_FALSE(editor()->textCursor().hasSelection());
    const std::string shown = choice.takes_theirs ? theirs : mine;
    EXPECT_EQ(app.editor()->text(), shown);
    // After 夜里 in their text, after 我 in the author's.
    const std::size_t caret = choice.takes_theirs ? 11 : 8;
    EXPECT_EQ(app.editor()->caret_char(), caret);
    type("K");
    std::string typed = shown;
    typed.insert(tessomar_common::utf8::char_to_byte(shown, caret), "K");
    EXPECT_EQ(app.editor()->text(), typed);
    ASSERT_TRUE(app.save().ensure_saved());
    settle();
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
}  // namespace tsm_keyboard
