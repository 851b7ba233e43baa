#include "desktop/cards/card_tree.h"

#include <QApplication>
#include <QByteArray>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <optional>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/drag_node.h"
#include "desktop/components/chip.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/menu_trigger.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/frame/frame.h"
#include "desktop/keys/keymap.h"
#include "desktop/look/assets.h"
#include "desktop/look/status_tone.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

namespace {

constexpr int kRow = data::kTreeRowHeight;

std::optional<TreeKey> tree_key_of(int key) {
  switch (key) {
    case Qt::Key_Up: return TreeKey::up;
    case Qt::Key_Down: return TreeKey::down;
    case Qt::Key_Left: return TreeKey::left;
    case Qt::Key_Right: return TreeKey::right;
    case Qt::Key_Home: return TreeKey::home;
    case Qt::Key_End: return TreeKey::end;
    case Qt::Key_Return:
    case Qt::Key_Enter: return TreeKey::enter;
    case Qt::Key_Space: return TreeKey::space;
    default: return std::nullopt;
  }
}

// The tooltip of a row: the folders above it and its title, joined by " / ".
QString path_tooltip(const App& app, const std::string& id) {
  const Card* node = app.session().card(id);
  if (!node) return {};
  std::vector<std::string> parts = data::ancestor_titles(app.session().state().list, id);
  parts.push_back(node->title);
  QString out;
  for (const std::string& p : parts) {
    if (!out.isEmpty()) out += " / ";
    out += ui::qs(p);
  }
  return out;
}

// What every row of one layout shares: the active node, the cursor's node and the extension flag.
struct RowMarks {
  std::optional<std::string> active;
  std::optional<std::string> cursor;
  bool show_ext = false;
};

}  // namespace

// One pooled row. It is a plain QFrame to the style sheet (no meta-object of its own), so ".QFrame"
// rules style the row and none of its labels.
class TreeRowWidget : public QFrame {
 public:
  TreeRowWidget(QWidget* parent, App& app, CardTreeList& list)
      : QFrame(parent), app_(&app), list_(&list), layout_(new QHBoxLayout(this)), glyph_(new QLabel(this)),
        icon_(new QLabel(this)), dot_(new QLabel(this)), title_(new ui::ElidedLabel(this)), count_(new QLabel(this)),
        chip_(ui::chip(this, ui::trq("work.chip_label"), ui::ChipTone::work, true)), rename_box_(new QWidget(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    layout_->setContentsMargins(0, 0, 14, 0);
    glyph_->setFixedWidth(14);
    glyph_->setAlignment(Qt::AlignCenter);
    icon_->setFixedSize(14, 14);
    dot_->setFixedSize(6, 6);
    count_->setTextFormat(Qt::PlainText);
    // A row made ahead of its first pass takes the look of a plain card row, so it is polished once.
    ui::set_role(this, "tree-row");
    ui::set_role(title_, "tree-title-card");
    ui::set_role(glyph_, "tree-glyph");
    ui::set_role(count_, "tree-count");
    ui::text_tooltip(chip_, "work.chip_tooltip");
    rename_box_->setFixedHeight(24);
    rename_box_->setMinimumWidth(0);
    setAcceptDrops(true);
    insert_line_ = new QWidget(this);
    insert_line_->setObjectName("drop-line");
    insert_line_->setAttribute(Qt::WA_StyledBackground);
    insert_line_->setAttribute(Qt::WA_TransparentForMouseEvents);
    insert_line_->hide();
    dots_ = ui::dots_trigger(this, "row", "", [this] {
      if (app_ && !id_.empty()) {
        const QPoint at = window()->mapFromGlobal(QCursor::pos());
        app_->shell().open_card_menu(id_, static_cast<float>(at.x()), static_cast<float>(at.y()));
      }
    });
    for (QWidget* w : std::initializer_list<QWidget*>{glyph_, icon_, dot_}) layout_->addWidget(w);
    layout_->addWidget(title_, 1);
    layout_->addWidget(rename_box_, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{count_, chip_, dots_}) layout_->addWidget(w);
    ui::text_tooltip(this, [this]() -> QString { return app_ && !renaming_ ? path_tooltip(*app_, id_) : QString(); });
  }

  const std::string& node_id() const { return id_; }

  void show_row(const data::TreeRow& row, const App& app, const Palette& pal, const RowMarks& marks) {
    const Card& node = app.session().state().list[row.index];
    const QString element = ui::qs(data::row_element_id(row));
    if (objectName() != element) setObjectName(element);
    if (id_ != node.id) {
      id_ = node.id;
      const QString group = ui::dots_group("row", id_);
      setProperty("hover_group", group);
      dots_->setProperty("hover_group", group);
      dots_->setObjectName("row-dots-" + ui::qs(id_));
      chip_->setObjectName("work-chip-" + ui::qs(id_));
    }
    folder_ = row.folder;
    title_text_ = ui::qs(node.title);
    const bool is_active = marks.active == node.id;
    const bool cursor = marks.cursor == node.id;
    const bool multi = !row.folder && std::find(app.cards().state().multi_selected_ids.begin(), app.cards().state().multi_selected_ids.end(),
                                                node.id) != app.cards().state().multi_selected_ids.end();
    renaming_ = app.cards().state().renaming && app.cards().state().renaming->first == node.id && !app.cards().state().renaming->second;
    const float width = app.shell().look().sidebar_width;
    layout_->setContentsMargins(static_cast<int>(data::row_indent(row.folder, row.depth, width)), 0, 14, 0);
    // A box layout takes any new spacing as a change: it relays the row out and posts it a layout request.
    if (const int spacing = row.folder ? 6 : 8; layout_->spacing() != spacing) layout_->setSpacing(spacing);

    // While a card is dragged over this row: a line where it would land before or after, a wash
    // where it would go into the folder.
    std::optional<DropSpot> spot;
    if (list_->dragging() && app.cards().state().drop_target && app.cards().state().drop_target->first == node.id) {
      spot = app.cards().state().drop_target->second;
    }
    // The row's wash: a marked card's or a drop's, the keyboard cursor's, or none; its edge marks
    // the active node and the marked cards.
    constexpr const char* kRowRoles[3][2] = {{"tree-row", "tree-row-edge"},
                                             {"tree-row-wash", "tree-row-wash-edge"},
                                             {"tree-row-cursor", "tree-row-cursor-edge"}};
    int wash = 0;
    if (!is_active && multi) wash = 1;
    if (!is_active && !multi && cursor) wash = 2;
    if (spot == DropSpot::into) wash = 1;
    insert_line_->setVisible(spot && *spot != DropSpot::into);
    if (spot && *spot != DropSpot::into) {
      const int indent = static_cast<int>(data::row_indent(row.folder, row.depth, width));
      insert_line_->setGeometry(indent, *spot == DropSpot::before ? 0 : height() - 2, std::max(0, width_px() - indent - 14), 2);
      insert_line_->raise();
    }
    ui::set_role(this, kRowRoles[wash][is_active || multi ? 1 : 0]);
    ui::set_role(title_, row.folder ? (is_active ? "tree-title-folder-active" : "tree-title-folder")
                                    : (is_active ? "tree-title-card-active" : "tree-title-card"));

    glyph_->setVisible(row.folder);
    if (row.folder) {
      const bool folded = app.cards().state().collapsed_ids.count(node.id) > 0;
      glyph_->setText(!row.has_children ? " " : (folded ? "▸" : "▾"));
    }
    const char* icon_path = !row.folder ? "icons/file.svg"
                            : row.has_children && !app.cards().state().collapsed_ids.count(node.id) ? "icons/folder-open.svg"
                                                                                             : "icons/folder-closed.svg";
    ui::set_pixmap(icon_, list_->icon(icon_path, is_active ? pal.accent_ink : pal.ink_faint));

    // A status dot marks cards whose status was set; a folder shows how many nodes lie directly in it.
    const bool has_dot = !row.folder && node.status.has_value();
    dot_->setVisible(has_dot && !renaming_);
    if (has_dot) ui::set_role(dot_, (QByteArray("card-status-dot-") + theme::status_tone(node.status).name).constData());
    const QString title = ui::qs(row.folder ? node.title
                                            : data::leaf_display_title(node.title, node.format, marks.show_ext));
    if (title_->full_text() != title) title_->set_full_text(title);
    title_->setVisible(!renaming_);
    const std::size_t kids =
        row.folder && row.has_children ? app.session().state().list_index.child_count(app.session().state().list, app.session().state().list_revision, row.index) : 0;
    count_->setVisible(kids > 0 && !renaming_);
    if (kids > 0) {
      count_->setText(QString::number(kids));
    }
    chip_->setVisible(row.folder && app.cards().state().work_root_id == node.id && !renaming_);
    if (chip_->isVisibleTo(this)) {
      chip_->setText(ui::trq("work.chip_label"));
      ui::style_chip(chip_, ui::ChipTone::work, true);
    }
    dots_->setVisible(!renaming_);

    rename_box_->setVisible(renaming_);
  }

  // Where the rename input goes while this row's node is renamed.
  QWidget* rename_slot() const { return renaming_ && isVisible() ? rename_box_ : nullptr; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton && app_ && !renaming_) {
      event->accept();
      const QPoint at = window()->mapFromGlobal(event->globalPosition().toPoint());
      app_->shell().open_card_menu(id_, static_cast<float>(at.x()), static_cast<float>(at.y()));
      return;
    }
    list_->press().reset();
    if (event->button() == Qt::LeftButton && !renaming_) {
      list_->press() = NodePress{id_, event->globalPosition().toPoint(), event->modifiers()};
    }
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    std::optional<NodePress>& press = list_->press();
    if (!press || !app_ || renaming_ || app_->cards().tree_filter_on()) return;
    if (!starts_drag(*press, event->globalPosition().toPoint(), event->modifiers())) return;
    const std::string id = std::exchange(press, std::nullopt)->id;
    start_drag(id);
  }
  // The release may come to another row than the press (a pass between them gave the pressed
  // widget another card): it is the press's card that is clicked.
  void mouseReleaseEvent(QMouseEvent* event) override {
    const std::optional<NodePress> press = std::exchange(list_->press(), std::nullopt);
    event->accept();
    if (!press || event->button() != Qt::LeftButton || !app_ || renaming_) return;
    if (!ends_click(*press, event->globalPosition().toPoint(), event->modifiers())) return;
    const Qt::KeyboardModifiers mods = press->mods | event->modifiers();
    if (app_->cards().card_clicked(press->id, (mods & Qt::ControlModifier) != 0, (mods & Qt::ShiftModifier) != 0,
                                   list_->shown_ids())) {
      return;
    }
    app_->cards().click_tree_row(press->id, (mods & Qt::AltModifier) != 0);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (app_ && !app_->cards().tree_filter_on() && dragged_node(event->mimeData())) {
      list_->set_dragging(true);
      event->acceptProposedAction();
    }
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (!app_ || app_->cards().tree_filter_on() || !dragged_node(event->mimeData())) return;
    event->acceptProposedAction();
    const QPoint at = event->position().toPoint();
    if (!rect().contains(at)) return;
    list_->set_dragging(true);
    app_->cards().set_drop_target(id_, drop_spot_at(at.y(), height(), folder_));
  }
  void dragLeaveEvent(QDragLeaveEvent* event) override {
    list_->set_dragging(false);
    QFrame::dragLeaveEvent(event);
  }
  void dropEvent(QDropEvent* event) override {
    list_->set_dragging(false);
    const std::optional<DragNode> node = dragged_node(event->mimeData());
    if (!app_ || !node || app_->cards().tree_filter_on()) return;
    event->acceptProposedAction();
    app_->cards().drop_on_tree_row(node->id, id_, folder_);
  }

 private:
  int width_px() const { return width(); }

  // The row's card travels as the drag's payload, under a ghost of its title.
  void start_drag(const std::string& id) {
    const Card* node = app_->session().card(id);
    QDrag* drag = node_drag(this, DragNode{id}, node != nullptr ? ui::qs(node->title) : title_text_);
    list_->set_dragging(true);
    run_node_drag(drag);
    if (list_) list_->set_dragging(false);
  }

  QPointer<App> app_;
  CardTreeList* list_;
  QHBoxLayout* layout_;
  QLabel* glyph_;
  QLabel* icon_;
  QLabel* dot_;
  ui::ElidedLabel* title_;
  QLabel* count_;
  QLabel* chip_;
  QWidget* rename_box_;
  QWidget* insert_line_ = nullptr;
  ui::DotsTrigger* dots_ = nullptr;
  std::string id_;
  QString title_text_;
  bool folder_ = false;
  bool renaming_ = false;
};

CardTreeList::CardTreeList(QWidget* parent, App& app) : QAbstractScrollArea(parent), app_(&app) {
  setObjectName("file-tree");
  setProperty(kKeyContextProperty, "Tree");
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(kRow);
  viewport()->setAutoFillBackground(false);
}

std::vector<std::string> CardTreeList::shown_ids() const {
  std::vector<std::string> out;
  out.reserve(rows_.size());
  for (const data::TreeRow& row : rows_) out.push_back(app_->session().state().list[row.index].id);
  return out;
}

void CardTreeList::set_dragging(bool on) {
  if (dragging_ == on) return;
  dragging_ = on;
  // A drag's marks (the line between rows, the wash over a folder) may have been drawn where no
  // row repaints by itself once they go: the whole list is drawn again.
  if (!on) viewport()->update();
  if (app_) app_->notify();
}

QPixmap CardTreeList::icon(const char* path, const Rgba& colour) { return icon_pixmap(path, ui::qcolor(colour), 14); }

void CardTreeList::render(const App& app, const Palette& pal) {
  pal_ = pal;
  rows_ = app.cards().tree_rows();
  show_ext_ = data::show_file_ext(app.prefs() ? app.pref("show_file_ext") : std::nullopt);
  QScrollBar* bar = verticalScrollBar();
  const int view = viewport()->height();
  bar->setPageStep(std::max(view, kRow));
  // A shorter list clamps the scroll value; that is the list's own move, reported like any other.
  bar->setRange(0, std::max(0, static_cast<int>(rows_.size()) * kRow - view));
  if (app.cards().state().tree_scroll.request != scroll_applied_) {
    scroll_applied_ = app.cards().state().tree_scroll.request;
    const int top = static_cast<int>(app.cards().state().tree_scroll.row) * kRow;
    if (app.cards().state().tree_scroll.to_top) {
      bar->setValue(top);
    } else if (top < bar->value() || top + kRow > bar->value() + view) {
      bar->setValue(top - (view - kRow) / 2);
    }
  }
  // A scroll asked for beyond the list's end stops short of where the card state put it, without a
  // move to report: the list tells where it stopped once this pass is over.
  if (bar->value() != app.cards().state().tree_scroll_y) {
    QMetaObject::invokeMethod(this, [this] { if (app_) app_->cards().on_tree_scrolled(verticalScrollBar()->value()); },
                              Qt::QueuedConnection);
  }
  lay_out_rows();
  if (app.cards().state().tree_focus_request != focus_applied_) {
    focus_applied_ = app.cards().state().tree_focus_request;
    // A rename started since keeps its input's keyboard.
    if (isVisibleTo(window()) && !app.cards().state().renaming) setFocus(Qt::MouseFocusReason);
  }
}

void CardTreeList::lay_out_rows() {
  if (!app_) return;
  const int y = verticalScrollBar()->value();
  const int view = viewport()->height();
  const std::size_t first = static_cast<std::size_t>(y / kRow);
  const std::size_t wanted = static_cast<std::size_t>(view / kRow + 2);
  grow_pool(wanted);
  RowMarks marks;
  marks.active = app_->frame().state().mode == StudioMode::body ? app_->save().state().editing_id : app_->cards().state().selected_id;
  if (app_->cards().tree_filter_on() || !app_->cards().state().tree_folded) marks.cursor = app_->cards().state().tree_cursor_id;
  marks.show_ext = show_ext_;
  for (std::size_t j = 0; j < pool_.size(); ++j) {
    TreeRowWidget* w = pool_[j];
    const std::size_t k = first + j;
    if (j >= wanted || k >= rows_.size() || rows_[k].index >= app_->session().state().list.size()) {
      w->hide();
      w->setObjectName(QString());
      continue;
    }
    w->setGeometry(0, static_cast<int>(k) * kRow - y, viewport()->width(), kRow);
    w->show_row(rows_[k], *app_, pal_, marks);
    w->show();
  }
}

// Rows are made hidden: one made ahead of any pass must not show when the tree does.
void CardTreeList::grow_pool(std::size_t wanted) {
  while (pool_.size() < wanted) {
    auto* row = new TreeRowWidget(viewport(), *app_, *this);
    row->hide();
    pool_.push_back(row);
  }
}

std::vector<std::function<void()>> CardTreeList::warm_up_steps() {
  // Made and dressed on the first pass of an open, the rows held that pass for longer than a frame.
  constexpr std::size_t kRowsPerStep = 4;
  const auto wanted = static_cast<std::size_t>(window()->height() / kRow + 2);
  std::vector<std::function<void()>> steps;
  for (std::size_t made = 0; made < wanted; made += kRowsPerStep) {
    steps.push_back([this, from = made, upto = std::min(wanted, made + kRowsPerStep)] {
      if (!app_) return;
      grow_pool(upto);
      for (std::size_t j = from; j < upto && j < pool_.size(); ++j) {
        pool_[j]->ensurePolished();
      }
    });
  }
  // The icons every row draws, in the colours of a plain and an active row.
  steps.push_back([this] {
    if (!app_) return;
    const Palette pal = theme::pal(app_->shell().look().theme);
    for (const char* path : {"icons/file.svg", "icons/folder-open.svg", "icons/folder-closed.svg"}) {
      for (const Rgba& colour : {pal.ink_faint, pal.accent_ink}) (void)icon(path, colour);
    }
  });
  return steps;
}

void CardTreeList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(std::max(viewport()->height(), kRow));
  bar->setRange(0, std::max(0, static_cast<int>(rows_.size()) * kRow - viewport()->height()));
  lay_out_rows();
}

void CardTreeList::scrollContentsBy(int, int) {
  if (app_) app_->cards().on_tree_scrolled(verticalScrollBar()->value());
  lay_out_rows();
  // The rename input floats over its row and follows it on the next pass.
  if (app_ && app_->cards().state().renaming) app_->notify();
}

QWidget* CardTreeList::rename_slot() const {
  for (TreeRowWidget* row : pool_) {
    if (QWidget* slot = row->rename_slot()) return slot;
  }
  return nullptr;
}

void CardTreeList::open_menu_from_keys() {
  // The row the keys point at: the keyboard's cursor, else the card shown open.
  const std::optional<std::string>& cursor = app_->cards().state().tree_cursor_id;
  const std::optional<std::string>& open = app_->save().state().editing_id;
  for (const std::optional<std::string>& wanted : {cursor, open}) {
    if (!wanted) continue;
    for (std::size_t k = 0; k < rows_.size(); ++k) {
      if (rows_[k].index >= app_->session().state().list.size() || app_->session().state().list[rows_[k].index].id != *wanted) continue;
      // Under the row's start, where a right click on it would open the menu.
      const int y = static_cast<int>(k + 1) * kRow - verticalScrollBar()->value();
      const QPoint at = viewport()->mapTo(window(), QPoint(24, std::clamp(y, 0, viewport()->height())));
      app_->shell().open_card_menu(*wanted, static_cast<float>(at.x()), static_cast<float>(at.y()));
      return;
    }
  }
}

void CardTreeList::keyPressEvent(QKeyEvent* event) {
  if (app_ && ui::is_menu_key(*event)) {
    event->accept();
    open_menu_from_keys();
    return;
  }
  const Qt::KeyboardModifiers held =
      event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
  const std::optional<TreeKey> key = tree_key_of(event->key());
  if (!app_ || held || !key || !app_->cards().tree_key(*key, event->isAutoRepeat())) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace tessomar_desktop
