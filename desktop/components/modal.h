#pragma once
// The pieces window-level dialogs are built from: the modal shell with its scrim, the title, the
// error rows with their copy button, the labelled field, the dialog button and the danger button.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/scrim.h"

namespace tessomar_desktop {
class TextInput;
}

namespace tessomar_desktop::ui {

// The height the contents of a dialog's scrolling body take at `width`, measured the way their
// column lays them out (a scroll area's own size hint is no measure: it caches its widget's hint
// from before the dialog's first drawing set the texts and showed the fields).
int contents_height(QWidget* contents, int width);
// A dialog's body scrolls up and down only: it wraps to the box's width, and an arrow key or a
// wheel turned sideways never moves it so that its labels lose their first characters. It is no
// stop of Tab either: Tab goes from control to control, never onto the message the body holds
// (a click in it still lets the keys scroll it).
void scroll_up_and_down_only(QScrollArea* area);

// ModalFrame: the scrim "modal-scrim" covers its parent (the root) and swallows every pointer event, a
// click on it included (the dialog closes only through its own controls); the box "modal-box" in
// the middle is at most 520 px wide and 85 % of the window high, padded 28 px, with the optional
// header, the body "modal-body" (scrolling when taller than its room) and the footer.
class ModalFrame : public Scrim {
  Q_OBJECT
 public:
  ModalFrame(QWidget* root, QWidget* header, QWidget* body, QWidget* footer);
  void render();
  QWidget* box() const { return box_; }
  // Gives the body's scroll area the height the body's contents take at the box's widest, at most
  // what the box leaves it in the window as it is now.
  void fit_body();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place_box();
  // The box's height at width `w` with its body shown whole.
  int wanted_height(int w) const;
  QWidget* box_;
  QScrollArea* body_;
};

// ModalView: the base of a window-level dialog drawn in a ModalFrame that covers it. A subclass
// makes its header (or none), body and footer, hands them to `frame_parts` at the end of its
// constructor, which leaves the dialog hidden (the window shows it while its state is present), and
// ends each render with `render_frame`.
class ModalView : public QWidget {
  Q_OBJECT
 public:
  explicit ModalView(QWidget* parent);

 protected:
  void frame_parts(QWidget* header, QWidget* body, QWidget* footer);
  // The frame covers the dialog again. With `fit_body`, the body is first given the height of its
  // contents, so the box is as tall as its texts and the body scrolls only when the window is too
  // low for it.
  void render_frame(bool fit_body = false);
  ModalFrame* frame() const { return frame_; }
  void resizeEvent(QResizeEvent* event) override;

 private:
  ModalFrame* frame_ = nullptr;
};

// modal_header: a dialog's header holding `title` alone, without margins.
QWidget* modal_header(QWidget* parent, QWidget* title);

// modal_title: a title line, 17 px, weight 700.
QLabel* modal_title(QWidget* parent, const QString& title);

// ModalErrorRow: the message "modal-error" as a rich line in `danger` (scrolling past 120 px) and the
// copy button "modal-error-copy", which hands the message as given to `copy` (the window's
// `App::copy_error_text`).
class ModalErrorRow : public QWidget {
  Q_OBJECT
 public:
  using Copy = std::function<void(const std::string& message)>;
  ModalErrorRow(QWidget* parent, Copy copy);
  void render(const Palette& pal, const std::string& message);

 private:
  QLabel* text_;
  QScrollArea* scroll_;
  ClickLabel* copy_;
  std::string message_;
};

// CloudErrorRow: the error row and, when asked, the rebuild button "sync-rebuild-modal" below it.
class CloudErrorRow : public QWidget {
  Q_OBJECT
 public:
  CloudErrorRow(QWidget* parent, ModalErrorRow::Copy copy, std::function<void()> rebuild);
  void render(const Palette& pal, const std::string& message, bool show_rebuild);

 private:
  ModalErrorRow* row_;
  QPushButton* rebuild_;
};

// dialog_field: gives a single-line input a dialog field's height (32 px) and keeps its text off
// its edges; at the line edit's own height the text sits against the border.
void dialog_field(TextInput* input);

// guide_field: a muted 12 px label over a text input the caller owns.
QWidget* guide_field(QWidget* parent, const QString& label, TextInput* input);

// guide_btn: a focusable dialog button (a Tab stop, accessible by its label) with no handler: the
// caller wires it with `on_click_or_key`. Primary buttons are filled, plain ones outlined; focus turns the
// border to the accent colour. Tab order follows creation order.
ClickLabel* guide_btn(QWidget* parent, const char* id, const QString& label, bool primary);
void style_guide_btn(ClickLabel* button, bool primary);

// danger_button: a red button labelled with the text of `key`; a plain click runs the handler; it is no
// Tab stop and takes no keys.
ClickLabel* danger_button(QWidget* parent, const char* id, const char* key, std::function<void()> handler);

}  // namespace tessomar_desktop::ui
