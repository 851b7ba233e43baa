#pragma once
// The chat page: the history side bar (its search, new chat, clear-all, collapse and width handle,
// the chats grouped by age) and the main column (the title with the project filter, the turns with
// their hit cards and answers or the welcome with its example questions, and the composer). It
// keeps no state of its own. The history's rows and the project chips are kept by key and drawn
// again at every pass; the conversation is built again when the chat's state has changed since
// (its change count), or the language or the colours have.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/components/colours.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace tessomar_desktop {

class App;
class TextInput;

namespace ui {
class ClickLabel;
class FlowLayout;
}  // namespace ui

class ChatHistoryRow;
class ChatRemoveQuestion;

class ChatPage : public QWidget {
  Q_OBJECT
 public:
  ChatPage(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The constructor's steps, in the order the parts stand: the side bar (its head with the history's
  // tools, then the history), and the main column (the header, the stream, the welcome and the
  // composer). Each lays out its part, connects its controls to the chat's operations and returns
  // the part for its column.
  QWidget* build_side(App& app);
  QWidget* build_side_head(App& app);
  QWidget* build_history();
  QWidget* build_main(App& app);
  QLayout* build_header(QWidget* main);
  QWidget* build_welcome(QWidget* main);
  QWidget* build_composer(QWidget* main, App& app);
  void render_side(const App& app, const Palette& pal);
  void render_header(const App& app, const Palette& pal);
  void render_body(const App& app, const Palette& pal);
  void render_composer(const App& app);
  // Lays `order` out in `layout` (ended by a stretch when `stretch`) unless it is laid out so
  // already; the widgets of `before` left out are hidden.
  static void lay_out(QLayout* layout, std::vector<QWidget*>& before, std::vector<QWidget*> order, bool stretch);

  QPointer<App> owner_;
  QObject* chat_input_;   // compared only: the window's question box
  QObject* chat_editor_ = nullptr;  // and its editing widget
  QWidget* side_;
  QLabel* side_title_;
  ui::ClickLabel* search_button_;
  ui::ClickLabel* clear_button_;
  ui::ClickLabel* collapse_button_;
  ui::ClickLabel* new_in_side_;
  QScrollArea* history_;
  QWidget* history_content_;
  QLabel* history_empty_;
  // One heading a run of chats of one age, by its place in the list.
  std::vector<QLabel*> group_heads_;
  // The rows of the chats listed, and the delete question under the one it asks about, by chat id.
  std::map<std::string, ChatHistoryRow*> history_rows_;
  std::map<std::string, ChatRemoveQuestion*> remove_questions_;
  ui::ClickLabel* history_retry_;
  QLabel* history_clearing_;
  QLabel* history_loading_;
  std::vector<QWidget*> history_order_;
  QWidget* resize_handle_;

  ui::ClickLabel* expand_button_;
  QLabel* title_;
  QWidget* filter_;
  ui::FlowLayout* chips_;
  ui::ClickLabel* all_chip_;
  // The chips of the projects the turns' hits come from, by project name.
  std::map<std::string, ui::ClickLabel*> project_chips_;
  ui::ClickLabel* more_chip_;
  std::vector<QWidget*> chips_order_;
  ui::ClickLabel* new_chat_;

  QScrollArea* stream_;
  QWidget* stream_content_ = nullptr;
  // What the conversation shown was built from.
  struct StreamDrawn {
    Generation changes = 0;
    bool english = false;
    Palette pal;
    bool operator==(const StreamDrawn&) const = default;
  };
  std::optional<StreamDrawn> stream_drawn_;
  QWidget* welcome_;
  QLabel* hello_;
  std::array<ui::ClickLabel*, 4> tries_{};

  QWidget* composer_box_;
  Generation question_focus_applied_ = 0;
  QLabel* send_hint_;
  ui::ClickLabel* send_;
};

}  // namespace tessomar_desktop
