/*
 * Builds the sidebar's widgets once, then brings their text, icons, roles and visibility in line
 * with App's state on every render call. The constructor creates the widgets, and the build steps
 * lay them out and connect their handlers. A handler changes no widget itself: it calls an
 * operation on cards, library, session, shell or palette, and the result shows at a later render.
 * The tree list does double duty, since it also supplies the tinted icons for the tools, the
 * project row and the trash header. The tree list, the empty message and a blank spacer share one
 * stretch of the column, and render shows exactly one of them.
 */
#include "desktop/views/sidebar.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/drag_node.h"
#include "desktop/cards/node_action.h"
#include "desktop/components/button.h"
#include "desktop/components/chip.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/look/assets.h"
#include "desktop/palette/palette.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/wall.h"
#include "desktop/cards/card_tree.h"
#include "desktop/library/sidebar_trash.h"
#include "project/status.h"

namespace tessomar_desktop {

namespace {

// The chip row's statuses after "all", in the order they are offered.
std::optional<std::string> chip_status(std::size_t i) {
  if (i == 0) return std::nullopt;
  // Index 0 is taken by the "all" chip, so chip i stands for entry i - 1: chip 1 reads
  // kCardStatuses[0] and chip 5 reads kCardStatuses[4]. The loops run over chip_labels_, which has
  // six slots, so the status table must hold at least five entries and the two sizes have to
  // change together.
  return std::string(tessomar_project::status_word(tessomar_project::kCardStatuses[i - 1]));
}

// Goes through global coordinates, so the result is relative to the top-level window however
// deeply w is nested. The card menu is opened with positions in that same system.
QPoint window_pos(QWidget* w, const QMouseEvent* event) {
  return w->window()->mapFromGlobal(event->globalPosition().toPoint());
}

// The project row: a click folds the tree's top level and shows the whole project on the wall; a
// right press opens the project's menu.
class RootRow : public QFrame {
 public:
  RootRow(QWidget* parent, App& app) : QFrame(parent), app_(&app) {
    setObjectName("tree-root-row");
    setAttribute(Qt::WA_StyledBackground);
    // Makes Qt repaint the row when the pointer enters or leaves, which a hover style needs in
    // order to show and clear.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
    setAcceptDrops(true);
  }

 protected:
  // A card dropped on the project row goes to the top level.
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Qt delivers a drop only to a widget that accepted the drag on entry, so ignoring other
    // payloads here also keeps them from reaching dropEvent.
    if (app_ && dragged_node(event->mimeData())) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    // The node is decoded again from the drop's own data, because nothing is remembered from the
    // drag's entry.
    const std::optional<DragNode> node = dragged_node(event->mimeData());
    if (!app_ || !node) return;
    event->acceptProposedAction();
    app_->cards().drop_to_root(node->id);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Accepting the press stops it from travelling on to the sidebar behind the row. A left press
    // does nothing more, as its action waits for the release.
    event->accept();
    if (event->button() == Qt::RightButton && app_) {
      const QPoint at = window_pos(this, event);
      app_->shell().open_card_menu(std::nullopt, static_cast<float>(at.x()), static_cast<float>(at.y()));
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // The widget that took the press also receives the release, even when the pointer has since
    // moved elsewhere. The bounds test therefore lets the user cancel a click by dragging off the
    // row before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && app_) {
      app_->cards().click_tree_root();
    }
  }

 private:
  // Becomes null when the App is destroyed, which is why every handler tests it before use.
  QPointer<App> app_;
};

ui::ClickLabel* tool_button(QWidget* parent, const char* id) {
  auto* button = new ui::ClickLabel(parent, id);
  button->setFixedSize(28, 28);
  button->setAlignment(Qt::AlignCenter);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// Several widgets take an earlier member as their parent, such as filter_clear_ inside clear_row_
// and the root labels inside root_row_, so a parent must stay declared before its children.
Sidebar::Sidebar(QWidget* parent, App& app)
    : QWidget(parent), title_(new ui::ClickLabel(this, "sidebar-project-title")), new_(new ui::ClickLabel(this, "sidebar-new")),
      filter_toggle_(ui::quiet_button(this, "tree-filter-toggle", QString())), chips_(new QWidget(this)),
      clear_row_(new QWidget(this)), filter_clear_(new ui::ClickLabel(clear_row_, "tree-filter-clear")),
      import_(tool_button(this, "sidebar-files-import")), reveal_(tool_button(this, "tree-reveal-current")),
      fold_all_(tool_button(this, "tree-collapse-all")), refresh_(tool_button(this, "sidebar-refresh")),
      collapse_(tool_button(this, "sidebar-collapse")), root_row_(new RootRow(this, app)), root_glyph_(ui::plain_label(root_row_)),
      root_icon_(new QLabel(root_row_)), root_title_(new ui::ElidedLabel(root_row_)), root_rename_box_(new QWidget(root_row_)),
      root_chip_(ui::work_chip(root_row_, false, "root")), list_(new CardTreeList(this, app)),
      empty_(new QWidget(this)), empty_text_(ui::plain_label(empty_)),
      clear_empty_(ui::quiet_button(empty_, "tree-clear-empty", QString())), spacer_(new QWidget(this)),
      trash_header_(new ui::ClickLabel(this, "trash-node-header")), trash_glyph_(ui::plain_label(trash_header_)),
      trash_icon_(new QLabel(trash_header_)), trash_text_(ui::plain_label(trash_header_)), trash_badge_(ui::plain_label(trash_header_)),
      trash_empty_(ui::plain_label(this)), trash_items_(new SidebarTrashList(this, app)) {
  setObjectName("sidebar");
  // A QWidget subclass does not paint a style sheet background by itself; this attribute turns
  // that on.
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  // The right border is the sidebar's own last column of pixels: laid over it, the tree's rows, which
  // fill their backgrounds, broke the line wherever a row stood.
  column->setContentsMargins(0, 0, 1, 0);
  column->setSpacing(0);
  // The order of these calls is the order on screen, from top to bottom. The list, the empty
  // message and the spacer each have stretch 1, and since one of them is always shown after a
  // render, the trash section stays pushed to the bottom.
  column->addWidget(build_header(app));
  column->addWidget(build_filter(app));
  column->addWidget(build_chips(app));
  column->addWidget(build_clear_row(app));
  column->addWidget(build_tools(app));
  column->addWidget(build_root_row());
  column->addWidget(list_, 1);
  column->addWidget(build_empty(app), 1);
  column->addWidget(spacer_, 1);
  column->addWidget(build_trash_header(app));
  trash_empty_->setObjectName("trash-empty");
  ui::set_role(trash_empty_, "sidebar-trash-empty");
  column->addWidget(trash_empty_);
  column->addWidget(trash_items_);
}

QWidget* Sidebar::build_header(App& app) {
  // The handlers hold this guarded pointer by value instead of the reference, so one that runs
  // after the App is gone does nothing. The other build steps follow the same pattern.
  QPointer<App> owner(&app);
  auto* header = new QWidget(this);
  header->setFixedHeight(52);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(16, 0, 16, 0);
  header_row->setSpacing(9);
  title_->setParent(header);
  title_->setCursor(Qt::PointingHandCursor);
  ui::keyboard_button(title_, QString(), true, [owner] {
    if (owner) owner->palette().open_switcher();
  });
  // The label's own text may be cut short by render, so the tooltip gives the whole title. It is
  // passed as a function so that a renamed or newly opened project is picked up without connecting
  // it again.
  ui::text_tooltip(title_, [owner]() -> QString {
    return owner && owner->session().project() ? ui::qs(owner->session().project()->title()) : QString();
  });
  ui::set_role(title_, "sidebar-title");
  new_->setParent(header);
  ui::set_role(new_, "sidebar-new");
  new_->setText(QStringLiteral("＋"));
  new_->setFixedSize(28, 28);
  new_->setAlignment(Qt::AlignCenter);
  new_->setCursor(Qt::PointingHandCursor);
  ui::text_tooltip(new_, "sidebar.new_tip");
  // The menu opens under the button, whether it was clicked or pressed by key.
  ui::keyboard_button(new_, QString(), true, [owner, this] {
    if (!owner) return;
    // The point is the button's bottom left corner, in window coordinates like those RootRow
    // passes for its own menu. No pointer position is used, because a key press has none.
    const QPoint at = new_->mapTo(window(), QPoint(0, new_->height()));
    owner->shell().open_card_menu(std::nullopt, static_cast<float>(at.x()), static_cast<float>(at.y()));
  });
  header_row->addWidget(title_, 1);
  header_row->addWidget(new_);
  return header;
}

QWidget* Sidebar::build_filter(App& app) {
  QPointer<App> owner(&app);
  auto* filter = new QWidget(this);
  auto* filter_row = new QHBoxLayout(filter);
  filter_row->setContentsMargins(10, 9, 10, 9);
  filter_row->setSpacing(6);
  ui::dialog_field(app.cards().tree_search_input());
  // The input is created by cards, not by the sidebar, and adding it to this layout makes the
  // filter row its parent. A child that was hidden explicitly stays hidden when its parent
  // appears, hence the call to show below.
  filter_row->addWidget(app.cards().tree_search_input(), 1);
  app.cards().tree_search_input()->show();
  filter_row->addWidget(filter_toggle_);
  connect(filter_toggle_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->cards().toggle_status_chips();
  });
  return filter;
}

QWidget* Sidebar::build_chips(App& app) {
  QPointer<App> owner(&app);
  // The flow of chips sits inside the padding of its row.
  auto* chips_column = new QVBoxLayout(chips_);
  chips_column->setContentsMargins(10, 0, 10, 8);
  auto* chip_box = new QWidget(chips_);
  chips_column->addWidget(chip_box);
  auto* flow = new ui::FlowLayout(chip_box, 4);
  for (std::size_t i = 0; i < chip_labels_.size(); ++i) {
    const std::optional<std::string> status = chip_status(i);
    const QString id = "status-chip-" + ui::qs(status.value_or("all"));
    auto* chip = new ui::ClickLabel(chip_box);
    chip->setObjectName(id);
    chip->setCursor(Qt::PointingHandCursor);
    // The status is captured by value because the handler outlives this pass of the loop. The
    // "all" chip passes nullopt, the same value that stands for no status filter in the state.
    chip->on_click([owner, status] {
      if (owner) owner->cards().pick_status_chip(status);
    });
    flow->addWidget(chip);
    // Kept under the same index that chip_status takes, so render_filter can work out again which
    // status each label stands for.
    chip_labels_[i] = chip;
  }
  return chips_;
}

QWidget* Sidebar::build_clear_row(App& app) {
  QPointer<App> owner(&app);
  auto* clear_layout = new QHBoxLayout(clear_row_);
  clear_layout->setContentsMargins(10, 0, 10, 8);
  filter_clear_->setCursor(Qt::PointingHandCursor);
  ui::set_role(filter_clear_, "tree-chip-clear");
  filter_clear_->on_click([owner] {
    if (owner) owner->cards().clear_status_filter();
  });
  clear_layout->addWidget(filter_clear_);
  clear_layout->addStretch(1);
  return clear_row_;
}

QWidget* Sidebar::build_tools(App& app) {
  QPointer<App> owner(&app);
  auto* tools = new QWidget(this);
  tools->setObjectName("sidebar-tools");
  tools->setAttribute(Qt::WA_StyledBackground);
  auto* tool_row = new QHBoxLayout(tools);
  tool_row->setContentsMargins(10, 6, 10, 6);
  tool_row->setSpacing(2);
  for (ui::ClickLabel* b : {import_, reveal_, fold_all_, refresh_, collapse_}) b->setParent(tools);
  // The import button is left out because its role depends on whether an import is running, and
  // render_tools sets it on every pass.
  for (ui::ClickLabel* b : {reveal_, fold_all_, refresh_, collapse_}) ui::set_role(b, "sidebar-tool");
  tool_row->addWidget(import_);
  tool_row->addStretch(1);
  for (ui::ClickLabel* b : {reveal_, fold_all_, refresh_, collapse_}) tool_row->addWidget(b);
  ui::keyboard_button(import_, QString(), true, [owner] {
    if (owner) owner->library().open_import_picker();
  });
  ui::keyboard_button(reveal_, QString(), true, [owner] {
    if (owner) owner->cards().reveal_editing_card();
  });
  ui::keyboard_button(refresh_, QString(), true, [owner] {
    if (owner) owner->session().refresh_tree();
  });
  ui::keyboard_button(fold_all_, QString(), true, [owner] {
    if (owner) owner->cards().toggle_all_folders();
  });
  ui::keyboard_button(collapse_, QString(), true, [owner] {
    if (owner) owner->shell().toggle_sidebar_collapsed();
  });
  ui::text_tooltip(reveal_, "tree.reveal_tip");
  ui::text_tooltip(refresh_, "sidebar.refresh_tip");
  ui::text_tooltip(collapse_, "sidebar.collapse_tip");
  // Looks at the import job when the text is asked for, so the tip can change during an import.
  // The button is not disabled meanwhile: render_tools changes only its look and cursor, and a
  // click still reaches open_import_picker.
  ui::text_tooltip(import_, [owner]() -> QString {
    return ui::trq(owner && owner->library().state().lifecycle.import_job ? "sidebar.importing" : "sidebar.import_tip");
  });
  ui::text_tooltip(fold_all_, [owner]() -> QString {
    // The same test picks the icon and the accessible name in render_tools. All three have to
    // agree, because the one button both folds and unfolds the tree.
    const bool all = owner && owner->cards().tree_all_folded();
    return ui::trq(all ? "tree.expand_all_tip" : "tree.collapse_all_tip");
  });
  return tools;
}

QWidget* Sidebar::build_root_row() {
  auto* root_layout = new QHBoxLayout(root_row_);
  root_layout->setContentsMargins(10, 0, 14, 0);
  root_layout->setSpacing(6);
  root_glyph_->setFixedWidth(14);
  ui::set_role(root_glyph_, "tree-glyph");
  root_glyph_->setAlignment(Qt::AlignCenter);
  root_icon_->setFixedSize(14, 14);
  root_rename_box_->setFixedHeight(24);
  root_layout->addWidget(root_glyph_);
  root_layout->addWidget(root_icon_);
  root_layout->addWidget(root_title_, 1);
  // The title and the rename box have equal stretch and take turns in the same place:
  // render_root_row shows exactly one of them, so the chip keeps its position when a rename
  // starts.
  root_layout->addWidget(root_rename_box_, 1);
  root_layout->addWidget(root_chip_);
  return root_row_;
}

QWidget* Sidebar::build_empty(App& app) {
  QPointer<App> owner(&app);
  empty_->setObjectName("tree-empty");
  auto* empty_column = new QVBoxLayout(empty_);
  empty_column->setContentsMargins(18, 10, 18, 10);
  empty_column->setAlignment(Qt::AlignTop);
  empty_text_->setWordWrap(true);
  ui::set_role(empty_text_, "tree-empty-text");
  empty_column->addWidget(empty_text_);
  empty_column->addWidget(clear_empty_, 0, Qt::AlignLeft);
  connect(clear_empty_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->cards().clear_tree_filters();
  });
  return empty_;
}

QWidget* Sidebar::build_trash_header(App& app) {
  QPointer<App> owner(&app);
  auto* trash_row = new QHBoxLayout(trash_header_);
  trash_row->setContentsMargins(10, 4, 14, 4);
  trash_row->setSpacing(6);
  trash_glyph_->setFixedWidth(14);
  trash_glyph_->setAlignment(Qt::AlignCenter);
  trash_icon_->setFixedSize(14, 14);
  trash_row->addWidget(trash_glyph_);
  trash_row->addWidget(trash_icon_);
  // The text takes all the spare width, which holds the count badge against the right edge.
  trash_row->addWidget(trash_text_, 1);
  trash_row->addWidget(trash_badge_);
  trash_header_->setFixedHeight(30);
  ui::set_role(trash_header_, "sidebar-trash-header");
  for (QLabel* l : {trash_glyph_, trash_text_}) ui::set_role(l, "sidebar-trash-text");
  ui::set_role(trash_badge_, "sidebar-trash-badge");
  trash_header_->setCursor(Qt::PointingHandCursor);
  trash_header_->setAttribute(Qt::WA_Hover);
  trash_header_->on_click([owner] {
    if (owner) owner->cards().toggle_trash_node();
  });
  // A secondary click opens the trash's pop-over at the pointer.
  trash_header_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Qt emits this signal only under the custom context menu policy set above. The position arrives
  // relative to the header and is mapped to the window before the menu gets it.
  connect(trash_header_, &QWidget::customContextMenuRequested, this, [owner, this](const QPoint& at) {
    const QPointF in_window = trash_header_->mapTo(window(), at).toPointF();
    if (owner) owner->library().open_trash_menu(std::nullopt, static_cast<float>(in_window.x()), static_cast<float>(in_window.y()));
  });
  return trash_header_;
}

void Sidebar::render(const App& app, const Palette& pal) {
  const std::string title = app.session().project() ? app.session().project()->title() : std::string();
  // The room for the title is the sidebar's width less 32 for the header's side margins, 28 for
  // the new button, 9 for the spacing between them and 8 to spare. At a width of 260 that leaves
  // 183; below 117 the floor of 40 applies. The accessible name set next keeps the full title.
  title_->setText(title_->fontMetrics().elidedText(ui::qs(title), Qt::ElideRight, std::max(40, width() - 32 - 28 - 9 - 8)));
  title_->setAccessibleName(ui::qs(title));
  new_->setAccessibleName(ui::trq("sidebar.new_tip"));

  render_filter(app);
  render_tools(app, pal);

  const bool filtered = app.cards().tree_filter_on();
  render_root_row(app, pal, filtered);
  list_->render(app, pal);
  const std::size_t rows = list_->rows().size();
  // Only a filtered tree can count as empty. An unfiltered project without cards shows the bare
  // list instead of a message about filters.
  const bool empty = rows == 0 && filtered;
  // These three conditions exclude each other and cover every case: no matches shows the message,
  // a folded tree without a filter shows the spacer, and anything else shows the list. A filter
  // overrides folding, so matches are visible even while the project row is folded. A change to
  // one condition needs a matching change in the others, or the column shows two parts or none.
  list_->setVisible(!empty && (filtered || !app.cards().state().tree_folded));
  empty_->setVisible(empty);
  spacer_->setVisible(!empty && !filtered && app.cards().state().tree_folded);
  if (empty) {
    // The query is trimmed first, so one made only of spaces counts as no text and the message
    // blames the status filter instead.
    const bool text_on = !tessomar_common::utf8::trim(app.cards().state().tree_query).empty();
    empty_text_->setText(ui::trq(text_on ? "tree.no_match" : "tree.filter_empty"));
    // With a status filter set, this button stays away even if there is text as well. The status
    // can then be lifted elsewhere: through the clear row while the chips are closed, or through
    // the "all" chip while they are open.
    clear_empty_->setVisible(!app.cards().state().tree_status_filter);
    clear_empty_->setText(ui::trq("tree.clear_filter"));
  }
  render_trash(app, pal);
}

void Sidebar::render_filter(const App& app) {
  filter_toggle_->setText(ui::trq("tree.filter"));
  chips_->setVisible(app.cards().state().status_chips_open);
  for (std::size_t i = 0; i < chip_labels_.size(); ++i) {
    const std::optional<std::string> status = chip_status(i);
    // Both sides are optionals, and two empty ones compare equal, so the "all" chip lights up
    // exactly when no status filter is set.
    const bool active = app.cards().state().tree_status_filter == status;
    chip_labels_[i]->setText(status ? ui::qs(i18n::status_label(*status)) : ui::trq("tree.filter_all"));
    ui::set_role(chip_labels_[i], active ? "tree-chip-on" : "tree-chip");
  }
  // With the chips closed nothing else in the filter area would tell that a status is narrowing
  // the tree, so this row names it and offers to clear it. The has_value test also guards the
  // dereference below.
  const bool show_clear = !app.cards().state().status_chips_open && app.cards().state().tree_status_filter.has_value();
  clear_row_->setVisible(show_clear);
  if (show_clear) {
    filter_clear_->setText(ui::qs(i18n::status_label(*app.cards().state().tree_status_filter)) + " · " + ui::trq("tree.clear_filter"));
  }
}

void Sidebar::render_tools(const App& app, const Palette& pal) {
  const bool importing = app.library().state().lifecycle.import_job.has_value();
  ui::set_pixmap(import_, list_->icon("icons/tessomar-import.svg", importing ? pal.ink_faint : pal.ink_soft));
  ui::set_role(import_, importing ? "sidebar-tool-busy" : "sidebar-tool");
  import_->setCursor(importing ? Qt::ArrowCursor : Qt::PointingHandCursor);
  const bool all_folded = app.cards().tree_all_folded();
  ui::set_pixmap(reveal_, list_->icon("icons/tessomar-locate.svg", pal.ink_soft));
  ui::set_pixmap(fold_all_,
      list_->icon(all_folded ? "icons/tessomar-expand-all.svg" : "icons/tessomar-collapse-all.svg", pal.ink_soft));
  ui::set_pixmap(refresh_, list_->icon("icons/tessomar-refresh.svg", pal.ink_soft));
  ui::set_pixmap(collapse_, list_->icon("icons/panel-left-close.svg", pal.ink_soft));
  import_->setAccessibleName(ui::trq("sidebar.import_tip"));
  reveal_->setAccessibleName(ui::trq("tree.reveal_tip"));
  fold_all_->setAccessibleName(ui::trq(all_folded ? "tree.expand_all_tip" : "tree.collapse_all_tip"));
  refresh_->setAccessibleName(ui::trq("sidebar.refresh_tip"));
  collapse_->setAccessibleName(ui::trq("sidebar.collapse_tip"));
}

void Sidebar::render_root_row(const App& app, const Palette& pal, bool filtered) {
  // What counts as the current card depends on the mode: the card being edited in the body view,
  // the selected one otherwise. The project row is highlighted only if there is no such card and
  // the wall shows no folder, so with a card open in the editor it stays plain even when the wall
  // is at the top level.
  const std::optional<std::string>& active_node =
      app.frame().state().mode == StudioMode::body ? app.save().state().editing_id : app.cards().state().selected_id;
  const bool active = !app.wall().state().folder_id && !active_node;
  ui::set_role(root_row_, active ? "tree-root-row-active" : "tree-root-row");
  // Under a filter the list is shown whether or not the tree is folded, so an arrow would mislead.
  // A space is drawn in its place, while the folder icon keeps following the fold state.
  root_glyph_->setText(filtered ? " " : (app.cards().state().tree_folded ? "▸" : "▾"));
  ui::set_pixmap(root_icon_, list_->icon(app.cards().state().tree_folded ? "icons/folder-closed.svg" : "icons/folder-open.svg",
                                    active ? pal.accent_ink : pal.ink_faint));
  // The pending rename pairs a node's id with a flag that is true when it takes place in the
  // content title. Only a rename of the root with the flag false belongs to this row; with it
  // true, the studio's content header shows the input and the title here stays.
  const bool renaming = app.cards().state().renaming && app.cards().state().renaming->first == kRootId && !app.cards().state().renaming->second;
  root_title_->setVisible(!renaming);
  root_title_->set_full_text(app.session().project() ? ui::qs(app.session().project()->title()) : QString());
  ui::set_role(root_title_, active ? "tree-root-title-active" : "tree-root-title");
  root_rename_box_->setVisible(renaming);
  // The chip sits on the project row while no card is set as the work's root, that is, while the
  // project as a whole stands for the work.
  root_chip_->setVisible(!app.cards().state().work_root_id);
  root_chip_->setText(ui::trq("work.chip_label"));
  ui::style_chip(root_chip_, ui::ChipTone::work, false);
}

QWidget* Sidebar::rename_slot() const {
  // isVisible is true only if every ancestor is shown too, so a hidden sidebar never offers the
  // root box. The tree list then decides whether one of its own rows has a slot.
  if (root_rename_box_->isVisible()) return root_rename_box_;
  return list_->rename_slot();
}

void Sidebar::render_trash(const App& app, const Palette& pal) {
  // Only typed text hides the trash section. A status filter alone leaves it in place, unlike the
  // filtered flag in render, which picks between the tree's views.
  const bool text_filter = !tessomar_common::utf8::trim(app.cards().state().tree_query).empty();
  trash_header_->setVisible(!text_filter);
  trash_glyph_->setText(app.cards().state().trash_open ? "▾" : "▸");
  ui::set_pixmap(trash_icon_, list_->icon("icons/tessomar-trash.svg", pal.ink_faint));
  trash_text_->setText(ui::trq("nav.trash"));
  const std::size_t n = app.cards().state().trash.cards.size();
  trash_badge_->setVisible(n > 0);
  trash_badge_->setText(QString::number(n));
  // An open trash shows either this line or the item list, never both: with 0 cards the line, with
  // 3 the list. Closed, or under a text filter, it shows neither.
  trash_empty_->setVisible(!text_filter && app.cards().state().trash_open && n == 0);
  trash_items_->setVisible(!text_filter && app.cards().state().trash_open && n > 0);
  // isVisibleTo ignores whether the sidebar itself is on screen and asks only whether the list
  // would show along with it. The items are thus kept current while the sidebar is hidden, and the
  // work is skipped when the section is closed or empty.
  if (trash_items_->isVisibleTo(this)) trash_items_->render(app);
  trash_empty_->setText(ui::trq("trash.empty_title"));
}

}  // namespace tessomar_desktop
