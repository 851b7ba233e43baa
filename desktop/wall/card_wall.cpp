#include "desktop/wall/card_wall.h"

#include <QApplication>
#include <QByteArray>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "common/shown_text.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/drag_node.h"
#include "desktop/components/button.h"
#include "desktop/components/chip.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/menu_trigger.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/assets.h"
#include "desktop/look/status_tone.h"
#include "desktop/look/theme.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/wall/wall.h"
#include "desktop/wall/wall_geometry.h"
#include "project/status.h"

namespace tessomar_desktop {

namespace {

namespace geo = wall;

// The excerpt of a card tile stops after this many characters, and shows in this many lines.
constexpr std::size_t kWallExcerptChars = 54;
constexpr int kExcerptLines = 2;
// The back sheet of a folder tile shows this far below and right of the face.
constexpr int kStackOffset = 8;

void set_flag(QWidget* w, const char* name, bool on) {
  if (w->property(name).toBool() == on) return;
  w->setProperty(name, on);
  theme::cover_rules_of(w);
  w->style()->unpolish(w);
  w->style()->polish(w);
}

QLabel* role_label(QWidget* parent, const char* role) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("wall", role);
  return label;
}

// What `lines` lines of Chinese and Latin text take in `label`'s font: a Chinese line is laid out in
// a fallback font that stands taller than the Latin one.
int lines_height(QLabel* label, int lines) {
  label->ensurePolished();
  QStringList sample;
  for (int i = 0; i < lines; ++i) sample << QStringLiteral("\u56fdAg");
  return label->fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, sample.join('\n')).height();
}

// `text` broken into lines `width` wide in `label`'s font, the first `lines` of them, the last
// ending in "…" when the text goes on past it.
QString first_lines(QLabel* label, const QString& text, int width, int lines) {
  label->ensurePolished();
  QTextLayout layout(text, label->font(), label);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList shown;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (static_cast<int>(shown.size()) == lines - 1) {
      shown << label->fontMetrics().elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    shown << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return shown.join('\n');
}

}  // namespace

// One pooled tile: a face, and behind it for a folder a second sheet. It keeps only the id of the
// card it shows now, to route its clicks.
class WallTile : public QWidget {
 public:
  WallTile(WallGrid* grid, QWidget* parent, App& app)
      : QWidget(parent), app_(&app), grid_(grid), back_(new QFrame(this)), face_(new QFrame(this)), icon_(new QLabel(face_)),
        dot_(new QLabel(face_)), kind_(role_label(face_, "status")), count_(role_label(face_, "count")),
        title_(role_label(face_, "title")), excerpt_(role_label(face_, "excerpt")), edited_(role_label(face_, "edited")) {
    setFixedSize(geo::kTileWidth, geo::kTileLeastHeight);
    setCursor(Qt::PointingHandCursor);
    // Tiles take the keyboard too: Tab and the arrows walk them, Enter and Space act as a click. A
    // mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAcceptDrops(true);
    back_->setObjectName("wall-back");
    face_->setObjectName("wall-face");
    face_->setAttribute(Qt::WA_Hover);
    icon_->setFixedSize(12, 12);
    dot_->setFixedSize(6, 6);
    format_ = ui::chip(face_, {}, ui::ChipTone::plain, false);
    work_ = ui::work_chip(face_, false, "");
    dots_ = ui::dots_trigger(face_, "wall", "", [this] {
      if (!app_ || id_.empty()) return;
      const QPoint at = window()->mapFromGlobal(QCursor::pos());
      app_->shell().open_card_menu(id_, static_cast<float>(at.x()), static_cast<float>(at.y()));
    });
    auto* column = new QVBoxLayout(face_);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(9);
    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    top->addWidget(icon_);
    top->addWidget(dot_);
    top->addWidget(kind_);
    top->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{work_, format_, count_, dots_}) top->addWidget(w);
    column->addLayout(top);
    title_->setMinimumWidth(0);
    column->addWidget(title_);
    // Two lines of excerpt, broken by `fill`: a label left to wrap shows as many lines as its
    // height cuts through.
    excerpt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(excerpt_, 1);
    column->addWidget(edited_);
  }

  // The height the face's lines take in the fonts the sheet gives them: the top line at its
  // tallest chip, the title, two lines of excerpt and the age line, with the face's padding and
  // gaps. A folder's face is shorter by the stack's offset but shows no excerpt.
  int lines_height_needed() {
    auto* column = static_cast<QVBoxLayout*>(face_->layout());
    const QMargins margins = column->contentsMargins();
    int top = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{icon_, dot_, kind_, work_, format_, count_, dots_}) {
      w->ensurePolished();
      top = std::max(top, w->sizeHint().height());
    }
    top = std::max(top, lines_height(kind_, 1));
    return margins.top() + margins.bottom() + 3 * column->spacing() + top + lines_height(title_, 1) +
           lines_height(excerpt_, kExcerptLines) + lines_height(edited_, 1);
  }

  // Back to the pool: nameless, and filled afresh when next handed out.
  void forget() {
    setObjectName({});
    shown_key_.clear();
    hide();
  }

  void fill(const App& app, const Card& card, std::size_t position, std::size_t children, std::int64_t now_ms,
            const Palette& pal) {
    const auto& multi = app.cards().state().multi_selected_ids;
    const bool in_multi = std::find(multi.begin(), multi.end(), card.id) != multi.end();
    const bool selected = app.cards().state().selected_id == card.id;
    const bool work = app.cards().state().work_root_id == card.id;
    const tessomar_common::SharedText text = app.session().text_of(card);
    // What the tile shows depends on these alone; a pass that changes none of them leaves it be.
    std::string key = card.id + '\x1f' + card.title + '\x1f' + card.status.value_or("\x01") + '\x1f' + card.format + '\x1f' +
                      std::to_string(std::hash<std::string>{}(text)) + '\x1f' +
                      std::to_string(card.newest_mtime.value_or(0)) + '\x1f' + std::to_string(now_ms / 60'000) + '\x1f' +
                      std::to_string(children) + '\x1f' + std::to_string(position) + '\x1f' + (in_multi ? "m" : "") +
                      (selected ? "s" : "") + (work ? "w" : "") + '\x1f' + std::string(i18n::tr("tag.folder")) + '\x1f' +
                      ui::css(pal.ink_soft).toStdString();
    if (key == shown_key_) return;
    shown_key_ = std::move(key);
    position_ = position;
    const QString element = "wall" + QString::number(position);
    if (objectName() != element) setObjectName(element);
    if (id_ != card.id) {
      id_ = card.id;
      const QString group = ui::dots_group("wall", id_);
      face_->setProperty("hover_group", group);
      dots_->setProperty("hover_group", group);
      dots_->setObjectName("wall-dots-" + ui::qs(id_));
      work_->setObjectName("work-chip-" + ui::qs(id_));
    }
    const bool folder = card.kind == tessomar_project::NodeKind::folder;
    folder_ = folder;
    title_text_ = ui::qs(card.title);
    back_->setVisible(folder);
    if (folder) {
      back_->setGeometry(kStackOffset, kStackOffset, width() - kStackOffset, height() - kStackOffset);
      face_->setGeometry(0, 0, width() - kStackOffset, height() - kStackOffset);
    } else {
      face_->setGeometry(rect());
    }
    set_flag(face_, "marked", selected || in_multi);
    set_flag(face_, "washed", in_multi && !selected);

    icon_->setVisible(folder);
    dot_->setVisible(!folder);
    if (folder) {
      ui::set_pixmap(icon_, icon_pixmap("icons/folder.svg", ui::qcolor(pal.ink_soft), 12));
      kind_->setText(ui::trq("tag.folder"));
      count_->setText(ui::qs(i18n::trf("count.items", {{"n", std::to_string(children)}})));
    } else {
      ui::set_role(dot_, (QByteArray("card-status-dot-") + theme::status_tone(card.status).name).constData());
      kind_->setText(ui::qs(i18n::status_label(card.status.value_or(std::string(tessomar_project::status_word(tessomar_project::kDefaultStatus))))));
      count_->setText(ui::qs(i18n::trf("count.words", {{"n", std::to_string(data::word_count(text, card.format))}})));
    }
    work_->setVisible(folder && work);
    format_->setVisible(!folder && !card.format.empty());
    if (!card.format.empty()) format_->setText(ui::qs(card.format).toUpper());
    const QString title = ui::qs(card.title);
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, face_->width() - 30));
    excerpt_->setText(folder ? QString()
                             : first_lines(excerpt_,
                                           ui::qs(data::excerpt(tessomar_common::shown_words(
                                                                    text, tessomar_common::card_format(card.format)
                                                                              .value_or(tessomar_common::CardFormat::md)),
                                                                kWallExcerptChars)),
                                           face_->width() - 30, kExcerptLines));
    edited_->setVisible(card.newest_mtime.has_value());
    if (card.newest_mtime) edited_->setText(ui::qs(geo::wall_last_edited(*card.newest_mtime, now_ms)));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton) {
      event->accept();
      const QPoint at = mapTo(window(), event->position().toPoint());
      if (app_ && !id_.empty()) app_->shell().open_card_menu(id_, static_cast<float>(at.x()), static_cast<float>(at.y()));
      return;
    }
    grid_->press().reset();
    if (event->button() == Qt::LeftButton && !id_.empty()) {
      grid_->press() = NodePress{id_, event->globalPosition().toPoint(), event->modifiers()};
    }
    event->accept();
  }

  // Cards are moved by dragging only while no status filter hides some of them.
  void mouseMoveEvent(QMouseEvent* event) override {
    std::optional<NodePress>& press = grid_->press();
    if (!press || !app_ || app_->cards().state().tree_status_filter) return;
    if (!starts_drag(*press, event->globalPosition().toPoint(), event->modifiers())) return;
    const std::string id = std::exchange(press, std::nullopt)->id;
    const Card* card = app_->session().card(id);
    run_node_drag(node_drag(this, DragNode{id}, card != nullptr ? ui::qs(card->title) : title_text_));
  }

  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!app_ || app_->cards().state().tree_status_filter || !dragged_node(event->mimeData())) return;
    event->acceptProposedAction();
    set_flag(face_, "dropping", true);
  }

  void dragLeaveEvent(QDragLeaveEvent* event) override {
    set_flag(face_, "dropping", false);
    QWidget::dragLeaveEvent(event);
  }

  // A card dropped on a folder goes into it; on a card, it goes before that card.
  void dropEvent(QDropEvent* event) override {
    set_flag(face_, "dropping", false);
    const std::optional<DragNode> node = dragged_node(event->mimeData());
    if (!app_ || !node || app_->cards().state().tree_status_filter) return;
    event->acceptProposedAction();
    QPointer<App> app(app_);
    const std::string target = id_;
    if (folder_) {
      app->cards().drop_into_folder(node->id, target);
    } else {
      app->cards().drop_at_anchor(node->id, target, false);
    }
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release may come to another tile than the press (a pass between them gave the pressed
    // tile another card): it is the press's card that is clicked.
    const std::optional<NodePress> press = std::exchange(grid_->press(), std::nullopt);
    if (!press || event->button() != Qt::LeftButton) return;
    if (!ends_click(*press, event->globalPosition().toPoint(), event->modifiers())) return;
    activate(press->id, press->mods | event->modifiers());
  }

  void keyPressEvent(QKeyEvent* event) override {
    // The menu key and Shift+F10 open the card menu a right click opens, under the tile's top.
    if (ui::is_menu_key(*event)) {
      event->accept();
      const QPoint at = mapTo(window(), QPoint(15, 40));
      if (app_ && !id_.empty()) app_->shell().open_card_menu(id_, static_cast<float>(at.x()), static_cast<float>(at.y()));
      return;
    }
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: activate(Qt::NoModifier); return;
        case Qt::Key_Left: grid_->focus_step(position_, -1, false); return;
        case Qt::Key_Right: grid_->focus_step(position_, 1, false); return;
        case Qt::Key_Up: grid_->focus_step(position_, -1, true); return;
        case Qt::Key_Down: grid_->focus_step(position_, 1, true); return;
        default: break;
      }
    }
    QWidget::keyPressEvent(event);
  }

  void focusInEvent(QFocusEvent* event) override {
    set_flag(face_, "keyfocus", true);
    QWidget::focusInEvent(event);
  }

  void focusOutEvent(QFocusEvent* event) override {
    set_flag(face_, "keyfocus", false);
    QWidget::focusOutEvent(event);
  }

 private:
  void activate(Qt::KeyboardModifiers held) { activate(id_, held); }
  void activate(const std::string& card, Qt::KeyboardModifiers held) {
    if (!app_ || card.empty()) return;
    // Copies: the click may replace the wall under this tile.
    const std::string id = card;
    QPointer<App> app(app_);
    app->wall().click_tile(id, held.testFlag(Qt::ControlModifier), held.testFlag(Qt::ShiftModifier),
                         held.testFlag(Qt::AltModifier));
  }

  QPointer<App> app_;
  WallGrid* grid_;
  std::size_t position_ = 0;
  std::string id_;
  std::string shown_key_;
  bool folder_ = false;
  QString title_text_;
  QFrame* back_;
  QFrame* face_;
  QLabel* icon_;
  QLabel* dot_;
  QLabel* kind_;
  QLabel* count_;
  QLabel* title_;
  QLabel* excerpt_;
  QLabel* edited_;
  QLabel* format_;
  QLabel* work_;
  ui::DotsTrigger* dots_;
};

WallGrid::WallGrid(QWidget* parent, App& app) : QAbstractScrollArea(parent), app_(&app) {
  setObjectName("wall-grid");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(40);
}

WallTile* WallGrid::tile_at(std::size_t position) const {
  const auto it = shown_.find(position);
  return it == shown_.end() ? nullptr : it->second;
}

void WallGrid::measure_tiles() {
  if (shown_.empty() && pool_.empty()) {
    auto* tile = new WallTile(this, viewport(), *app_);
    tile->forget();
    pool_.push_back(tile);
  }
  WallTile* any = shown_.empty() ? pool_.front() : shown_.begin()->second;
  tile_height_ = std::max(geo::kTileLeastHeight, any->lines_height_needed());
  for (auto& [position, tile] : shown_) tile->setFixedSize(geo::kTileWidth, tile_height_);
  for (WallTile* tile : pool_) tile->setFixedSize(geo::kTileWidth, tile_height_);
}

void WallGrid::render(const App& app, const Palette& pal) {
  pal_ = pal;
  measure_tiles();
  positions_ = app.wall().positions();
  columns_ = geo::wall_column_count(width());
  const std::uint64_t rows = geo::wall_row_count(positions_.size(), columns_);
  // The scroll moves below are placed once, after them: each placing fills every tile in view.
  rendering_ = true;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(
      0, std::max<int>(0, static_cast<int>(geo::kWallTopPadding + rows * row_height() + geo::kWallBottomPadding) -
                                 viewport()->height()));
  if (scroll_applied_ != app.wall().state().scroll.request) {
    scroll_applied_ = app.wall().state().scroll.request;
    verticalScrollBar()->setValue(static_cast<int>(app.wall().state().scroll.row * row_height()));
  }
  rendering_ = false;
  place_tiles();
}

void WallGrid::place_tiles() {
  const int top = verticalScrollBar()->value();
  const std::uint64_t first_row = static_cast<std::uint64_t>(top / row_height());
  const std::uint64_t last_row = static_cast<std::uint64_t>((top + viewport()->height()) / row_height());
  const std::size_t from = std::min<std::size_t>(positions_.size(), first_row * columns_);
  const std::size_t to = std::min<std::size_t>(positions_.size(), (last_row + 1) * columns_);

  // Tiles whose card left the rows in view go back to the pool before new ones are handed out.
  std::unordered_map<std::size_t, WallTile*> kept;
  for (std::size_t i = from; i < to; ++i) {
    const auto it = shown_.find(positions_[i]);
    if (it != shown_.end()) {
      kept.emplace(it->first, it->second);
      shown_.erase(it);
    }
  }
  for (auto& [position, tile] : shown_) {
    tile->forget();
    pool_.push_back(tile);
  }
  shown_ = std::move(kept);

  const std::vector<Card>& list = app_->session().state().list;
  const std::unordered_map<std::string, std::size_t> children = data::child_counts(list);
  const std::int64_t now_ms = QDateTime::currentMSecsSinceEpoch();
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t position = positions_[i];
    // A scroll between a reload and the next pass must not reach past the new list.
    if (position >= list.size()) break;
    WallTile*& tile = shown_[position];
    if (tile == nullptr) {
      if (pool_.empty()) {
        tile = new WallTile(this, viewport(), *app_);
        tile->setFixedSize(geo::kTileWidth, tile_height_);
      } else {
        tile = pool_.back();
        pool_.pop_back();
      }
    }
    const Card& card = list[position];
    const auto count = children.find(card.id);
    tile->fill(*app_, card, position, count == children.end() ? 0 : count->second, now_ms, pal_);
    const std::uint64_t row = i / columns_;
    const std::uint64_t column = i % columns_;
    tile->move(geo::kWallSidePadding + static_cast<int>(column) * (geo::kTileWidth + geo::kTileGap),
               geo::kWallTopPadding + static_cast<int>(row * row_height()) - top);
    tile->show();
  }
}

void WallGrid::focus_step(std::size_t from, int step, bool by_row) {
  const auto at = std::find(positions_.begin(), positions_.end(), from);
  if (at == positions_.end()) return;
  const auto index = static_cast<std::int64_t>(at - positions_.begin());
  const std::int64_t target = index + step * (by_row ? static_cast<std::int64_t>(columns_) : 1);
  if (target < 0 || target >= static_cast<std::int64_t>(positions_.size())) return;
  // Bring the target's row into view, which hands its tile out, then give it the keyboard.
  const int row_top = geo::kWallTopPadding + static_cast<int>(static_cast<std::uint64_t>(target) / columns_ * row_height());
  QScrollBar* bar = verticalScrollBar();
  if (row_top < bar->value() + geo::kWallTopPadding) {
    bar->setValue(row_top - geo::kWallTopPadding);
  } else if (row_top + tile_height_ > bar->value() + viewport()->height()) {
    bar->setValue(row_top + tile_height_ - viewport()->height());
  }
  if (WallTile* tile = tile_at(positions_[static_cast<std::size_t>(target)])) tile->setFocus(Qt::TabFocusReason);
}

void WallGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new width may change the column count: the wall works out the row that keeps the author's
  // place, and the next pass scrolls there.
  if (!app_) return;
  app_->wall().place(geo::wall_column_count(width()), verticalScrollBar()->value(), row_height());
  app_->notify();
}

void WallGrid::scrollContentsBy(int, int) {
  if (!rendering_) place_tiles();
}

CardWall::CardWall(QWidget* parent, App& app)
    : QWidget(parent), controls_(new QWidget(this)), count_(new QLabel(this)),
      merge_(ui::secondary_button(controls_, "wall-merge", {})), new_card_(ui::secondary_button(controls_, "wall-new-card", {})),
      new_folder_(ui::secondary_button(controls_, "wall-new-folder", {})), grid_(new WallGrid(this, app)),
      empty_(new QWidget(this)), empty_title_(new QLabel(empty_)), empty_hint_(new QLabel(empty_)),
      empty_new_(ui::secondary_button(empty_, "wall-empty-new", {})) {
  setObjectName("wall");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(grid_, 1);
  column->addWidget(empty_, 1);

  auto* row = new QHBoxLayout(controls_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  count_->setTextFormat(Qt::PlainText);
  count_->setObjectName("wall-header-count");
  ui::set_role(count_, "wall-header-count");
  QPointer<App> owner(&app);
  const auto new_node = [owner](bool folder) {
    if (owner) owner->cards().new_node_at(NodePlace{owner->wall().state().folder_id, std::nullopt}, folder);
  };
  for (QPushButton* b : {merge_, new_card_, new_folder_}) {
    b->setCursor(Qt::PointingHandCursor);
    ui::set_role(b, "wall-button");
    row->addWidget(b);
  }
  connect(merge_, &QPushButton::clicked, this, [owner] {
    if (owner && owner->wall().state().folder_id) owner->cards().do_merge(*owner->wall().state().folder_id);
  });
  connect(new_card_, &QPushButton::clicked, this, [new_node] { new_node(false); });
  connect(new_folder_, &QPushButton::clicked, this, [new_node] { new_node(true); });

  auto* empty_column = new QVBoxLayout(empty_);
  empty_column->setContentsMargins(0, 40, 0, 40);
  empty_column->setSpacing(9);
  empty_column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  for (QLabel* label : {empty_title_, empty_hint_}) {
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    empty_column->addWidget(label);
  }
  ui::set_role(empty_title_, "wall-empty-title");
  ui::set_role(empty_hint_, "wall-empty-hint");
  empty_column->addSpacing(4);
  empty_column->addWidget(empty_new_, 0, Qt::AlignHCenter);
  connect(empty_new_, &QPushButton::clicked, this, [new_node] { new_node(false); });
}

void CardWall::render(const App& app, const Palette& pal) {
  const std::size_t n = app.wall().positions().size();
  const bool in_folder = app.wall().state().folder_id.has_value();
  count_->setText(ui::qs(i18n::trf("count.items", {{"n", std::to_string(n)}})));
  merge_->setVisible(in_folder);
  merge_->setText(ui::trq("wall.merge_one"));
  new_card_->setText(ui::trq("wall.new_card_btn"));
  new_folder_->setText(ui::trq("wall.new_folder_btn"));
  // The buttons are named after the label the author sees.
  new_card_->setObjectName("wall-new-" + new_card_->text());
  new_folder_->setObjectName("wall-new-" + new_folder_->text());
  // Labels changed while the header was hidden (a language switch from the editor) do not reach
  // the header's layout by themselves, which would keep the buttons at their old widths.
  if (controls_->isVisible() && controls_->width() != controls_->sizeHint().width()) controls_->updateGeometry();

  grid_->setVisible(n > 0);
  empty_->setVisible(n == 0);
  if (n > 0) {
    grid_->render(app, pal);
  } else {
    empty_title_->setText(ui::trq("empty.no_content_title"));
    empty_hint_->setText(ui::trq(in_folder ? "wall.hint_folder_empty" : "wall.hint_root_empty"));
    empty_new_->setText(ui::trq("wall.new_first_card"));
  }
}

}  // namespace tessomar_desktop
