/*
 * Draws the trash lists as widgets and turns their clicks into calls on the window's library,
 * cards and shell. A pass enters through render, which compares what the lists depend on with what
 * they were last drawn from and calls build only on a difference. Build throws the old content
 * widget away, fills a new one with either the empty state or up to two sections, and leaves page
 * numbers and entries in the library and card state. Buttons hold copies of the texts they act on,
 * so they don't depend on the state vectors they were made from.
 */
#include "desktop/library/trash_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/click_label.h"
#include "desktop/components/elided.h"
#include "desktop/components/menu_trigger.h"
#include "desktop/components/pager.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/trash_rules.h"
#include "desktop/look/assets.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

// The card trash counts only with a project open, the same condition under which build draws a
// card section. With 3 trashed projects and 4 trashed cards this gives 7 while a project is open
// and 3 otherwise.
std::size_t trash_total(const App& app) {
  return app.library().state().trash.projects.size() + (app.session().project() ? app.cards().state().trash.cards.size() : 0);
}

namespace {

// A small outlined text button of the page; `danger` turns it red under the pointer.
ui::ClickLabel* page_button(QWidget* parent, const QString& id, const QString& label, bool danger,
                            std::function<void()> click) {
  auto* b = new ui::ClickLabel(parent, qPrintable(id));
  b->setText(label);
  b->setCursor(Qt::PointingHandCursor);
  ui::set_role(b, danger ? "trash-page-button-danger" : "trash-page-button");
  b->on_click(std::move(click));
  return b;
}

// The two actions of a row are bound when the row is collected. The vector of rows is local to
// build, so add_section gives each button its own copy of the function.
struct Row {
  QString name;
  std::function<void()> restore;
  std::function<void()> remove;
};

// One list: its header with the empty button, the rows of the page shown and the pager below.
void add_section(QWidget* content, QVBoxLayout* column, const Palette& pal, const char* title_key, const char* purge_id,
                 std::function<void()> purge, const std::vector<Row>& rows, std::size_t first_number, std::uint64_t page,
                 const char* pager_id, std::function<void(std::uint64_t)> on_page) {
  auto* section = new QWidget(content);
  auto* list = new QVBoxLayout(section);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  auto* header = new QHBoxLayout();
  // The count in the title is that of the whole list, not of the rows on the page shown.
  auto* title = new QLabel(ui::qs(i18n::trf(title_key, {{"n", std::to_string(rows.size())}})), section);
  // Plain text keeps QLabel from guessing that a title with markup in it is rich text.
  title->setTextFormat(Qt::PlainText);
  ui::set_role(title, "trash-page-title");
  header->addWidget(title, 1);
  header->addWidget(page_button(section, purge_id, ui::trq("trash.purge"), true, std::move(purge)));
  list->addLayout(header);
  // The range is half open and indexes the whole list, so only the rows of this page get widgets.
  const auto [from, to] = library::trash_page_rows(rows.size(), page);
  for (std::size_t i = from; i < to; ++i) {
    // Object names count on from first_number, which keeps them distinct across the two sections.
    // With 3 projects, the card at index 0 becomes "trash-row-3" and its buttons end in "-3" too.
    // As i is an index into the whole list, a row keeps its number whichever page is shown.
    const QString n = QString::number(first_number + i);
    auto* row = new QFrame(section);
    row->setObjectName("trash-row-" + n);
    ui::set_role(row, "trash-page-row");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(10);
    auto* icon = new QLabel(row);
    icon->setFixedSize(13, 13);
    icon->setPixmap(icon_pixmap("icons/delete.svg", ui::qcolor(pal.ink_faint), 13));
    line->addWidget(icon);
    auto* name = new ui::ElidedLabel(row, qPrintable("trash-name-" + n));
    ui::set_role(name, "trash-page-name");
    name->set_full_text(rows[i].name);
    line->addWidget(name, 1);
    line->addWidget(page_button(row, "trash-restore-" + n, ui::trq("action.restore"), false, rows[i].restore));
    line->addWidget(page_button(row, "trash-rm-one-" + n, ui::trq("trash.rm_one"), true, rows[i].remove));
    list->addWidget(row);
  }
  column->addWidget(section);
  auto* pager = new ui::Pager(content);
  // The pager gets the total number of rows, not the number drawn, along with the current page. A
  // click only reports the wanted page through on_page; nothing here remembers it, and the next
  // build reads the page from the state.
  pager->render(pager_id, rows.size(), library::kTrashPageSize, page, std::move(on_page));
  column->addWidget(pager);
}

}  // namespace

// The outer layout belongs to the page and lives as long as it does, while content_ stays null
// until the first render that builds.
TrashPage::TrashPage(QWidget* parent, App& app) : QWidget(parent), owner_(&app), column_(new QVBoxLayout(this)) {
  setObjectName("trash-lists");
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

// Meant to be called on every pass: with unchanged inputs it costs one comparison and leaves the
// widgets, and any pointer or focus state on them, alone.
void TrashPage::render(const App& app, const Palette& pal) {
  const bool cards_shown = app.session().project() != nullptr && !app.cards().state().trash.cards.empty();
  // The root is part of the comparison because the card buttons capture it. Two projects could
  // otherwise compare equal on revisions alone and leave buttons naming the previous project's
  // folder.
  const std::string root = app.session().project() ? app.session().project()->root().string() : std::string();
  // The lists are the library's trash and the open project's card trash, in the language and the
  // palette.
  ui::DrawnFrom from{{i18n::EN.load(), app.library().revision(), app.cards().revision(), cards_shown},
                     {ui::css(pal.surface).toStdString(), ui::css(pal.ink).toStdString(), root}};
  if (from == drawn_) return;
  // Anything new that build reads must also go into this key, or a change to it won't bring the
  // lists up to date.
  drawn_ = std::move(from);
  build(app, pal);
  // Built while the page shows, the lists show in this pass rather than at the loop's next turn,
  // which a picture or a frame painted first would find empty.
  content_->show();
}

void TrashPage::build(const App& app, const Palette& pal) {
  const bool cards_shown = app.session().project() != nullptr && !app.cards().state().trash.cards.empty();
  const std::string root = app.session().project() ? app.session().project()->root().string() : std::string();
  // Passes run from the event loop, never inside a row's click, so the old rows can go at once.
  delete content_;
  // Deleting the old widget also took it out of column_ and destroyed its rows, buttons and
  // pagers. On the first build the pointer is null and the delete does nothing. The new widget
  // must be assigned before return, since render shows it afterwards.
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  column_->addWidget(content_);
  // Every click handler below captures this guarded pointer by value. It turns null when the App
  // is destroyed, so a late click does nothing instead of reaching a dead window.
  QPointer<App> owner = owner_;

  // Uses the same total as the title, so the empty state appears exactly when neither section
  // would have rows.
  if (trash_total(app) == 0) {
    auto* empty = new QWidget(content_);
    auto* inner = new QVBoxLayout(empty);
    inner->setContentsMargins(0, 40, 0, 40);
    inner->setSpacing(4);
    inner->addWidget(ui::empty_state(empty, ui::trq("trash.empty_title"), ui::trq("trash.empty_hint")));
    auto* go = page_button(empty, "trash-go-write", ui::trq("trash.go_write"), false, [owner] {
      if (owner) owner->shell().navigate(Screen::studio);
    });
    inner->addWidget(go, 0, Qt::AlignHCenter);
    column->addWidget(empty);
    return;
  }

  if (!app.library().state().trash.projects.empty()) {
    std::vector<Row> rows;
    for (const TrashedProject& p : app.library().state().trash.projects) {
      // The folder and title are copied into the handlers, because a reference to p would dangle
      // once the trash list is read again. Restoring acts on the folder directly, while removal
      // goes through ask_purge with a scope describing the target.
      rows.push_back({ui::qs(p.title),
                      [owner, dir = p.trash_dir] {
                        if (owner) owner->library().restore_project(dir);
                      },
                      [owner, dir = p.trash_dir, title = p.title] {
                        if (owner) owner->library().ask_purge(trash_scope::OneProject{dir, title});
                      }});
    }
    add_section(
        content_, column, pal, "trash.section_projects", "trash-purge-proj",
        [owner] {
          if (owner) owner->library().ask_purge(trash_scope::AllProjects{});
        },
        rows, 0, app.library().state().trash.projects_page, "trash-proj", [owner](std::uint64_t p) {
          if (owner) owner->library().goto_trash_page(p);
        });
  }
  // With a project open but its card trash empty, this section is left out altogether rather than
  // drawn with no rows.
  if (cards_shown) {
    std::vector<Row> rows;
    for (const TrashedCard& c : app.cards().state().trash.cards) {
      // The removal scope carries the root as it was when the list was built, so it names that
      // project's card trash whatever is open later.
      rows.push_back({ui::qs(c.name),
                      [owner, entry = c.entry] {
                        if (owner) owner->cards().do_trash_restore(entry);
                      },
                      [owner, root, entry = c.entry, name = c.name] {
                        if (owner) owner->library().ask_purge(trash_scope::OneCard{root, entry, name});
                      }});
    }
    // The number of trashed projects is the offset for the card rows' object names, and it counts
    // all projects, not just those on the page shown.
    add_section(
        content_, column, pal, "trash.section_cards", "trash-purge-card",
        [owner, root] {
          if (owner) owner->library().ask_purge(trash_scope::AllCards{root});
        },
        rows, app.library().state().trash.projects.size(), app.cards().state().trash.cards_page, "trash-card", [owner](std::uint64_t p) {
          if (owner) owner->cards().goto_trash_card_page(p);
        });
  }
}

}  // namespace tessomar_desktop
