#pragma once
// The painted layers of the writing column: rule lines behind the editor's text and, in focus
// mode, the masks in front of it that dim all but the caret's line. Both only paint; they take no
// clicks and hold nothing but what the last pass gave them.

#include <QWidget>

#include "desktop/look/theme.h"

namespace tessomar_desktop {

class TextInput;

class RuleLines : public QWidget {
 public:
  RuleLines(QWidget* parent, TextInput* editor);
  void set_look(const Rgba& colour, const QFont& font);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextInput* editor_;
  Rgba colour_;
  QFont font_;
};

class FocusMasks : public QWidget {
 public:
  FocusMasks(QWidget* parent, TextInput* editor);
  void set_colour(const Rgba& colour) { colour_ = colour; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextInput* editor_;
  Rgba colour_;
};

}  // namespace tessomar_desktop
