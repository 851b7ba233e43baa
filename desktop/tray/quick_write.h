#pragma once
// The quick-write window: a small window of its own, 520 × 360, in which the author jots a note
// and files it with Ctrl+Enter into the field-notes book; Esc closes it without filing. It shows
// while the tray's state says the quick-write window is open and mirrors its status line; the note
// itself is the text input's.

#include <QWidget>

#include <cstdint>

#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;
class TextInput;

inline constexpr int kQuickWriteWidth = 520;
inline constexpr int kQuickWriteHeight = 360;

class QuickWriteWindow : public QWidget {
  Q_OBJECT
 public:
  QuickWriteWindow(QWidget* parent, App& app);

  void render(const App& app);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Esc where the input does not have the keyboard (it is disabled once the note was filed).
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  App& app_;
  QWidget* column_;
  QLabel* heading_;
  QLabel* hint_;
  TextInput* input_;
  QLabel* status_;
  // The window number shown, and the last call to come forward that was followed.
  std::uint64_t shown_ = 0;
  std::uint64_t raised_ = 0;
};

}  // namespace tessomar_desktop
