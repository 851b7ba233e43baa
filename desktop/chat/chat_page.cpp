/*
 * Builds the chat screen's widgets once and then brings them up to date from the chat's state on
 * each render. The side bar, header and composer are filled in place, with history rows and
 * project chips kept from one render to the next, while the conversation is built anew when it has
 * changed. Clicks and keys reach the chat or the shell through a guarded App pointer; those change
 * the state, and a later render shows the result. The two text inputs come from the chat and are
 * placed here, so the chat must exist before the page is built.
 */
#include "desktop/chat/chat_page.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <limits>

#include "common/clock.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/chat/pieces.h"
#include "desktop/components/click_label.h"
#include "desktop/components/elided.h"
#include "desktop/components/flow.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/components/tooltip.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/assets.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

namespace utf8 = tessomar_common::utf8;
using chat::Turn;

// The widest that the header, the suggestions, the conversation and the composer grow, shared so
// that they line up in a wide window.
constexpr int kColumn = 880;

// The page's titles are drawn in the display face of the language.
const char* in_language(const char* zh_role, const char* en_role) { return i18n::EN.load() ? en_role : zh_role; }

// Makes names such as "chat-hist-3" for widgets that repeat, from a common name and a position.
QString id_of(const char* name, std::size_t n) { return QString("%1-%2").arg(name).arg(n); }

ui::ClickLabel* text_button(QWidget* parent, const QString& id, const QString& text) {
  auto* b = new ui::ClickLabel(parent, qPrintable(id));
  b->setText(text);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// A suggestion of the welcome: on one line where the row has room, wrapped to the row's width in a
// narrow window rather than running past its edge. A wrapping label alone would wrap even where
// one line fits, so its wish is the narrowest width that still takes one line.
class TryChip : public ui::ClickLabel {
 public:
  TryChip(QWidget* parent, const QString& id) : ui::ClickLabel(parent, qPrintable(id)) {
    setWordWrap(true);
    setCursor(Qt::PointingHandCursor);
  }
  // Finds the narrowest width that still takes one line by halving the range between the smallest
  // width and 4000 pixels.
  QSize sizeHint() const override {
    constexpr int kWidest = 4000;
    // At this width a suggestion is taken to fit on one line, so its height there is the measure
    // for the search below.
    const int one_line = heightForWidth(kWidest);
    int lo = std::max(1, minimumSizeHint().width()), hi = kWidest;
    // The upper end always fits on one line, and the lower end moves past each width that does
    // not. For a text that needs 130 pixels with a minimum of 40, the first try at 2020 fits, the
    // next at 1030 fits too, and the range closes on 130.
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (heightForWidth(mid) <= one_line) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return {lo, one_line};
  }
};

// The usual label of the page. Callers pass an empty text for labels that live as long as the
// page, and the render methods fill them, so they follow a change of language.
QLabel* plain(QWidget* parent, const QString& text, const char* role, bool wrap = true) {
  QLabel* l = wrap ? ui::wrapped_label(parent, nullptr) : ui::plain_label(parent);
  l->setText(text);
  ui::set_role(l, role);
  return l;
}

// A small outlined button of a card or an answer.
ui::ClickLabel* small_button(QWidget* parent, const QString& id, const QString& text, std::function<void()> click) {
  auto* b = text_button(parent, id, text);
  ui::set_role(b, "chat-small-button");
  b->on_click(std::move(click));
  return b;
}

// Takes a widget that no longer shows out of the page, where no name finds it; it is deleted once
// control is back in the event loop, since a click handler inside it may still be running. It is
// hidden first, so that no show queued for it opens it as a window of its own.
void let_go(QWidget* w) {
  w->hide();
  w->setParent(nullptr);
  w->deleteLater();
}

// The round seal of the assistant.
QLabel* seal(QWidget* parent, const char* role, int size, int icon) {
  auto* s = new QLabel(parent);
  s->setFixedSize(size, size);
  s->setAlignment(Qt::AlignCenter);
  ui::set_role(s, role);
  s->setPixmap(icon_pixmap("icons/tessomar-seal-cheng.svg", Qt::white, icon));
  return s;
}

// A square icon button of the side bar.
void style_icon_button(ui::ClickLabel* b, const char* icon, const Rgba& colour, bool active) {
  // Called on each render, as the colour comes from the palette and the role from whether the
  // button is active.
  b->setFixedSize(28, 28);
  b->setAlignment(Qt::AlignCenter);
  ui::set_pixmap(b, icon_pixmap(icon, ui::qcolor(colour), 14));
  ui::set_role(b, active ? "chat-icon-button-on" : "chat-icon-button");
}

// `text` with `[from, to)` (characters) in bold accent ink, as markup that shows every character.
QString marked(const std::string& text, std::optional<std::pair<std::uint64_t, std::uint64_t>> span, const Rgba& ink) {
  // The span is in characters, so the text is cut as UTF-32. "abcde" with the span 1 to 3 becomes
  // a, a bold bc, and de. A missing, empty or reversed span, or one past the end, leaves the whole
  // text unmarked.
  const std::u32string chars = utf8::to_u32(text);
  // Escaping comes before the line breaks are put in; the other way round, the break markup itself
  // would be escaped and shown as text.
  auto esc = [](const std::u32string& part) { return ui::qs(utf8::from_u32(part)).toHtmlEscaped().replace('\n', "<br>"); };
  if (!span || span->first >= span->second || span->second > chars.size()) return esc(chars);
  return esc(chars.substr(0, span->first)) +
         QString("<b style=\"color:%1\">").arg(ui::css(ink)) +
         esc(chars.substr(span->first, span->second - span->first)) + "</b>" + esc(chars.substr(span->second));
}

// An answer with its citation marks as links "cite:<n>".
QString with_citations(const std::string& text, const std::vector<chat::CitationMark>& marks, const Rgba& ink) {
  auto esc = [](std::string_view part) { return ui::qs(part).toHtmlEscaped().replace('\n', "<br>"); };
  QString out;
  // The marks' offsets are bytes of the text, unlike the character span of a hit. They must come
  // in ascending order without overlap, since the text between two marks is cut from the end of
  // the one before.
  std::size_t at = 0;
  for (const chat::CitationMark& m : marks) {
    // For "See [2]." with a mark from 4 to 7, this adds "See ", the link then covers "[2]", and
    // the rest after the loop adds the full stop. Each piece is escaped by itself, so just the
    // link is live markup.
    out += esc(std::string_view(text).substr(at, m.start - at));
    out += QString("<a href=\"cite:%1\" style=\"color:%2; font-weight:700; text-decoration:none\">%3</a>")
               .arg(QString::number(m.number), ui::css(ink), esc(std::string_view(text).substr(m.start, m.end - m.start)));
    at = m.end;
  }
  return out + esc(std::string_view(text).substr(at));
}

// The width handle on the side bar's right edge.
class ResizeHandle : public QWidget {
 public:
  // A thin strip that passes presses and drags to the shell and keeps no width itself; render_side
  // places it again from the width that the shell holds.
  ResizeHandle(QWidget* parent, App& app) : QWidget(parent), app_(&app) {
    setObjectName("chat-side-resize-handle");
    setCursor(Qt::SplitHCursor);
    setFixedWidth(6);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && app_) app_->shell().press_width_handle();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The global position is sent because the handle moves along with the width: a position within
    // the handle would shift with each step of the drag.
    if ((event->buttons() & Qt::LeftButton) && app_)
      app_->shell().drag_chat_side_width(static_cast<float>(event->globalPosition().x()));
  }
  void mouseDoubleClickEvent(QMouseEvent* /*event*/) override {
    // A double click sets the side bar to a fixed width, whatever it was dragged to.
    if (app_) app_->shell().set_chat_side_width(248);
  }

 private:
  // Becomes null when App is destroyed, so a mouse event that comes during the shutdown does
  // nothing.
  QPointer<App> app_;
};

// A click that calls one of the chat's operations while the window lasts.
std::function<void()> chat_call(QPointer<App> owner, void (chat::Chat::*method)()) {
  // The pointer is tested at the click, not when the handler is made, because the widgets can
  // outlast App.
  return [owner, method] {
    if (owner) (owner->chat().*method)();
  };
}

}  // namespace

// A chat of the history list: its title and, while the pointer is over it, its delete control.
class ChatHistoryRow : public QWidget {
 public:
  // The row belongs to one chat for its whole life: both its click and its delete control use the
  // id given here. What can change, such as its place, title and open state, comes through draw,
  // so render_side can keep the row while the list moves around it.
  ChatHistoryRow(QWidget* parent, QPointer<App> owner, const std::string& id)
      : QWidget(parent), remove_(new ui::ClickLabel(this)), owner_(owner), id_(id) {
    // A plain QWidget subclass paints no style sheet background without this attribute, and the
    // roles set in draw would show no background colour.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 6, 6, 6);
    line->setSpacing(4);
    title_ = new ui::ElidedLabel(this);
    line->addWidget(title_, 1);
    remove_->setText("\xc3\x97");  // ×
    remove_->setFixedSize(18, 18);
    remove_->setAlignment(Qt::AlignCenter);
    remove_->setCursor(Qt::PointingHandCursor);
    ui::set_role(remove_, "chat-hist-remove");
    ui::text_tooltip(remove_, "chat.hist_rm_tip");
    // Asks first: the question that render_side puts under the row is what removes the chat.
    remove_->on_click([owner, id] {
      if (owner) owner->chat().ask_remove_session(id);
    });
    line->addWidget(remove_);
    show_remove(false);
  }

  // The row at `index` of the list, showing `title`; `open` when its chat is the page's.
  void draw(std::size_t index, const QString& title, bool open) {
    // The names follow the row's current index, so they are renewed on each draw even for a row
    // that was kept.
    setObjectName(id_of("chat-hist", index));
    remove_->setObjectName(id_of("chat-hist-rm", index));
    ui::set_role(this, open ? "chat-hist-row-open" : "chat-hist-row");
    title_->set_full_text(title);
    ui::set_role(title_, open ? "chat-hist-title-open" : "chat-hist-title");
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    show_remove(true);
    QWidget::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    show_remove(false);
    QWidget::leaveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The chat opens on release, and only with the pointer still over the row, so dragging away
    // before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && owner_)
      owner_->chat().open_session(id_);
  }

 private:
  // The delete control keeps its place while hidden, so the title never moves.
  void show_remove(bool shown) {
    auto policy = remove_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    remove_->setSizePolicy(policy);
    remove_->setVisible(shown);
  }
  ui::ElidedLabel* title_;
  ui::ClickLabel* remove_;
  QPointer<App> owner_;
  // The chat this row stands for, set once; render_side keeps the row under the same id.
  std::string id_;
};

// The question under a history row before its chat is deleted: a chat has no trash.
class ChatRemoveQuestion : public QWidget {
 public:
  // Built with unnamed, empty buttons whose handlers are tied to the chat's id; draw gives them
  // names and texts. Yes removes the chat, no withdraws the question, and the widget itself goes
  // when a later render no longer lists it.
  ChatRemoveQuestion(QWidget* parent, QPointer<App> owner, const std::string& id)
      : QWidget(parent), text_(plain(this, QString(), "chat-hist-empty")) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 8);
    column->setSpacing(6);
    column->addWidget(text_);
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    yes_ = small_button(buttons, QString(), QString(), [owner, id] {
      if (owner) owner->chat().remove_session(id);
    });
    no_ = small_button(buttons, QString(), QString(), [owner] {
      if (owner) owner->chat().cancel_remove_session();
    });
    row->addWidget(yes_);
    row->addWidget(no_);
    row->addStretch(1);
    column->addWidget(buttons);
  }

  // Under the row at `index` of the list.
  void draw(std::size_t index) {
    // Names and texts are set on each draw, since the row above may have moved and the language
    // may have changed.
    setObjectName(id_of("chat-hist-rm-ask", index));
    yes_->setObjectName(id_of("chat-hist-rm-yes", index));
    no_->setObjectName(id_of("chat-hist-rm-no", index));
    text_->setText(ui::trq("chat.rm_question"));
    yes_->setText(ui::trq("chat.rm_go"));
    no_->setText(ui::trq("action.cancel"));
  }

 private:
  QLabel* text_;
  ui::ClickLabel* yes_;
  ui::ClickLabel* no_;
};

// The build order matters: the side bar comes first because eventFilter reads history_ for the
// events it is given, so the history must exist before the filters below are installed.
ChatPage::ChatPage(QWidget* parent, App& app) : QWidget(parent), owner_(&app), chat_input_(app.chat().chat_input()) {
  setObjectName("chat");
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(build_side(app));
  row->addWidget(build_main(app), 1);
  // The input is watched for its focus and the editor inside it for its keys; eventFilter tells
  // the two apart by the watched object.
  app.chat().chat_input()->installEventFilter(this);
  // Enter asks (Shift-Enter starts a new line); the key goes no further, so no line is left behind.
  chat_editor_ = app.chat().chat_input()->editor_widget();
  chat_editor_->installEventFilter(this);
}

// The side bar widget is set before its parts are built, because build_side_head and build_history
// use it as their parent.
QWidget* ChatPage::build_side(App& app) {
  // The side bar.
  side_ = new QWidget(this);
  side_->setObjectName("chat-side");
  side_->setAttribute(Qt::WA_StyledBackground);
  auto* side = new QVBoxLayout(side_);
  side->setContentsMargins(0, 0, 0, 0);
  side->setSpacing(0);
  side->addWidget(build_side_head(app));
  side->addWidget(build_history(), 1);
  // A child of the page rather than of the side bar, and in no layout, so it can reach over the
  // edge on both sides; render_side places it.
  resize_handle_ = new ResizeHandle(this, app);
  return side_;
}

// The three icon buttons are made without icons here; render_side gives them icons, colours and
// roles, as these follow the palette and the state.
QWidget* ChatPage::build_side_head(App& app) {
  QPointer<App> owner = owner_;
  auto* head = new QWidget(side_);
  auto* head_column = new QVBoxLayout(head);
  head_column->setContentsMargins(14, 16, 14, 10);
  head_column->setSpacing(10);
  auto* head_row = new QHBoxLayout();
  head_row->setSpacing(2);
  side_title_ = plain(head, QString(), "chat-side-title", false);
  head_row->addWidget(side_title_, 1);
  search_button_ = new ui::ClickLabel(head, "chat-hist-search");
  search_button_->on_click(chat_call(owner_, &chat::Chat::toggle_search));
  ui::text_tooltip(search_button_, "chat.search_tip");
  clear_button_ = new ui::ClickLabel(head, "chat-hist-clear");
  clear_button_->on_click(chat_call(owner_, &chat::Chat::clear_pressed));
  ui::text_tooltip(clear_button_, "chat.hist_clear_tip");
  collapse_button_ = new ui::ClickLabel(head, "chat-side-collapse");
  collapse_button_->on_click([owner] {
    if (owner) owner->shell().toggle_chat_side_collapsed();
  });
  ui::text_tooltip(collapse_button_, "chat.side_collapse_tip");
  for (ui::ClickLabel* b : {search_button_, clear_button_, collapse_button_}) {
    b->setCursor(Qt::PointingHandCursor);
    head_row->addWidget(b);
  }
  head_column->addLayout(head_row);
  // The search box belongs to the chat; putting it in this layout makes it a child of the head,
  // and render_side shows it while the search is open.
  head_column->addWidget(app.chat().chat_search_input());
  new_in_side_ = text_button(head, "chat-hist-new", QString());
  new_in_side_->on_click(chat_call(owner_, &chat::Chat::new_chat));
  head_column->addWidget(new_in_side_);
  return head;
}

// Prepares the scrolling list with its four status lines; the group headings, rows and questions
// are added by render_side as the history needs them.
QWidget* ChatPage::build_history() {
  history_ = new QScrollArea(side_);
  history_->setObjectName("chat-hist-scroll");
  history_->setWidgetResizable(true);
  history_->setFrameShape(QFrame::NoFrame);
  history_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Wheel events over the list arrive at the viewport, not at the scroll area, so that is where
  // the filter goes.
  history_->viewport()->installEventFilter(this);
  // Made without a parent, since setWidget below hands it over to the scroll area.
  history_content_ = new QWidget();
  auto* list = new QVBoxLayout(history_content_);
  list->setContentsMargins(8, 0, 8, 12);
  list->setSpacing(0);
  history_empty_ = plain(history_content_, QString(), "chat-hist-empty");
  history_retry_ = text_button(history_content_, "chat-hist-missing", QString());
  history_retry_->setWordWrap(true);
  ui::set_role(history_retry_, "chat-hist-retry");
  history_retry_->on_click(chat_call(owner_, &chat::Chat::reload_history));
  history_clearing_ = plain(history_content_, QString(), "chat-hist-clearing");
  history_loading_ = plain(history_content_, QString(), "chat-hist-loading");
  // The status lines are children of the list but not in its layout yet; lay_out adds and shows
  // each one when a render puts it in the order.
  for (QWidget* w : std::initializer_list<QWidget*>{history_empty_, history_retry_, history_clearing_, history_loading_})
    w->hide();
  list->addStretch(1);
  history_->setWidget(history_content_);
  return history_;
}

// The conversation and the welcome share the space between the header and the composer, with the
// same stretch; render_body shows one of them at a time.
QWidget* ChatPage::build_main(App& app) {
  // The main column.
  auto* main = new QWidget(this);
  auto* column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(build_header(main));
  stream_ = new QScrollArea(main);
  stream_->setObjectName("chat-stream");
  stream_->setWidgetResizable(true);
  stream_->setFrameShape(QFrame::NoFrame);
  stream_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(stream_, 1);
  column->addWidget(build_welcome(main), 1);
  column->addWidget(build_composer(main, app));
  return main;
}

QLayout* ChatPage::build_header(QWidget* main) {
  QPointer<App> owner = owner_;
  auto* header = new QWidget(main);
  header->setMaximumWidth(kColumn);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(40, 28, 40, 14);
  header_row->setSpacing(14);
  expand_button_ = new ui::ClickLabel(header, "chat-side-expand");
  expand_button_->setCursor(Qt::PointingHandCursor);
  expand_button_->on_click([owner] {
    if (owner) owner->shell().toggle_chat_side_collapsed();
  });
  ui::text_tooltip(expand_button_, "chat.side_expand_tip");
  header_row->addWidget(expand_button_);
  title_ = plain(header, QString(), in_language("chat-title-zh", "chat-title-en"), false);
  header_row->addWidget(title_);
  filter_ = new QWidget(header);
  filter_->setObjectName("chat_proj_filter");
  chips_ = new ui::FlowLayout(filter_, 6);
  all_chip_ = text_button(filter_, "chat-proj-all", QString());
  all_chip_->on_click([owner] {
    if (owner) owner->chat().pick_filter(std::nullopt);
  });
  more_chip_ = text_button(filter_, "chat-proj-more", QString());
  ui::set_role(more_chip_, "chat-proj-more");
  more_chip_->on_click(chat_call(owner_, &chat::Chat::toggle_projects_expanded));
  // These two chips live as long as the page and start hidden; render_header adds them to the row
  // once there is something to filter. The chips of the projects are made there too.
  all_chip_->hide();
  more_chip_->hide();
  header_row->addWidget(filter_, 1);
  new_chat_ = text_button(header, "chat-new", QString());
  new_chat_->on_click(chat_call(owner_, &chat::Chat::new_chat));
  header_row->addWidget(new_chat_);
  // The header is as wide as the conversation below it, at most the column's width, centred.
  auto* header_holder = new QHBoxLayout();
  header_holder->addStretch(1);
  // The large stretch gives the header nearly the whole row until it reaches its widest, and the
  // two ends then share the rest. In a row of 1000 pixels the header takes 880 and each side keeps
  // 60.
  header_holder->addWidget(header, 1000);
  header_holder->addStretch(1);
  return header_holder;
}

// Builds the greeting and the suggestions that show before the first question. The texts stay
// empty here and are set by render_body, so they follow the language.
QWidget* ChatPage::build_welcome(QWidget* main) {
  QPointer<App> owner = owner_;
  // In a short window the welcome scrolls rather than hiding its last suggestions under the
  // composer; in a narrow one the greeting wraps.
  auto* scroll = new QScrollArea(main);
  scroll->setObjectName("chat_welcome");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area itself is kept as the welcome, so hiding it hides the greeting and the
  // suggestions together.
  welcome_ = scroll;
  auto* inner = new QWidget();
  inner->setObjectName("chat-welcome-content");
  auto* inner_column = new QVBoxLayout(inner);
  inner_column->setContentsMargins(20, 0, 20, 0);
  inner_column->setSpacing(14);
  inner_column->addStretch(1);
  inner_column->addWidget(seal(inner, "chat-seal-welcome", 60, 32), 0, Qt::AlignHCenter);
  hello_ = plain(inner, QString(), in_language("chat-hello-zh", "chat-hello-en"));
  hello_->setAlignment(Qt::AlignHCenter);
  inner_column->addWidget(hello_);
  auto* tries = new QWidget(inner);
  auto* flow = new ui::FlowLayout(tries, 10);
  tries->setContentsMargins(0, 10, 0, 0);
  for (std::size_t i = 0; i < tries_.size(); ++i) {
    // The text keys count from 1 and the widget names from 0: chat-try-0 shows chat.try_1.
    // render_body uses the same shift.
    const std::string key = "chat.try_" + std::to_string(i + 1);
    tries_[i] = new TryChip(tries, id_of("chat-try", i));
    ui::set_role(tries_[i], "chat-try");
    tries_[i]->on_click([owner, key] {
      // The key is translated at the click, so the question goes out in the language that is set
      // at that moment, not the one in use when the page was built.
      if (owner) owner->chat().ask(std::string(i18n::tr(key)));
    });
    flow->addWidget(tries_[i]);
  }
  tries->setMaximumWidth(kColumn);
  auto* tries_holder = new QHBoxLayout();
  tries_holder->addStretch(1);
  tries_holder->addWidget(tries, 1000);
  tries_holder->addStretch(1);
  inner_column->addLayout(tries_holder);
  inner_column->addStretch(1);
  scroll->setWidget(inner);
  return welcome_;
}

// Places the chat's own question box inside a bordered box, with the hint and the send button
// under it. The composer stays visible beside both the welcome and the conversation.
QWidget* ChatPage::build_composer(QWidget* main, App& app) {
  QPointer<App> owner = owner_;
  auto* composer = new QWidget(main);
  composer->setObjectName("chat_composer");
  composer->setAttribute(Qt::WA_StyledBackground);
  auto* composer_row = new QHBoxLayout(composer);
  composer_row->setContentsMargins(0, 0, 0, 0);
  auto* composer_column = new QWidget(composer);
  composer_column->setMaximumWidth(kColumn);
  auto* composer_inner = new QVBoxLayout(composer_column);
  composer_inner->setContentsMargins(40, 16, 40, 22);
  composer_box_ = new QWidget(composer_column);
  composer_box_->setObjectName("chat-composer-box");
  composer_box_->setAttribute(Qt::WA_StyledBackground);
  auto* box = new QVBoxLayout(composer_box_);
  box->setContentsMargins(12, 10, 12, 8);
  box->setSpacing(6);
  box->addWidget(app.chat().chat_input());
  // The box around it draws the border, which follows the focus.
  app.chat().chat_input()->plain_editor()->setFrameShape(QFrame::NoFrame);
  app.chat().chat_input()->show();
  auto* send_row = new QHBoxLayout();
  send_row->setSpacing(10);
  send_row->addStretch(1);
  send_hint_ = plain(composer_box_, QString(), "chat-send-hint", false);
  send_row->addWidget(send_hint_);
  send_ = text_button(composer_box_, "chat-send", QString());
  send_->on_click([owner] {
    // Reads the box at the click; ask trims the text, ignores a blank one and empties the box, so
    // nothing of that is done here.
    if (owner) owner->chat().ask(owner->chat().chat_input()->text());
  });
  send_row->addWidget(send_);
  box->addLayout(send_row);
  composer_inner->addWidget(composer_box_);
  composer_row->addWidget(composer_column);
  return composer;
}

// Handles three things: Enter in the editor asks, a wheel turn over the history reports how far
// the list still runs, and a focus change redraws the composer. Only the Enter key is consumed;
// the rest goes on as usual.
bool ChatPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chat_editor_ && event->type() == QEvent::KeyPress && owner_) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Both the main Enter key and the one on the keypad count; with Shift held the event passes on
    // to the editor.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      owner_->chat().ask(owner_->chat().chat_input()->text());
      return true;
    }
  }
  if (watched == history_->viewport() && event->type() == QEvent::Wheel) {
    // The list has moved by the time the wheel is handled: ask once the event loop comes back.
    QPointer<ChatPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (!self) return;
          const QScrollBar* bar = self->history_->verticalScrollBar();
          // Sends the distance left to the end of the list: with a maximum of 1200 and the bar at
          // 1150, that is 50. At the very end it is 0.
          if (self->owner_) self->owner_->chat().history_scrolled(bar->maximum() - bar->value());
        },
        Qt::QueuedConnection);
  }
  // The box's border follows the question box's focus. The window may be going, App first.
  if (watched == chat_input_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && owner_)
    owner_->notify();
  return QWidget::eventFilter(watched, event);
}

// Brings each part up to date in turn; the focus comes last, after the visibility of the parts has
// been set.
void ChatPage::render(const App& app, const Palette& pal) {
  render_side(app, pal);
  render_header(app, pal);
  render_body(app, pal);
  render_composer(app);
  // The request is a counter, so each one is carried out once. Without the remembered value, every
  // render would pull the focus back from the search box to the question.
  if (question_focus_applied_ != app.chat().state().question_focus_request) {
    question_focus_applied_ = app.chat().state().question_focus_request;
    app.chat().chat_input()->editor_widget()->setFocus(Qt::OtherFocusReason);
  }
}

// Puts the widgets of a list or a row in the given order. It hides those that left the order but
// does not delete them, and it updates the remembered order. That order must not hold deleted
// widgets, so callers let go of old ones after this call, not before.
void ChatPage::lay_out(QLayout* layout, std::vector<QWidget*>& before, std::vector<QWidget*> order, bool stretch) {
  // An unchanged order leaves the layout alone, which spares taking it apart on each render.
  if (order == before) return;
  for (QWidget* w : before) {
    if (std::find(order.begin(), order.end(), w) == order.end()) w->hide();
  }
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  for (QWidget* w : order) {
    layout->addWidget(w);
    w->show();
  }
  // The cast holds for box layouts only, so a caller with another kind of layout must pass false.
  if (stretch) static_cast<QBoxLayout*>(layout)->addStretch(1);
  before = std::move(order);
}

// Fills the side bar and rebuilds the order of the history list. Rows and questions are carried
// over by chat id from the maps of the last render; whatever stays behind in the old maps belongs
// to chats no longer listed.
void ChatPage::render_side(const App& app, const Palette& pal) {
  const auto& look = app.shell().look();
  const bool focus = app.frame().state().focus_mode;
  const bool shown = !focus && !look.chat_side_collapsed;
  side_->setVisible(shown);
  resize_handle_->setVisible(shown);
  // A hidden side bar is not updated; the first render that shows it again brings in what changed
  // meanwhile.
  if (!shown) return;
  const ChatState& s = app.chat().state();
  const int width = static_cast<int>(look.chat_side_width);
  side_->setFixedWidth(width);
  // The handle straddles the edge: with a width of 248 it covers 245 to 251. It is raised because
  // the main column was created later and would otherwise lie over its outer half.
  resize_handle_->setGeometry(width - 3, 0, 6, height());
  resize_handle_->raise();
  side_title_->setText(ui::trq("chat.history"));
  style_icon_button(search_button_, "icons/search.svg", s.search_open ? pal.accent_ink : pal.ink_soft, s.search_open);
  style_icon_button(clear_button_, "icons/tessomar-trash.svg", pal.ink_soft, false);
  style_icon_button(collapse_button_, "icons/panel-left-close.svg", pal.ink_soft, false);
  clear_button_->setVisible(!s.sessions.empty());
  app.chat().chat_search_input()->setVisible(s.search_open);
  app.chat().chat_search_input()->set_placeholder(ui::trq("chat.search_placeholder"));
  new_in_side_->setText(ui::trq("chat.new_chat"));
  ui::set_role(new_in_side_, "chat-new-in-side");

  // Each run pairs an age group with the indices of its chats in s.sessions, so the update times
  // must be passed in the order of that list.
  const auto groups = [&] {
    std::vector<std::int64_t> updated;
    for (const auto& c : s.sessions) updated.push_back(c.updated_ms);
    return chat::group_by_age(static_cast<std::int64_t>(tessomar_common::now_ms()), updated);
  }();
  std::vector<QWidget*> order;
  // Claims an empty history only when nothing is loading and no gap was reported; a search that
  // found nothing gets a text of its own.
  if (s.sessions.empty() && s.history_gap.kind == HistoryGap::Kind::none && !s.history_loading) {
    history_empty_->setText(ui::trq(utf8::is_blank(s.history_query) ? "chat.history_empty" : "chat.search_empty"));
    order.push_back(history_empty_);
  }
  static constexpr const char* kGroupKeys[] = {"chat.hist_today", "chat.hist_week", "chat.hist_older"};
  // The entries of this render. A row found in the old map is moved over here, so when the loop
  // ends the old map holds just the rows to be removed.
  std::map<std::string, ChatHistoryRow*> rows;
  std::map<std::string, ChatRemoveQuestion*> questions;
  QPointer<App> owner = owner_;
  for (std::size_t run = 0; run < groups.size(); ++run) {
    const auto& [group, listed] = groups[run];
    // Headings are reused by their position in the list and added when there are more groups than
    // before. Surplus ones are kept, and lay_out hides them.
    if (run == group_heads_.size()) group_heads_.push_back(plain(history_content_, QString(), "chat-hist-group", false));
    // The group's numeric value picks the text, so the keys must stay in the order of the enum.
    group_heads_[run]->setText(ui::trq(kGroupKeys[static_cast<int>(group)]));
    order.push_back(group_heads_[run]);
    for (std::size_t i : listed) {
      const auto& chat = s.sessions[i];
      // A new entry starts as null, so a row already there means that this chat was listed before
      // in the same render.
      ChatHistoryRow*& row = rows[chat.id];
      if (row != nullptr) continue;  // a chat listed twice shows once
      if (auto kept = history_rows_.extract(chat.id)) row = kept.mapped();
      else row = new ChatHistoryRow(history_content_, owner, chat.id);
      // The index is the chat's place in s.sessions, which the widget names are built from, and
      // the open mark goes to the chat whose id is the page's session.
      row->draw(i, utf8::is_blank(chat.title) ? ui::trq("chat.untitled") : ui::qs(chat.title),
                s.session_id && *s.session_id == chat.id);
      order.push_back(row);
      // The question appears under the one row whose chat is waiting for a confirmation.
      if (s.remove_confirm != chat.id) continue;
      ChatRemoveQuestion*& question = questions[chat.id];
      if (auto kept = remove_questions_.extract(chat.id)) question = kept.mapped();
      else question = new ChatRemoveQuestion(history_content_, owner, chat.id);
      question->draw(i);
      order.push_back(question);
    }
  }
  // The retry line waits until loading is over; it gives the number of missing chats when that is
  // the kind of gap, and otherwise the general text.
  if (!s.history_loading && s.history_gap.kind != HistoryGap::Kind::none) {
    history_retry_->setText(s.history_gap.kind == HistoryGap::Kind::missing
                                ? ui::qs(i18n::trf("chat.hist_missing", {{"n", std::to_string(s.history_gap.missing)}}))
                                : ui::trq("chat.hist_broken"));
    order.push_back(history_retry_);
  }
  if (s.clear_state.kind == ClearAllState::Kind::clearing) {
    history_clearing_->setText(ui::trq("chat.clearing"));
    order.push_back(history_clearing_);
  }
  if (s.history_loading) {
    history_loading_->setText(ui::trq("chat.hist_loading"));
    order.push_back(history_loading_);
  }
  // Comes before the old rows are let go: it hides them through history_order_ and replaces that
  // order, which would otherwise keep pointers to deleted widgets.
  lay_out(history_content_->layout(), history_order_, std::move(order), true);
  // The rows and questions of chats no longer listed go.
  for (auto& [id, row] : history_rows_) let_go(row);
  for (auto& [id, question] : remove_questions_) let_go(question);
  history_rows_ = std::move(rows);
  remove_questions_ = std::move(questions);
}

// Updates the title, the two buttons and the project chips. The chips are carried over by project
// name in the same way as the rows of the history.
void ChatPage::render_header(const App& app, const Palette& pal) {
  const ChatState& s = app.chat().state();
  // In focus mode the side bar is hidden as well, but the button to bring it back stays away.
  const bool collapsed = app.shell().look().chat_side_collapsed && !app.frame().state().focus_mode;
  expand_button_->setVisible(collapsed);
  expand_button_->setFixedSize(28, 28);
  expand_button_->setAlignment(Qt::AlignCenter);
  ui::set_pixmap(expand_button_, icon_pixmap("icons/panel-left-open.svg", ui::qcolor(pal.ink_soft), 16));
  ui::set_role(expand_button_, "chat-expand");
  title_->setText(ui::trq("chat.page_title"));
  ui::set_role(title_, in_language("chat-title-zh", "chat-title-en"));
  new_chat_->setVisible(!s.turns.empty());
  new_chat_->setText(ui::trq("chat.new_chat"));
  ui::set_role(new_chat_, "chat-new-chat");

  // Pointers into the turns, to avoid copying the hits; they are used within this call only.
  std::vector<const std::vector<chat::AskHit>*> lists;
  for (const Turn& t : s.turns) lists.push_back(&t.hits);
  const std::vector<std::string> names = chat::project_names(lists);
  const chat::Chips chips = chat::filter_chips(names, s.filter_project, s.projects_expanded);
  std::vector<QWidget*> order;
  std::map<std::string, ui::ClickLabel*> kept;
  // With fewer than two projects there is nothing to choose between: the order stays empty, so
  // lay_out hides the row's chips and the project chips are let go below.
  if (names.size() >= 2) {
    QPointer<App> owner = owner_;
    all_chip_->setText(ui::trq("chat.proj_all"));
    ui::set_role(all_chip_, !s.filter_project ? "chat-chip-on" : "chat-chip");
    order.push_back(all_chip_);
    for (const auto& [position, name] : chips.shown) {
      ui::ClickLabel*& chip = kept[name];
      if (auto held = project_chips_.extract(name)) {
        chip = held.mapped();
      } else {
        chip = text_button(filter_, QString(), QString());
        // The name is copied into the handler, which stays right for as long as the chip is kept,
        // since chips are kept by that same name.
        chip->on_click([owner, project = name] {
          if (owner) owner->chat().pick_filter(project);
        });
      }
      chip->setObjectName(id_of("chat-proj", position));
      chip->setText(ui::qs(name));
      ui::set_role(chip, s.filter_project == name ? "chat-chip-on" : "chat-chip");
      order.push_back(chip);
    }
    // Also shown when nothing is hidden but the list is expanded; otherwise there would be no way
    // to fold it again.
    if (chips.hidden > 0 || s.projects_expanded) {
      more_chip_->setText(chips.hidden > 0 ? ui::qs(i18n::trf("chat.proj_more", {{"n", std::to_string(chips.hidden)}}))
                                           : ui::trq("chat.proj_less"));
      order.push_back(more_chip_);
    }
  }
  // No stretch here, because the chips sit in a flow layout and not in a box layout. As in the
  // side bar, this comes before the old chips are let go.
  lay_out(chips_, chips_order_, std::move(order), false);
  for (auto& [name, chip] : project_chips_) let_go(chip);
  project_chips_ = std::move(kept);
}

namespace {

// One hit card.
QWidget* hit_card(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal, std::size_t turn_index, std::size_t card_index,
                  std::size_t hit_index, const Turn& turn) {
  const chat::AskHit& hit = turn.hits[hit_index];
  // A number exists only once the answer is finished and its sources include this hit; until then
  // the card has no mark and cannot light up.
  std::optional<std::uint64_t> number;
  if (const auto* done = std::get_if<chat::Answered>(&turn.answer))
    number = tessomar_workspace::ask::cited_as(hit, done->sources);
  const CiteFocus& focus = app.chat().state().cite_focus;
  // The focus names a turn as well as a number, since the same number can occur in the answers of
  // several turns.
  const bool lit = number && focus.on && focus.turn_key == turn.key && focus.number == *number;
  // One number for both positions: card 3 of turn 2 becomes 2003. The names stay distinct as long
  // as a turn shows fewer than 1000 cards.
  const std::size_t n = turn_index * 1000 + card_index;
  auto* card = new QFrame(parent);
  card->setObjectName(id_of("chat-card", n));
  ui::set_role(card, lit ? "chat-card-lit" : "chat-card");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(6);
  auto* title_row = new QHBoxLayout();
  title_row->setSpacing(8);
  if (number) {
    title_row->addWidget(plain(card, QString("[%1]").arg(QString::number(*number)),
                               "chat-card-number", false));
  }
  title_row->addWidget(plain(card, ui::qs(hit.title), "chat-card-title"), 1);
  column->addLayout(title_row);
  column->addWidget(plain(card, ui::qs(chat::source_line(hit.project_name, hit.path)),
                          "chat-card-source"));
  auto* snippet = new QLabel(card);
  snippet->setTextFormat(Qt::RichText);
  snippet->setWordWrap(true);
  snippet->setText(marked(hit.snippet, hit.match_span, pal.accent_ink));
  ui::set_role(snippet, "chat-quiet");
  column->addWidget(snippet);
  auto* actions = new QHBoxLayout();
  actions->setContentsMargins(0, 2, 0, 0);
  actions->setSpacing(6);
  // The handler takes the hit's index in the turn, not the card's position: with a filter on, the
  // first card may be the fifth hit.
  actions->addWidget(small_button(card, id_of("chat-copy", n), ui::trq("chat.copy_card"), [owner, turn_index, hit_index] {
    if (owner) owner->chat().copy_hit(turn_index, hit_index);
  }));
  if (!hit.project_path.empty()) {
    actions->addWidget(small_button(card, id_of("chat-open", n), ui::trq("chat.open_card"), [owner, turn_index, hit_index] {
      if (owner) owner->chat().open_hit(turn_index, hit_index);
    }));
  }
  actions->addStretch(1);
  column->addLayout(actions);
  return card;
}

// One turn: the question, then the opening line, its notes, the cards and the answer.
QWidget* turn_view(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal, std::size_t index, const Turn& turn) {
  const ChatState& s = app.chat().state();
  auto* view = new QWidget(parent);
  view->setObjectName(id_of("chat-turn", index));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 28);
  column->setSpacing(14);
  auto* question = new QHBoxLayout();
  question->setSpacing(10);
  question->addWidget(seal(view, "chat-seal-question", 22, 12), 0, Qt::AlignTop);
  question->addWidget(plain(view, ui::qs(turn.question), "chat-question"), 1);
  column->addLayout(question);
  auto* answer_row = new QHBoxLayout();
  answer_row->setSpacing(10);
  answer_row->addWidget(seal(view, "chat-seal-answer", 22, 12), 0, Qt::AlignTop);
  auto* answer = new QVBoxLayout();
  answer->setSpacing(10);
  // Once there is answer text to read, the opening line steps back into the quieter role.
  const bool quiet = std::holds_alternative<chat::Streaming>(turn.answer) || std::holds_alternative<chat::Answered>(turn.answer);
  answer->addWidget(plain(view, ui::qs(turn.said.text()), quiet ? "chat-quiet" : "chat-said"));
  for (const i18n::Phrase& e : turn.errors) {
    answer->addWidget(plain(view, ui::qs("\xc2\xb7 " + e.text()), "chat-note"));
  }
  const auto* done = std::get_if<chat::Answered>(&turn.answer);
  // The sources are passed once the answer is finished and are null before that; the project
  // filter and the turn's show_all_hits decide with them which hits appear and how many are left
  // out.
  const chat::LaidOut cards = chat::cards_of_turn(turn.hits, done ? &done->sources : nullptr, s.filter_project,
                                                  turn.show_all_hits);
  for (std::size_t c = 0; c < cards.shown.size(); ++c) answer->addWidget(hit_card(view, app, owner, pal, index, c, cards.shown[c], turn));
  if (cards.left_out > 0) {
    auto* more = small_button(view, id_of("chat-more", index), ui::trq("chat.more_hits"), [owner, index] {
      if (owner) owner->chat().show_all_hits(index);
    });
    answer->addWidget(more, 0, Qt::AlignLeft);
  }
  auto* block = new QWidget(view);
  block->setMaximumWidth(680);
  auto* inner = new QVBoxLayout(block);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(6);
  const char* body = "chat-answer";
  if (std::holds_alternative<chat::Waiting>(turn.answer)) {
    inner->addWidget(plain(block, ui::trq("chat.answering"), "chat-quiet"));
  } else if (const auto* streaming = std::get_if<chat::Streaming>(&turn.answer)) {
    inner->addWidget(plain(block, ui::qs(streaming->text), body));
  } else if (done) {
    // An answer without citation marks is shown by the usual label; the rich text label is used
    // when there are links to place.
    const auto marks = chat::citation_marks(done->text);
    if (marks.empty()) {
      inner->addWidget(plain(block, ui::qs(done->text), body));
    } else {
      auto* text = new QLabel(block);
      text->setObjectName(id_of("chat-answer-cites", index));
      text->setTextFormat(Qt::RichText);
      text->setWordWrap(true);
      // With this off, the label reports a click through linkActivated instead of handing the link
      // to the system.
      text->setOpenExternalLinks(false);
      text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
      text->setText(with_citations(done->text, marks, pal.accent_ink));
      ui::set_role(text, body);
      QObject::connect(text, &QLabel::linkActivated, text, [owner, index](const QString& link) {
        // Drops the five characters of "cite:" and reads the rest as the number, so "cite:12"
        // gives 12. Clicking the same mark again turns the focus off in toggle_cite.
        if (owner && link.startsWith("cite:")) owner->chat().toggle_cite(index, link.mid(5).toULongLong());
      });
      inner->addWidget(text);
    }
  } else if (const auto* failed = std::get_if<chat::Failed>(&turn.answer)) {
    inner->addWidget(plain(block, ui::qs(failed->message.text()), "chat-quiet"));
    // The failure says which way out it offers: another try, or the sign-in screen. With some
    // other action the message stands alone.
    if (failed->action == chat::FailAction::retry) {
      inner->addWidget(small_button(block, id_of("chat-answer-exit", index), ui::trq("chat.answer_retry"), [owner, index] {
                         if (owner) owner->chat().retry_answer(index);
                       }),
                       0, Qt::AlignLeft);
    } else if (failed->action == chat::FailAction::sign_in) {
      inner->addWidget(small_button(block, id_of("chat-answer-exit", index), ui::trq("chat.answer_go_login"), [owner] {
                         if (owner) owner->chat().go_sign_in();
                       }),
                       0, Qt::AlignLeft);
    }
  }
  if (!std::holds_alternative<chat::NoAnswer>(turn.answer)) answer->addWidget(block);
  answer_row->addLayout(answer, 1);
  column->addLayout(answer_row);
  return view;
}

}  // namespace

// Shows either the welcome or the conversation. The conversation is rebuilt as a whole, with its
// handlers holding the index of their turn, so it must be redrawn whenever the turns change.
void ChatPage::render_body(const App& app, const Palette& pal) {
  const ChatState& s = app.chat().state();
  // A first question still being searched counts as talking, so the welcome gives way before there
  // is a turn.
  const bool talking = !s.turns.empty() || s.pending_question;
  stream_->setVisible(talking);
  welcome_->setVisible(!talking);
  if (!talking) {
    hello_->setText(ui::trq("chat.empty_title"));
    ui::set_role(hello_, in_language("chat-hello-zh", "chat-hello-en"));
    for (std::size_t i = 0; i < tries_.size(); ++i) tries_[i]->setText(ui::trq("chat.try_" + std::to_string(i + 1)));
    return;
  }
  // What the drawing depends on: the state's change counter, the language and the palette. Renders
  // caused by something else, such as a focus change in the composer, leave the conversation and
  // its widgets in place.
  const StreamDrawn drawn{s.changes, i18n::EN.load(), pal};
  if (stream_drawn_ == drawn) return;
  stream_drawn_ = drawn;
  // Read before the content is replaced and set again at the end, so that an answer arriving line
  // by line does not throw the reader back to another place.
  const int scroll = stream_->verticalScrollBar()->value();
  if (stream_content_) stream_content_->deleteLater();
  stream_content_ = new QWidget();
  stream_content_->setObjectName("chat-stream-content");
  auto* outer = new QHBoxLayout(stream_content_);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* holder = new QWidget(stream_content_);
  holder->setMaximumWidth(kColumn);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(40, 0, 40, 24);
  column->setSpacing(0);
  for (std::size_t i = 0; i < s.turns.size(); ++i) column->addWidget(turn_view(holder, app, owner_, pal, i, s.turns[i]));
  // Stands after the finished turns; take_search_result clears the pending question as it adds the
  // turn, so the two do not appear together.
  if (s.pending_question) {
    auto* pending = new QWidget(holder);
    pending->setObjectName("chat-pending");
    auto* p = new QVBoxLayout(pending);
    p->setContentsMargins(0, 0, 0, 28);
    p->setSpacing(10);
    p->addWidget(plain(pending, ui::qs(*s.pending_question), "chat-pending-question"));
    p->addWidget(plain(pending, ui::trq("chat.loading"), "chat-loading"));
    column->addWidget(pending);
  }
  // Takes up the spare height, so a short conversation stays at the top.
  column->addStretch(1);
  outer->addWidget(holder);
  stream_->setWidget(stream_content_);
  stream_->verticalScrollBar()->setValue(scroll);
}

// The border of the box follows the focus: eventFilter notifies on a focus change of the input,
// and the next render comes here.
void ChatPage::render_composer(const App& app) {
  // The focus may be reported by the input or by the editor inside it, so both are asked.
  const bool focused = app.chat().chat_input()->hasFocus() || app.chat().chat_input()->editor_widget()->hasFocus();
  ui::set_role(composer_box_, focused ? "chat-composer-focused" : "chat-composer");
  app.chat().chat_input()->set_placeholder(ui::trq("chat.placeholder"));
  send_hint_->setText(ui::trq("chat.send_hint"));
  send_->setText(ui::trq("chat.send"));
  ui::set_role(send_, "chat-send");
}

}  // namespace tessomar_desktop
