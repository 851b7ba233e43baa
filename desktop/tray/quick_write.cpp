/*
 * Shows the quick-note state that the tray keeps and sends the user's actions back to it. Typing,
 * Esc, Ctrl+Enter and closing the window each call app_.tray(); none of them hides or clears the
 * window's content directly. render() then reads the state and brings texts, enabled state,
 * visibility and focus into line with it. shown_ and raised_ remember the last generation and
 * raise count handled, so loading the start text and coming forward happen once per change,
 * however often render() runs.
 */
#include "desktop/tray/quick_write.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/components/window_activation.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/tray/tray.h"

namespace tessomar_desktop {

QuickWriteWindow::QuickWriteWindow(QWidget* parent, App& app)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      app_(app) {
  setObjectName("quicknote-window");
  setFixedSize(kQuickWriteWidth, kQuickWriteHeight);
  // The main window's keys are not this window's: Esc and Ctrl+Enter are handled here.
  setProperty(kOwnKeysProperty, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  column_ = new QWidget(this);
  column_->setObjectName("quicknote-root");
  column_->setAttribute(Qt::WA_StyledBackground);
  outer->addWidget(column_);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  heading_ = ui::plain_label(column_, "quicknote-heading");
  hint_ = ui::plain_label(column_, "quicknote-hint");
  header->addWidget(heading_, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(hint_, 0, Qt::AlignVCenter);
  column->addLayout(header);
  input_ = new TextInput(TextInput::Mode::multi_line, column_);
  input_->setObjectName("quicknote-input");
  // Key presses go to the editor inside the input, so the filter sits on that widget and sees Esc
  // and Ctrl+Enter before the editor can act on them.
  input_->editor_widget()->installEventFilter(this);
  // shown_ is read when the signal fires, so the text goes out with the generation on display at
  // that moment.
  connect(input_, &TextInput::changed, this, [this] { app_.tray().quick_note_typed(shown_, input_->text()); });
  column->addWidget(input_, 1);
  status_ = ui::plain_label(column_, "quicknote-status");
  status_->hide();
  column->addWidget(status_);
}

bool QuickWriteWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_->editor_widget() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the keypad carries KeypadModifier. Left in, Ctrl with that key would not equal
    // ControlModifier below. Other extra modifiers still count, so Ctrl+Shift+Enter reaches the
    // editor.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
      app_.tray().close_quick_note();
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::ControlModifier) {
      app_.tray().submit_quick_note(shown_, input_->text());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void QuickWriteWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    app_.tray().close_quick_note();
    return;
  }
  QWidget::keyPressEvent(event);
}

void QuickWriteWindow::closeEvent(QCloseEvent* event) {
  const QuickNoteState& quick = app_.tray().state().quick;
  // Only a close of the note the tray still holds open is reported; if the state has moved on to
  // another generation, closing this window must not end that note.
  if (quick.open && quick.generation == shown_) app_.tray().close_quick_note();
  event->accept();
}

void QuickWriteWindow::render(const App& app) {
  const QuickNoteState& quick = app.tray().state().quick;
  if (!quick.open) {
    if (isVisible()) hide();
    return;
  }
  setWindowTitle(ui::trq("quicknote.title"));
  heading_->setText(ui::trq("tray.quicknote"));
  hint_->setText(ui::trq("quicknote.hint"));
  input_->set_placeholder(ui::trq("quicknote.placeholder"));
  ui::set_role(heading_, "editor-quick-heading");
  ui::set_role(hint_, "editor-quick-hint");
  // A note handed to filing is the filing's: nothing typed after it could be lost with the window.
  input_->setEnabled(!quick.closing && !quick.saving);
  status_->setVisible(quick.status.has_value());
  if (quick.status) {
    status_->setText(ui::qs(*quick.status));
    ui::set_role(status_, quick.status_error ? "editor-quick-status-error" : "editor-quick-status");
  }
  // The start text is loaded only for a new generation; on every render it would overwrite what
  // was typed. shown_ is set first, so a change signal raised by set_text would already carry the
  // new number.
  if (shown_ != quick.generation) {
    shown_ = quick.generation;
    input_->set_text(quick.start_text);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // Half of 520 × 360 is taken from the centre: a centre at (960, 540) puts the corner at
      // (700, 360).
      move(screen->availableGeometry().center() - QPoint(kQuickWriteWidth / 2, kQuickWriteHeight / 2));
    }
  }
  if (!isVisible()) show();
  // Counted apart from the generation, so a new raise alone brings the window forward and leaves
  // its text as it is. It comes after show() because a hidden window cannot take the focus.
  if (raised_ != quick.raise_count) {
    raised_ = quick.raise_count;
    ui::activate_window(*this, quick.activation_token);
    input_->editor_widget()->setFocus(Qt::ActiveWindowFocusReason);
    // What was typed since the hotkey, before this window could take it, is the note's.
    app_.keys().hand_held_keys_to(input_->editor_widget());
  }
}

}  // namespace tessomar_desktop
