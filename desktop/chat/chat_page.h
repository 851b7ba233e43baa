#pragma once
// The chat page: the history side bar (its search, new chat, clear-all, collapse and width handle,
// the chats grouped by age) and the main column (the title with the project filter, the turns with
// their hit cards and answers or the welcome with its example questions, and the composer). It
// keeps no state: each part is rebuilt only when what it shows changed.

#include <QPointer>
#include <QString>
#include <QWidget>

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

class ChatPage : public QWidget {
  Q_OBJECT
 public:
  ChatPage(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render_side(const App& app, const Palette& pal);
  void render_header(const App& app, const Palette& pal);
  void render_body(const App& app, const Palette& pal);
  void render_composer(const App& app);
  // The question under the history row at `index` before its chat is deleted.
  QWidget* remove_question(std::size_t index, const std::string& id);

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
  QWidget* history_content_ = nullptr;
  QWidget* resize_handle_;
  QString history_signature_;

  ui::ClickLabel* expand_button_;
  QLabel* title_;
  QWidget* filter_;
  ui::FlowLayout* chips_;
  QString chips_signature_;
  ui::ClickLabel* new_chat_;

  QScrollArea* stream_;
  QWidget* stream_content_ = nullptr;
  QString stream_signature_;
  QWidget* welcome_;
  QString welcome_signature_;

  QWidget* composer_box_;
  Generation question_focus_applied_ = 0;
  QLabel* send_hint_;
  ui::ClickLabel* send_;
};

}  // namespace tessomar_desktop
