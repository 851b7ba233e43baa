/*
 * Keeps a box of fixed width at a fixed distance from the top of its parent, above a scrim, and
 * fits its height to what the overlay puts in column(). The overlay calls render after each
 * drawing. Showing the frame marks the focus as pending, and the first render that finds the
 * chosen widget visible hands it over. One event filter serves both the box's layout requests and
 * the keys of the sources passed to take_keys_of.
 */
#include "desktop/components/overlay_frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"

namespace tessomar_desktop {

namespace {

// The room an overlay's box leaves below it in a window too low for the whole box.
constexpr int kBottomRoom = 16;

}  // namespace

// The order of the members matters: the scrim is created before the box, so the box is stacked
// above it, and the column needs the box to exist.
OverlayFrame::OverlayFrame(QWidget* parent, const char* scrim_id, const char* box_id, int top, int width,
                           std::function<void()> close)
    : QWidget(parent), scrim_(new ui::Scrim(this, scrim_id, ui::scrim_colour(), std::move(close))),
      box_(new QWidget(this)), column_(new QVBoxLayout(box_)), top_(top) {
  box_->setObjectName(box_id);
  ui::set_role(box_, "overlay-box");
  box_->setAttribute(Qt::WA_StyledBackground);
  box_->setFixedWidth(width);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  ui::large_shadow(box_);
  ui::mark_modal(this);
  // The box follows its contents between drawings too: the rows a drawing shows settle their size
  // only once the events that drawing posts are handled, after it sized the box.
  box_->installEventFilter(this);
  hide();
}

void OverlayFrame::render() {
  box_->adjustSize();
  // The focus stays pending while the widget is not yet visible, so a later render tries again.
  // Once given, it is not taken back by further drawings.
  if (input_focus_pending_ && focus_on_open_ != nullptr && focus_on_open_->isVisible()) {
    input_focus_pending_ = false;
    focus_on_open_->setFocus(Qt::OtherFocusReason);
  }
}

void OverlayFrame::showEvent(QShowEvent* event) {
  input_focus_pending_ = focus_on_open_ != nullptr;
  QWidget::showEvent(event);
}

// There is one handler for all sources: a second call replaces it, and the earlier sources stay
// watched.
void OverlayFrame::take_keys_of(QObject* source, std::function<bool(int, Qt::KeyboardModifiers)> keys) {
  keys_ = std::move(keys);
  source->installEventFilter(this);
}

bool OverlayFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_) {
    // Only the height can change here, as the width is fixed, so the box stays centred without a
    // move.
    if (event->type() == QEvent::LayoutRequest) box_->adjustSize();
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::KeyPress && keys_) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // When the source is the whole application, Qt can offer one key press several times as it
    // passes from receiver to parent, so `keys` may see a press again after declining it.
    if (keys_(key->key(), key->modifiers())) return true;
  }
  return QWidget::eventFilter(watched, event);
}

std::vector<ui::ClickLabel*> OverlayFrame::add_search_header(QLabel* title, QLabel* hint, QWidget* input, const char* prefix,
                                                             std::uint8_t choices, std::function<void(std::uint8_t)> pick) {
  auto* header = new QWidget(this);
  auto* header_column = new QVBoxLayout(header);
  header_column->setContentsMargins(16, 14, 16, 14);
  header_column->setSpacing(4);
  auto* title_row = new QHBoxLayout();
  for (QLabel* label : {title, hint}) label->setTextFormat(Qt::PlainText);
  title_row->addWidget(title);
  title_row->addStretch(1);
  title_row->addWidget(hint);
  header_column->addLayout(title_row);
  if (auto* field = qobject_cast<TextInput*>(input)) {
    ui::dialog_field(field);
  } else {
    input->setMinimumHeight(32);
  }
  header_column->addWidget(input);
  focus_on_open_ = input;
  std::vector<ui::ClickLabel*> out;
  column_->addWidget(header);
  // Without choices the header is already complete, and the caller gets an empty list.
  if (choices == 0) return out;
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  row->setContentsMargins(0, 8, 0, 0);
  for (std::uint8_t i = 0; i < choices; ++i) {
    const std::string id = std::string(prefix) + "-" + std::to_string(i);
    auto* pill = new ui::ClickLabel(header, id.c_str());
    pill->setCursor(Qt::PointingHandCursor);
    // Each pill keeps its own copy of `pick` and its index. The pills have no text yet; the caller
    // sets it through the returned pointers.
    pill->on_click([pick, i] { pick(i); });
    row->addWidget(pill);
    out.push_back(pill);
  }
  row->addStretch(1);
  header_column->addLayout(row);
  return out;
}

void OverlayFrame::render_search_title(QLabel* title, QLabel* hint, std::string_view title_key) {
  // Looked up on each call, so the texts follow the interface language.
  title->setText(ui::trq(title_key));
  ui::set_role(title, "overlay-search-title");
  hint->setText(ui::trq("pal.esc_hint"));
  ui::set_role(hint, "overlay-search-hint");
}

void OverlayFrame::resizeEvent(QResizeEvent* event) {
  scrim_->setGeometry(rect());
  // The box ends above the window's bottom edge in a low window; its list scrolls inside it.
  box_->setMaximumHeight(std::max(0, height() - top_ - kBottomRoom));
  // The height limit must be set before this, because adjustSize keeps to it. With top_ = 80 in a
  // window 600 px high the limit is 600 - 80 - 16 = 504; in one 90 px high it is 0.
  box_->adjustSize();
  box_->move((width() - box_->width()) / 2, top_);
  QWidget::resizeEvent(event);
}

}  // namespace tessomar_desktop
