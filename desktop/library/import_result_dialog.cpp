/*
 * Shows the import records that carry a reason, each as a painted row. The constructor lays out
 * header, list and footer inside an overlay frame; render then copies the noted records from the
 * library's state into the model, sets the texts and sizes the list. The delegate reads a row's
 * name through the model's data and its status and reason straight from the stored record. Closing
 * goes through the library, which takes the overlay down.
 */
#include "desktop/library/import_result_dialog.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/overlay_frame.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/import_counts.h"
#include "desktop/library/library.h"

namespace tessomar_desktop {

namespace {

// The delegate's size hint, the list height and the scroll position are all worked out from this
// one value, so they stay in step when it changes.
constexpr int kRowHeight = 52;
constexpr int kBoxMaxHeight = 460;
constexpr int kHeaderHeight = 44;
constexpr int kFooterHeight = 54;

}  // namespace

// The noted records of `App::lifecycle.import_items`, collected afresh on every pass.
class ImportRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void reset_rows(std::vector<ImportItem> rows) {
    // Render hands over the records on every pass. Equal rows stop here, which spares the view a
    // reset and a new layout of its items.
    if (rows == rows_) return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  const ImportItem& row(int i) const { return rows_.at(static_cast<std::size_t>(i)); }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return ui::qs(library::import_row_name(row(index.row()).src));
  }

 private:
  std::vector<ImportItem> rows_;
};

// One row: the tag chip and the elided name on the first line, the reason below in faint text.
class ImportRowDelegate : public QStyledItemDelegate {
 public:
  ImportRowDelegate(QObject* parent, const ImportRowsModel* model) : QStyledItemDelegate(parent), model_(model) {}
  void set_palette(const Palette& pal) { pal_ = pal; }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The same height for every row is what setUniformItemSizes on the list relies on; a height
    // that followed the reason's length would break it.
    return {option.rect.width(), kRowHeight};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const ImportItem& item = model_->row(index.row());
    const bool skipped = item.status == tessomar_project::model::ImportStatus::skipped;
    const QRect r = option.rect.adjusted(14, 0, -14, 0);
    // The view paints its rows with one painter, so pen, brush and fonts are put back at the end
    // and do not leak into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QFont chip_font = option.font;
    chip_font.setPixelSize(11);
    const QString tag = ui::trq(skipped ? "tag.skipped" : "tag.converted");
    const QFontMetrics chip_metrics(chip_font);
    // The chip follows its translated text with 6 pixels of room on each side: a tag 40 pixels
    // wide gives a chip of 52.
    const QRect chip(r.left(), r.top() + 8, chip_metrics.horizontalAdvance(tag) + 12, chip_metrics.height() + 2);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::qcolor(pal_.bg_muted));
    p->drawRoundedRect(chip, 5, 5);
    p->setFont(chip_font);
    p->setPen(ui::qcolor(skipped ? pal_.warn : pal_.accent_ink));
    p->drawText(chip, Qt::AlignCenter, tag);
    QFont name_font = option.font;
    name_font.setPixelSize(13);
    p->setFont(name_font);
    p->setPen(ui::qcolor(pal_.ink));
    // The name gets what the chip leaves. In a row 400 pixels wide starting at 0, a 52 pixel chip
    // covers 14 to 65, so the name starts at 73 and is cut to 312 pixels.
    const QRect name_rect(chip.right() + 8, chip.top() - 2, r.right() - chip.right() - 8, chip.height() + 4);
    const QString name = QFontMetrics(name_font).elidedText(index.data().toString(), Qt::ElideRight, name_rect.width());
    p->drawText(name_rect, Qt::AlignVCenter | Qt::AlignLeft, name);
    QFont reason_font = option.font;
    reason_font.setPixelSize(12);
    p->setFont(reason_font);
    p->setPen(ui::qcolor(pal_.ink_faint));
    const QRect reason_rect(r.left(), chip.bottom() + 3, r.width(), r.bottom() - chip.bottom() - 3);
    p->drawText(reason_rect, Qt::AlignTop | Qt::AlignLeft, ui::qs(item.reason.value_or(std::string())));
    p->setPen(ui::qcolor(pal_.line));
    // Drawn from the full row rectangle and not the inset one, so the dividing line runs from edge
    // to edge.
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
  }

 private:
  const ImportRowsModel* model_;
  Palette pal_;
};

ImportResultDialog::ImportResultDialog(QWidget* parent, App& app) : QWidget(parent) {
  setObjectName("import-result");
  QPointer<App> owner(&app);
  // Shared by the overlay frame and the footer button. Both may hold it longer than the app lives,
  // hence the guarded pointer.
  auto close = [owner] {
    if (owner) owner->library().close_import_result();
  };
  frame_ = new OverlayFrame(this, "import-result-scrim", "import-result-box", 110, 420, close);
  auto* header = new QWidget(frame_);
  header->setObjectName("import-result-header");
  header->setAttribute(Qt::WA_StyledBackground);
  header->setFixedHeight(kHeaderHeight);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(16, 13, 16, 13);
  title_ = new QLabel(header);
  title_->setObjectName("import-result-title");
  // Keeps Qt from reading anything in the title as markup.
  title_->setTextFormat(Qt::PlainText);
  ui::set_role(title_, "dialogs-import-title");
  header_row->addWidget(title_);
  frame_->column()->addWidget(header);

  model_ = new ImportRowsModel(this);
  delegate_ = new ImportRowDelegate(this, model_);
  list_ = new QListView(frame_);
  list_->setObjectName("import-result-list");
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Makes the scroll bar count in pixels, which render needs when it turns a row number into a
  // position by multiplying with the row height.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  frame_->column()->addWidget(list_);

  auto* footer = new QWidget(frame_);
  footer->setObjectName("import-result-footer");
  footer->setAttribute(Qt::WA_StyledBackground);
  footer->setFixedHeight(kFooterHeight);
  auto* footer_row = new QHBoxLayout(footer);
  footer_row->setContentsMargins(16, 12, 16, 12);
  footer_row->addStretch(1);
  close_ = new ui::ClickLabel(footer, "import-result-close");
  close_->setCursor(Qt::PointingHandCursor);
  ui::set_role(close_, "dialogs-import-close");
  close_->on_click(close);
  footer_row->addWidget(close_);
  frame_->column()->addWidget(footer);
  // Render shows only the frame inside, so this widget itself stays hidden until it is shown from
  // outside.
  hide();
}

void ImportResultDialog::resizeEvent(QResizeEvent* event) {
  // No layout holds the frame, so it has to be fitted to the dialog by hand, here and at the end
  // of render.
  frame_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void ImportResultDialog::render(const App& app, const Palette& pal) {
  const library::NotedItems noted = library::noted_items(app.library().state().lifecycle.import_items);
  std::vector<ImportItem> rows;
  rows.reserve(noted.rows.size());
  // The noted rows point into the library's list, which the next import clears, so the model is
  // given copies.
  for (const ImportItem* item : noted.rows) rows.push_back(*item);
  model_->reset_rows(std::move(rows));
  delegate_->set_palette(pal);
  title_->setText(ui::qs(i18n::trf(library::import_result_title_key(noted), {{"count", std::to_string(noted.count)},
                                                                              {"attn", std::to_string(noted.attn)},
                                                                              {"note", std::to_string(noted.note)}})));
  // The list may take 460 - 44 - 54 = 362 pixels. Three rows need 156 and fit; seven need 364, so
  // the list stays at 362 and scrolls.
  const int list_height = std::min(static_cast<int>(noted.count) * kRowHeight, kBoxMaxHeight - kHeaderHeight - kFooterHeight);
  // With no noted records the height would be 0; the list keeps room for one row instead.
  list_->setFixedHeight(std::max(list_height, kRowHeight));
  close_->setText(ui::trq("common.got_it"));
  // Each request is applied once. Later passes carry the same number and leave the list where the
  // user has scrolled it.
  if (scroll_applied_ != app.library().state().lifecycle.import_result_scroll.request) {
    scroll_applied_ = app.library().state().lifecycle.import_result_scroll.request;
    list_->verticalScrollBar()->setValue(static_cast<int>(app.library().state().lifecycle.import_result_scroll.row) * kRowHeight);
  }
  frame_->render();
  frame_->setGeometry(rect());
  frame_->show();
}

}  // namespace tessomar_desktop
