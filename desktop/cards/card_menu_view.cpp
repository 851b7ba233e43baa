/*
 * Draws the open card menu from the shell's menu state and turns mouse and key input into calls on
 * `Cards` and the shell. Each render throws the old rows away, builds new ones from the current
 * items, then measures them to settle the width, shorten the labels and place the box. Rows and
 * status dots carry their meaning as dynamic properties, which the shared event filter reads back
 * on a click. The highlighted item lives in the menu state, not here, so moving it shows only
 * after another render.
 */
#include "desktop/cards/card_menu_view.h"

#include <QByteArray>
#include <QFrame>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/cards/card_menu.h"
#include "desktop/cards/cards.h"
#include "desktop/components/colours.h"
#include "desktop/components/menu_place.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/components/keyboard.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/assets.h"
#include "desktop/look/status_tone.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "project/status.h"

namespace tessomar_desktop {

namespace {

// Wider than the menu's chords need on other desktops: the Linux form ("Ctrl+Shift+N") is long.
// The menu grows past this for a longer row, up to the window's width.
constexpr float kMenuWidth = 280;
// A row's width beside its label: the box's margins and border, the row's margins, the icon and
// the spacing after it; and the spacing before a chord.
constexpr int kRowFrame = 60;
// Equals the spacing `add_item` gives its row layout; change the two together.
constexpr int kChordGap = 9;

// A label of 200 with a chord of 70 needs 200 + 60 + 70 + 9 = 339; without a chord, 260.
int row_width(int label_width, int chord_width) {
  return label_width + kRowFrame + (chord_width > 0 ? chord_width + kChordGap : 0);
}

// The label lets the mouse through, so a click lands on the row or dot behind it, which holds the
// property the event filter looks for. Plain text is set before the text so that no markup in it
// is interpreted.
QLabel* passive_label(QWidget* parent, const QString& text, const char* role) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  ui::set_role(label, role);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

// The scrim is created before the box, so the box stacks above it. The box must also exist before
// `column_`, which is installed as its layout. The rows are left to `render`, and the view starts
// hidden.
CardMenuView::CardMenuView(QWidget* parent, App& app)
    : QWidget(parent), app_(&app), scrim_(new QWidget(this)), box_(new QFrame(this)), column_(new QVBoxLayout(box_)) {
  setObjectName(QString::fromStdString(app.shell().menus().menu_focus.name));
  setFocusPolicy(Qt::StrongFocus);
  scrim_->setObjectName("menu-scrim");
  scrim_->installEventFilter(this);
  box_->setObjectName("card-menu");
  ui::set_role(box_, "menu-box");
  column_->setContentsMargins(5, 5, 5, 5);
  column_->setSpacing(0);
  ui::large_shadow(box_);
  ui::mark_modal(this);
  hide();
}

void CardMenuView::keyPressEvent(QKeyEvent* event) {
  // Keypad keys carry a modifier of their own; dropping it lets the keypad's Enter and arrows
  // count as unmodified.
  const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
  std::optional<TreeKey> key;
  if (held == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Up: key = TreeKey::up; break;
      case Qt::Key_Down: key = TreeKey::down; break;
      case Qt::Key_Return: case Qt::Key_Enter: key = TreeKey::enter; break;
      default: break;
    }
  }
  // An unused key goes to the base class, which ignores it so that it can travel on to the parent.
  if (key && app_->cards().menu_key(*key)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CardMenuView::eventFilter(QObject* watched, QEvent* event) {
  // The scrim reacts to the press, while rows and dots act on the release of the left button.
  if (event->type() == QEvent::MouseButtonPress && watched == scrim_ &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    app_->shell().close_card_menu();
    return true;
  }
  if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
    return QWidget::eventFilter(watched, event);
  }
  // Validity is tested rather than the value, since an action whose code is 0 is still an action.
  if (const QVariant code = watched->property("menu_code"); code.isValid()) {
    app_->cards().pick_menu_item(static_cast<NodeAction>(code.toUInt()));
    return true;
  }
  if (const QVariant status = watched->property("menu_status"); status.isValid()) {
    const CardMenu* menu = app_->shell().menus().get<CardMenu>();
    // The project has no target and so no status to set; the release is used up and the menu stays
    // open.
    if (!menu || !menu->target) return true;
    // The id is copied because closing the menu ends the use of `menu`.
    const std::string card_id = *menu->target;
    const std::string word = status.toString().toStdString();
    // The default status is stored as no status at all; `add_status_row` reads a missing status
    // back as the default.
    const bool draft = word == tessomar_project::status_word(tessomar_project::kDefaultStatus);
    app_->cards().set_card_status(card_id, draft ? std::nullopt : std::optional<std::string>(word));
    app_->shell().close_card_menu();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CardMenuView::add_separator() {
  auto* line = new QFrame(box_);
  line->setFixedHeight(1);
  ui::set_role(line, "card-menu-line");
  // The holder gives the line its margins, 3 + 1 + 3 = 7 pixels high in all, and owns it, so
  // deleting the holder in `render` removes both.
  auto* holder = new QWidget(box_);
  auto* lay = new QVBoxLayout(holder);
  lay->setContentsMargins(6, 3, 6, 3);
  lay->addWidget(line);
  column_->addWidget(holder);
}

void CardMenuView::add_item(const App& app, const Palette& pal, NodeAction action, const std::string& node, bool highlighted) {
  // The work item says whether it marks the work or gives the mark up.
  const bool unset = action == NodeAction::SetAsWork && node_action::unsets_work(app, node);
  // The merge item names how many cards it takes: three selected cards pass "3" as `n`. Other
  // labels come from the action's key.
  const QString label =
      action == NodeAction::MergeSelected
          ? ui::qs(i18n::trf("action.merge_selected", {{"n", std::to_string(app.cards().state().multi_selected_ids.size())}}))
          : ui::trq(node_action::label_key(action, unset));
  const bool danger = action == NodeAction::Delete;
  auto* row = new QWidget(box_);
  row->setObjectName("mi-" + label);
  row->setAttribute(Qt::WA_StyledBackground);
  row->setAttribute(Qt::WA_Hover);
  row->setCursor(Qt::PointingHandCursor);
  // The event filter casts this number back to a `NodeAction`, so both sides must keep the same
  // property name and type.
  row->setProperty("menu_code", static_cast<unsigned>(action));
  row->installEventFilter(this);
  ui::set_role(row, highlighted ? "card-menu-row-lit" : "menu-row");
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 7, 10, 7);
  line->setSpacing(9);
  const Rgba icon_ink = danger ? pal.danger : pal.ink_faint;
  const std::string_view icon = unset ? std::string_view("\u2713") : node_action::icon(action);
  if (action == NodeAction::SetAsWork) ui::text_tooltip(row, "menu.work_root_tip");
  auto* mark = passive_label(row, {}, danger ? "menu-mark-danger" : "menu-mark");
  mark->setFixedWidth(16);
  mark->setAlignment(Qt::AlignCenter);
  // An icon is either an asset path under "icons/", drawn as a pixmap in the ink chosen above, or
  // a character shown as text.
  if (icon.starts_with("icons/")) {
    mark->setPixmap(icon_pixmap(std::string(icon).c_str(), ui::qcolor(icon_ink), 13));
  } else {
    mark->setText(ui::qs(icon));
  }
  auto* text = passive_label(row, {}, danger ? "menu-label-danger" : "menu-label");
  text->setMinimumWidth(0);
  // With its size hint ignored and no minimum, a long label cannot push the row wider than the
  // width `render` decides.
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  const std::string hint = card_menu::key_hint(app, action);
  QLabel* chord = hint.empty() ? nullptr
                               : passive_label(row, ui::qs(hint), "card-menu-chord");
  // Measured in the fonts their roles give them.
  text->ensurePolished();
  if (chord) chord->ensurePolished();
  // The label stays empty for now; its full text is kept here so that `render` can measure it and
  // then set the shortened form.
  row_texts_.push_back({text, label, chord ? chord->sizeHint().width() : 0});
  line->addWidget(mark);
  line->addWidget(text, 1);
  if (chord) line->addWidget(chord);
  column_->addWidget(row);
}

void CardMenuView::add_status_row(const App& app, const std::string& card_id) {
  auto* row = new QWidget(box_);
  row->setObjectName("menu-status-row");
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 6, 10, 6);
  line->setSpacing(0);
  line->addWidget(passive_label(row, ui::trq("action.status"), "menu-label"));
  line->addStretch(1);
  const Card* c = app.session().card(card_id);
  using tessomar_project::CardStatus;
  // A card that is missing or has no status of its own shows the default as current, so one ring
  // is lit in that case too.
  const std::string current =
      c && c->status ? *c->status : std::string(tessomar_project::status_word(tessomar_project::kDefaultStatus));
  for (CardStatus status : tessomar_project::kCardStatuses) {
    const std::string word(tessomar_project::status_word(status));
    auto* dot = new QWidget(row);
    dot->setObjectName(QString::fromStdString("status-dot-" + word));
    dot->setFixedSize(28, 28);
    dot->setAttribute(Qt::WA_StyledBackground);
    dot->setAttribute(Qt::WA_Hover);
    dot->setCursor(Qt::PointingHandCursor);
    dot->setProperty("menu_status", QString::fromStdString(word));
    dot->installEventFilter(this);
    ui::set_role(dot, "card-menu-dot");
    // The tooltip makes its text when asked, so it holds its own copy of the word, which outlives
    // this pass of the loop.
    ui::text_tooltip(dot, [word] { return ui::qs(i18n::status_label(word)); });
    const QByteArray tone(theme::status_tone(word).name);
    auto* ring = new QLabel(dot);
    ring->setGeometry(5, 5, 18, 18);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The joined name is a temporary whose characters last only until the end of this call.
    ui::set_role(ring, word == current ? ("card-menu-ring-" + tone).constData() : "card-menu-ring");
    auto* disc = new QLabel(dot);
    // Ring and disc are both centred in the 28-pixel dot: 5 + 18 + 5 and 9 + 10 + 9. The disc is
    // made later and so lies on top.
    disc->setGeometry(9, 9, 10, 10);
    disc->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::set_role(disc, ("card-menu-disc-" + tone).constData());
    line->addWidget(dot);
  }
  column_->addWidget(row);
}

void CardMenuView::render(const App& app, const Palette& pal) {
  const CardMenu* menu = app.shell().menus().get<CardMenu>();
  if (!menu) return;
  setGeometry(parentWidget()->rect());
  scrim_->setGeometry(rect());
  // Deleting a layout item does not delete its widget, so both go; `takeAt` returns null once the
  // column is empty.
  while (QLayoutItem* item = column_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // These entries point to labels that were just deleted with their rows.
  row_texts_.clear();
  const std::string node = card_menu::node_of(menu->target);
  const std::vector<NodeAction> items = card_menu::items(app, node);
  const std::vector<NodeAction> selectable = card_menu::selectable(app, node);
  // The cursor may name an action that is no longer offered; then no row is lit, matching how
  // `menu_key` treats it.
  const bool highlight_valid =
      menu->cursor && std::find(selectable.begin(), selectable.end(), *menu->cursor) != selectable.end();
  std::optional<int> last_group;
  bool drew_action = false;
  for (NodeAction action : items) {
    const bool highlighted = highlight_valid && *menu->cursor == action;
    if (action == NodeAction::MergeSelected) {
      add_item(app, pal, action, node, highlighted);
      // The merge brings its own separator and leaves `last_group` unset, so the first action
      // after it does not add a second one. For groups 0, 0, 2 a line falls only before the third
      // item.
      add_separator();
      continue;
    }
    const int group = card_menu::group(action);
    if (last_group && *last_group != group) add_separator();
    last_group = group;
    drew_action = true;
    if (action == NodeAction::Status) {
      add_status_row(app, node);
    } else {
      add_item(app, pal, action, node, highlighted);
    }
  }
  // The merge does not count as an action on the node, so this notice can appear beneath it.
  if (!drew_action) {
    auto* none = passive_label(box_, ui::trq("menu.no_actions"), "card-menu-none");
    none->setObjectName("menu-no-actions");
    column_->addWidget(none);
  }
  // Rows made while the menu is already on screen stay hidden until shown.
  for (QWidget* child : box_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
  const float vw = static_cast<float>(width());
  const float vh = static_cast<float>(height());
  // The estimate serves only to place the box; its real height comes from `adjustSize`. Ten
  // selectable items give 11 * 35 + 10 + 49 = 444.
  const float estimate = static_cast<float>(selectable.size() + 1) * 35 + 10 + 7 * 7;
  int widest = static_cast<int>(kMenuWidth);
  for (const RowText& r : row_texts_) {
    // Widths are taken from the full labels, not the shortened ones, so the menu can grow to fit
    // them.
    widest = std::max(widest, row_width(r.text->fontMetrics().horizontalAdvance(r.label), r.chord_width));
  }
  // A widest row of 340 stays 340 in a window 1000 wide, becomes 284 in one 300 wide, and never
  // falls below 120.
  const int menu_width = std::max(std::min(widest, static_cast<int>(vw) - 16), 120);
  for (const RowText& r : row_texts_) {
    // What is left for the label: a menu 284 wide with a chord of 70 leaves 284 - 139 = 145.
    const int room = menu_width - row_width(0, r.chord_width);
    r.text->setText(r.text->fontMetrics().elidedText(r.label, Qt::ElideRight, room));
  }
  // The box measured its rows when they were shown, before their labels took their texts: each row
  // is told its size has changed, so the box is sized from the rows' new heights.
  for (QWidget* child : box_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->updateGeometry();
  const MenuPlace at = menu_place(menu->x, menu->y, static_cast<float>(menu_width), estimate, vw, vh);
  // The width and the height limit are fixed first, because `adjustSize` works within them.
  box_->setFixedWidth(menu_width);
  box_->setMaximumHeight(static_cast<int>(std::max(vh - 16, 120.0f)));
  box_->adjustSize();
  box_->move(static_cast<int>(at.left), static_cast<int>(at.top));
  box_->raise();
}

}  // namespace tessomar_desktop
