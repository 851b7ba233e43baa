#pragma once
// The confirmation of clearing every chat, over the whole window on any screen: the dimmed
// backdrop and the cancel button close it; the go button clears once the count has arrived and
// does nothing while it is being counted.

#include "desktop/components/lifecycle_dialog.h"
#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
}

class ChatClearDialog : public LifecycleDialog {
 public:
  ChatClearDialog(QWidget* root, App& app);
  void render(const App& app);

 private:
  QLabel* text_;
  ui::ClickLabel* cancel_;
  ui::ClickLabel* go_;
};

}  // namespace tessomar_desktop
