/*
 * Lays a dialog out as a box centred on a scrim, and sizes that box from its own measurements, not
 * from Qt's size hints alone. ModalView holds the frame: frame_parts must run before render_frame,
 * which sizes the frame, optionally fits the body and then has the box placed.
 * ModalFrame::place_box takes the height from wanted_height, which measures the scrolling body
 * with contents_height and the other parts with item_height. A resize or a layout request from the
 * body leads to place_box again. The remaining functions and rows make what such dialogs hold.
 */
#include "desktop/components/modal.h"

#include <QHBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/components/glyph.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/richline.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/components/text_input.h"

namespace tessomar_desktop::ui {

// `body` and `footer` must be given, while `header` may be null. The layout and the scroll area
// take them over as children, so they are destroyed with the frame. Only the body has a stretch
// factor, so spare height goes to it.
ModalFrame::ModalFrame(QWidget* root, QWidget* header, QWidget* body, QWidget* footer)
    : Scrim(root, "modal-scrim", scrim_colour(), {}), box_(new QWidget(this)), body_(new QScrollArea(box_)) {
  box_->setObjectName("modal-box");
  box_->setAttribute(Qt::WA_StyledBackground);
  mark_modal(this);
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(14);
  if (header != nullptr) column->addWidget(header, 0);
  body_->setObjectName("modal-body");
  body_->setFrameShape(QFrame::NoFrame);
  body_->setWidgetResizable(true);
  scroll_up_and_down_only(body_);
  body_->setWidget(body);
  column->addWidget(body_, 1);
  column->addWidget(footer, 0);
  // The box follows its body between drawings too: the parts a drawing shows settle their size
  // only once the events that drawing posts are handled.
  body->installEventFilter(this);
  if (root != nullptr) setGeometry(root->rect());
}

bool ModalFrame::eventFilter(QObject* watched, QEvent* event) {
  // A hidden frame skips the work here, since render places the box.
  if (watched == body_->widget() && event->type() == QEvent::LayoutRequest && isVisible()) place_box();
  return Scrim::eventFilter(watched, event);
}

void ModalFrame::render() {
  if (parentWidget() != nullptr && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
  // Needed even when the geometry stays the same: a drawing can change the contents without
  // causing a resize event.
  place_box();
}

void ModalFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_box();
}

namespace {

// The box's widest less its padding, and less a scroll bar's room so a text measured to fit never
// wraps once more.
constexpr int kBodyWidth = 520 - 2 * 28 - 24;

// The height a column item takes at `width`: what it needs there, and at least its minimum (which
// for a line of fixed height can exceed what it says it needs at a width).
int item_height(QLayoutItem* item, int width) {
  // Wrapped text grows taller as it gets narrower, so such an item is asked for its height at this
  // very width; the size hint serves items whose height does not depend on it.
  const int wanted = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
  return std::max(wanted, item->minimumSize().height());
}

}  // namespace

void scroll_up_and_down_only(QScrollArea* area) {
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setFocusPolicy(Qt::ClickFocus);
  QScrollBar* sideways = area->horizontalScrollBar();
  // Hiding the bar does not stop its value from changing, so a move away from 0 is undone at once.
  // setValue(0) sends valueChanged again, and the test ends the loop there.
  QObject::connect(sideways, &QScrollBar::valueChanged, sideways, [sideways](int value) {
    if (value != 0) sideways->setValue(0);
  });
}

int contents_height(QWidget* contents, int width) {
  // Fonts from a style sheet apply only once the widget is polished; measuring earlier could use
  // the wrong metrics.
  contents->ensurePolished();
  QLayout* layout = contents->layout();
  if (layout == nullptr) {
    return contents->hasHeightForWidth() ? contents->heightForWidth(width) : contents->sizeHint().height();
  }
  int height = layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
  // The layout's own answer can fall short of the items' minimum heights, so a vertical column is
  // also added up item by item and the larger result wins. Without margins, at spacing 8, items of
  // 20 and 32 px give 20 + 32 + 8 = 60, which replaces a layout answer of 52.
  if (auto* column = qobject_cast<QBoxLayout*>(layout); column != nullptr && column->direction() == QBoxLayout::TopToBottom) {
    const QMargins margins = column->contentsMargins();
    int laid_out = margins.top() + margins.bottom();
    int shown = 0;
    for (int i = 0; i < column->count(); ++i) {
      QLayoutItem* item = column->itemAt(i);
      // Hidden widgets and plain spacers count as empty: they add neither height nor a gap.
      if (item->isEmpty()) continue;
      laid_out += item_height(item, width - margins.left() - margins.right());
      ++shown;
    }
    if (shown > 1) laid_out += (shown - 1) * column->spacing();
    height = std::max(height, laid_out);
  }
  return height;
}

// The 85 % limit is applied last, so it wins even over the box's minimum. In a 1000 × 800 window
// with a wanted height of 400, w is 520, max_h is 680 and h is 400, which puts the box at (240,
// 200).
void ModalFrame::place_box() {
  const int w = std::min(520, width());
  const int max_h = height() * 85 / 100;
  const int h = std::min(max_h, std::max(box_->minimumSizeHint().height(), wanted_height(w)));
  box_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

int ModalFrame::wanted_height(int w) const {
  // The cast relies on the constructor having given the box a QVBoxLayout.
  auto* column = static_cast<QBoxLayout*>(box_->layout());
  const QMargins margins = column->contentsMargins();
  const int inner = w - margins.left() - margins.right();
  int total = margins.top() + margins.bottom();
  int shown = 0;
  for (int i = 0; i < column->count(); ++i) {
    QLayoutItem* item = column->itemAt(i);
    if (item->isEmpty()) continue;
    // The body counts with its contents' full height, not the scroll area's, so a minimum set by
    // fit_body does not feed back into this sum. At w = 520 the inner width is 464 and the body is
    // measured at 440, which equals kBodyWidth; at w = 400 it is measured at 320.
    total += item->widget() == body_ ? contents_height(body_->widget(), std::min(kBodyWidth, inner - 24)) + 2 * body_->frameWidth()
                                     : item_height(item, inner);
    ++shown;
  }
  if (shown > 1) total += (shown - 1) * column->spacing();
  return total;
}

void ModalFrame::fit_body() {
  const int contents = contents_height(body_->widget(), kBodyWidth);
  // All of the contents, but no more than the box leaves the body in this window: on a low window
  // the rest scrolls instead of running under the footer.
  const int others = wanted_height(std::min(520, width())) - contents - 2 * body_->frameWidth();
  // With 500 px of contents, a window 600 px high and 150 px for the other parts, the limit is 510
  // - 150 = 360, so the body gets 360 and scrolls. The lower bound of 0 covers windows where the
  // other parts alone exceed the limit.
  body_->setMinimumHeight(std::max(0, std::min(contents, height() * 85 / 100 - others)));
}

ModalView::ModalView(QWidget* parent) : QWidget(parent) {}

void ModalView::frame_parts(QWidget* header, QWidget* body, QWidget* footer) {
  frame_ = new ModalFrame(this, header, body, footer);
  hide();
}

void ModalView::render_frame(bool fit_body) {
  // The size must be set first, because fit_body and place_box both compute from the frame's
  // current width and height.
  frame_->setGeometry(rect());
  if (fit_body) frame_->fit_body();
  frame_->render();
}

void ModalView::resizeEvent(QResizeEvent* event) {
  // A resize can arrive before frame_parts has made the frame.
  if (frame_ != nullptr) frame_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

QWidget* modal_header(QWidget* parent, QWidget* title) {
  auto* header = new QWidget(parent);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(title);
  return header;
}

QLabel* modal_title(QWidget* parent, const QString& title) {
  auto* label = new QLabel(title, parent);
  // Plain text keeps characters such as < in a title from being read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  set_role(label, "kit-modal-title");
  return label;
}

ModalErrorRow::ModalErrorRow(QWidget* parent, Copy copy)
    : QWidget(parent), text_(new QLabel), scroll_(new QScrollArea(this)), copy_(new ClickLabel(this, "modal-error-copy")) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  text_->setObjectName("modal-error");
  text_->setWordWrap(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setMaximumHeight(120);
  scroll_up_and_down_only(scroll_);
  scroll_->setWidget(text_);
  row->addWidget(scroll_, 1, Qt::AlignTop);
  copy_->setAlignment(Qt::AlignCenter);
  copy_->setFixedSize(28, 28);
  copy_->setCursor(Qt::PointingHandCursor);
  text_tooltip(copy_, "toast.copy_error");
  // Reads message_ at the time of the click, so the latest rendered message is handed over as
  // given and not as the label formats it. `copy` must hold a function, as calling an empty one
  // throws.
  copy_->on_click([this, copy = std::move(copy)] { copy(message_); });
  row->addWidget(copy_, 0, Qt::AlignTop);
}

void ModalErrorRow::render(const Palette& pal, const std::string& message) {
  message_ = message;
  set_rich_line(text_, message);
  // The message shows whole up to the scrolling bound, measured in its own font at the width a
  // dialog's body leaves it beside the copy button.
  constexpr int kTextWidth = 520 - 2 * 28 - 24 - 8 - 28;
  text_->ensurePolished();
  // kTextWidth comes to 404. A message 60 px high at that width gets 60, while one of 200 px gets
  // 120 and scrolls.
  scroll_->setMinimumHeight(std::min(scroll_->maximumHeight(), text_->heightForWidth(kTextWidth)));
  show_copy_glyph(copy_, qcolor(pal.danger), 16);
}

CloudErrorRow::CloudErrorRow(QWidget* parent, ModalErrorRow::Copy copy, std::function<void()> rebuild)
    : QWidget(parent), row_(new ModalErrorRow(this, std::move(copy))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(row_);
  auto* button = new QPushButton(this);
  button->setObjectName("sync-rebuild-modal");
  button->setProperty("variant", "primary");
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(button, &QPushButton::clicked, this, [rebuild = std::move(rebuild)] { rebuild(); });
  column->addWidget(button, 0, Qt::AlignLeft);
  rebuild_ = button;
}

void CloudErrorRow::render(const Palette& pal, const std::string& message, bool show_rebuild) {
  row_->render(pal, message);
  // Labelled on each draw: the row outlives a change of the window's language.
  rebuild_->setText(trq("sync.rebuild_btn"));
  // While hidden, the button takes no room in the column, and neither does the gap above it.
  rebuild_->setVisible(show_rebuild);
}

void dialog_field(TextInput* input) {
  input->setMinimumHeight(32);
  set_role(input->editor_widget(), "kit-field-line");
}

QWidget* guide_field(QWidget* parent, const QString& label, TextInput* input) {
  auto* field = new QWidget(parent);
  auto* column = new QVBoxLayout(field);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* caption = new QLabel(label, field);
  caption->setTextFormat(Qt::PlainText);
  set_role(caption, "kit-field-caption");
  column->addWidget(caption);
  // Adding the input makes it a child of `field`, so it is destroyed with the field unless it is
  // moved elsewhere first.
  column->addWidget(input);
  // An input hidden explicitly before stays hidden when it changes parent, so it is shown here.
  input->show();
  return field;
}

void style_guide_btn(ClickLabel* button, bool primary) {
  set_role(button, primary ? "kit-guide-btn-primary" : "kit-guide-btn");
}

ClickLabel* guide_btn(QWidget* parent, const char* id, const QString& label, bool primary) {
  auto* button = new ClickLabel(parent, id);
  button->setText(label);
  button->setAlignment(Qt::AlignCenter);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::StrongFocus);
  // The accessible name is set once, so a caller that changes the button's text later must set
  // this too.
  button->setAccessibleName(label);
  style_guide_btn(button, primary);
  return button;
}

ClickLabel* danger_button(QWidget* parent, const char* id, const char* key,
                          std::function<void()> handler) {
  auto* button = new ClickLabel(parent, id);
  // The text is looked up once, here; it does not follow a later change of language by itself.
  button->setText(trq(key));
  button->setAlignment(Qt::AlignCenter);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);
  set_role(button, "kit-danger-btn");
  button->on_click(std::move(handler));
  return button;
}

}  // namespace tessomar_desktop::ui
