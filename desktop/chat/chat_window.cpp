#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/chat/chat.h"
#include "desktop/chat/chat_clear_dialog.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::chat {

void Chat::add_to_window(Surfaces& window) {
  window.add(made_on_show<ChatClearDialog>(
      {.name = "clear chat",
       .shown = [](const App& a) { return a.chat().state().clear_confirm_open; },
       .escape = [](App& a) { a.chat().cancel_clear(); }},
      [](ChatClearDialog& d, const App& a, const Palette&) {
        if (a.chat().state().clear_confirm_open) d.render(a);
      }));
  // On the chat page Escape begins a new chat before anything of the hidden studio is closed.
  window.on_escape(EscapeStep::page, [](App& a) {
    if (a.shell().state().screen != Screen::chat || a.chat().state().turns.empty()) return false;
    a.chat().new_chat();
    return true;
  });
}

}  // namespace tessomar_desktop::chat
