#pragma once
// The painted layers of the writing column: rule lines behind the editor's text and, in focus
// mode, the masks in front of it that dim all but the caret's line. Both only paint; they take no
// clicks and hold nothing but what the last pass gave them.

#include <QWidget>

#include <optional>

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
  // Where the editor's lines lie now: its first line's top in this layer and its line height;
  // none before the first layout.
  struct Placement {
    double top = 0;
    double line_height = 0;
    bool operator==(const Placement&) const = default;
  };
  std::optional<Placement> placement() const;

  TextInput* editor_;
  Rgba colour_;
  QFont font_;
  std::optional<Placement> placed_;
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
