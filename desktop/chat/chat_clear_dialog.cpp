/*
 * Asks for confirmation before the stored chats are cleared, and shows whether their number has
 * been counted yet. The constructor builds the parts and ties them to the chat feature; `render`
 * sets the texts and roles from the chat state, and the buttons only call back into that feature.
 */
#include "desktop/chat/chat_clear_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/components/click_label.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

ChatClearDialog::ChatClearDialog(QWidget* root, App& app)
    : LifecycleDialog(root, "chat-clear-scrim", "chat-clear-box", "chat-clear-content", 400,
                      [owner = QPointer<App>(&app)] {
                        // Dismissing the dialog through its frame takes the same road as the
                        // cancel button, so both leave the chat state alike.
                        if (owner) owner->chat().cancel_clear();
                      }),
      text_(ui::wrapped_label(this, "chat-clear-body")), cancel_(new ui::ClickLabel(this, "chat-clear-cancel")),
      go_(new ui::ClickLabel(this, "chat-clear-go")) {
  body()->addWidget(text_);
  footer()->addWidget(cancel_);
  footer()->addWidget(go_);
  QPointer<App> owner(&app);
  cancel_->on_click([owner] {
    if (owner) owner->chat().cancel_clear();
  });
  go_->on_click([owner] {
    if (owner) owner->chat().clear_all();
  });
  for (ui::ClickLabel* b : {cancel_, go_}) b->setCursor(Qt::PointingHandCursor);
}

void ChatClearDialog::render(const App& app) {
  const ChatState& s = app.chat().state();
  heading()->setText(ui::trq("chat.clear_heading"));
  text_->setText(ui::trq("chat.clear_body"));
  ui::set_role(text_, "chat-clear-text");
  cancel_->setText(ui::trq("toolbar.cancel"));
  ui::set_role(cancel_, "chat-clear-cancel");
  // A count of 0 is also a count: only an absent one shows the waiting text, the arrow cursor and
  // the waiting role. The click handler stays connected either way.
  const bool counted = s.clear_count.has_value();
  go_->setText(ui::trq(counted ? "chat.clear_go" : "chat.clear_counting"));
  go_->setCursor(counted ? Qt::PointingHandCursor : Qt::ArrowCursor);
  ui::set_role(go_, counted ? "chat-clear-go" : "chat-clear-go-waiting");
  render_frame(17);
}

}  // namespace tessomar_desktop
