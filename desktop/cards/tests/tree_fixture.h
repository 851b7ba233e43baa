#pragma once
// The studio with the small project open, and ways to read the card tree as it is drawn: the rows
// on screen by element id, top to bottom.

#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include "desktop/cards/cards.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/cards/card_tree.h"

namespace tsm_tree_test {

using namespace tessomar_desktop;
namespace fs = std::filesystem;

struct TreeTest : tsm_studio_test::StudioTest {
  fs::path root;

  void SetUp() override {
    root = make_book("书");
    open_and_wait(root.string());
    // The open unfolds the folder of the card it shows; the tests start from a folded tree.
    tsm_desktop_test::state_of(app.cards()).collapsed_ids = data::default_collapsed(app.session().state().list);
    pass();
  }

  CardTreeList* tree() { return find<CardTreeList>("file-tree"); }

  // The element ids of the rows on screen, top to bottom.
  std::vector<std::string> shown_rows() {
    std::vector<QWidget*> rows;
    for (QObject* child : tree()->viewport()->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w && w->isVisible() && !w->objectName().isEmpty()) rows.push_back(w);
    }
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    std::vector<std::string> out;
    for (QWidget* w : rows) out.push_back(w->objectName().toStdString());
    return out;
  }

  // The element id the tree gives the node's row.
  std::string row_id(std::string_view title) {
    for (std::size_t i = 0; i < app.session().state().list.size(); ++i) {
      const Card& c = app.session().state().list[i];
      if (c.title == title) return (c.kind == tessomar_project::NodeKind::folder ? "folder-" : "leaf-") + std::to_string(i);
    }
    ADD_FAILURE() << "no node " << title;
    return {};
  }

  void click_row(std::string_view title) {
    QWidget* row = find(QString::fromStdString(row_id(title)));
    ASSERT_NE(row, nullptr) << title;
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() / 2, row->height() / 2));
    pass();
  }

  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(tree(), k, mods);
    pass();
  }

  std::string cursor_title() {
    if (!tsm_desktop_test::state_of(app.cards()).tree_cursor_id) return "(none)";
    const Card* c = app.session().card(*tsm_desktop_test::state_of(app.cards()).tree_cursor_id);
    return c ? c->title : "(gone)";
  }

  // Whether the rename input floats over the widget.
  bool rename_input_over(QWidget* w) {
    QWidget* input = app.cards().rename_input();
    const QRect box(w->mapTo(input->parentWidget(), QPoint(0, 0)), w->size());
    return input->isVisible() && box.contains(input->geometry().center());
  }

  QLineEdit* rename_line() { return qobject_cast<QLineEdit*>(app.cards().rename_input()->editor_widget()); }
};

}  // namespace tsm_tree_test
