/*
 * Shows the card being edited: a header with title and tools, a save banner, a search bar, the
 * writing column or its preview, and a status line. The constructor builds the widgets once;
 * render then fills them from the app's state, and dress renews only their look. Clicks and keys
 * mostly call a part of the app, whose changed state a later render reads. The text input comes
 * from the app and is moved into the column here. Word counts go their own way: render_status
 * starts a timer, which ends in refresh_counts and a notify.
 */
#include "desktop/views/card_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "common/card_format.h"
#include "common/shown_text.h"
#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/session/card_list.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/flow.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_search.h"
#include "desktop/components/tooltip.h"
#include "desktop/components/typeset_pages.h"
#include "desktop/editor/front_matter.h"
#include "desktop/views/live_counts.h"
#include "desktop/editor/markdown_highlighter.h"
#include "desktop/editor/wide_lines.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/assets.h"
#include "desktop/look/font_register.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/layout.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/timeline.h"
#include "desktop/components/editor_layers.h"

namespace tessomar_desktop {

namespace {

namespace utf8 = tessomar_common::utf8;

// Chinese, Japanese and Korean characters and their full-width marks, which set no space between
// them.
bool wide_char(char32_t c) {
  // Each range takes in its first figure and stops before its last: U+4E2D falls in the first,
  // U+AC00 in the second and the full-width comma U+FF0C in the third. A code point beyond U+FFFF
  // is in none of them and counts as narrow.
  return (c >= 0x2E80 && c < 0xA4D0) || (c >= 0xAC00 && c < 0xD7B0) || (c >= 0xF900 && c < 0xFFEF);
}

// A heading as the status line names it: the words it shows, without its marks (emphasis, code,
// links), each run of the room they left as one space, or none between two Chinese characters.
std::string shown_heading(const std::string& title, std::string_view format) {
  // Bytes that are not valid UTF-8 go back untouched instead of being decoded below. A format that
  // is not recognised is read as Markdown, and plain text has no marks to take away.
  if (!utf8::is_valid(title)) return title;
  const tessomar_common::CardFormat kind = tessomar_common::card_format(format).value_or(tessomar_common::CardFormat::md);
  if (kind == tessomar_common::CardFormat::txt) return title;
  // Read as the heading line it comes from, so a title such as "1. Intro" is no list item.
  const std::string mark = kind == tessomar_common::CardFormat::typ ? "= " : "# ";
  // The mark is two ASCII characters, so its size in bytes is also its length in code points, and
  // substr can cut it from the decoded text. The result of shown_text must still fill those two
  // places, since substr throws when it starts past the end.
  const std::u32string shown = utf8::to_u32(tessomar_common::shown_text(mark + title, kind)).substr(mark.size());
  std::u32string out;
  bool room = false;
  // A run of blanks is only remembered, and its one space is written when the next character
  // comes. Blanks at the start and the end therefore vanish: " a  b " gives "a b", "中 文" gives
  // "中文", and "中 a" keeps its space because one side is narrow.
  for (char32_t c : shown) {
    if (c == U' ' || c == U'\t') {
      room = !out.empty();
      continue;
    }
    if (room && !(wide_char(out.back()) && wide_char(c))) out.push_back(U' ');
    room = false;
    out.push_back(c);
  }
  return utf8::from_u32(out);
}

// The outside version in a conflict's banner: its first lines with text, each cut to a length.
constexpr std::size_t kExcerptChars = 48;
constexpr std::size_t kExcerptLines = 3;
// How long typing must pause before the whole-text figures of the status line are worked out.
constexpr int kCountsDelayMs = 150;
// The widest a typeset page of the card preview is drawn, in logical pixels.
constexpr double kMaxPageWidth = 660;

// Enough of the outside version to tell it from the author's own: its first lines that hold text,
// each cut, and "…" under them when more follows.
std::string disk_excerpt(std::string_view text) {
  // Lines that are blank after trimming are skipped and do not count towards the limit. Text with
  // no other lines gives an empty string.
  std::string out;
  std::size_t taken = 0;
  for (std::string_view line : utf8::lines(text)) {
    // A file with Windows line ends leaves a carriage return on each line, which must not end up
    // in the excerpt.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = utf8::trim(line);
    if (trimmed.empty()) continue;
    // Tested when a further line with text turns up, so three such lines followed by blank ones
    // get no "…" beneath them, while a fourth line with text adds it and ends the loop.
    if (taken == kExcerptLines) {
      out += "\n…";
      break;
    }
    if (taken++ > 0) out += '\n';
    // Cut by characters, not bytes, so no character is split: a line of 50 characters shows its
    // first 48 and then "…", and one of exactly 48 is shown whole.
    out += utf8::take_chars(trimmed, kExcerptChars);
    if (utf8::count_chars(trimmed) > kExcerptChars) out += "…";
  }
  return out;
}

// One button of the save banner: its id, the translation key of its label, and the Save method its
// click runs.
struct Action {
  const char* id;
  const char* label;
  void (save::Save::*run)();
};

// The order here is the order of the buttons in the banner, and `actions_` shares these indexes.
// shown_for picks buttons by id, so an id changed in one place must be changed in the other, or
// the button never shows.
constexpr std::array<Action, 9> kActions{{
    {"save-retry", "action.retry", &save::Save::retry_save},
    {"conflict-disk", "action.load_disk_version", &save::Save::conflict_take_disk},
    {"conflict-mine", "action.keep_mine", &save::Save::conflict_keep_mine},
    {"conflict-both", "action.keep_both", &save::Save::conflict_keep_both},
    {"missing-recover", "action.rebuild_file", &save::Save::recover_missing_file},
    {"missing-discard", "action.discard_editing", &save::Save::discard_editing},
    {"reconcile-retry", "action.reconcile_retry", &save::Save::retry_reconcile},
    {"gone-save-elsewhere", "action.save_elsewhere", &save::Save::save_elsewhere},
    {"gone-close", "action.close_keep_journal", &save::Save::close_keeping_journal},
}};

// What the banner and the status line say in one save state.
struct Shown {
  std::string banner;  // empty: no banner
  std::vector<const char*> actions;
  // A translation key that the caller looks up, whereas `banner` is already translated text.
  const char* status;
};

// `folder`: the open project's folder, named when it is gone.
Shown shown_for(const EditorState& editor, const std::string& folder) {
  // A folder that is gone takes no write, so neither a retry nor a rebuild is offered.
  if (editor.folder_gone &&
      (editor.save_state == SaveState::failed || editor.save_state == SaveState::deleted_on_disk)) {
    return {i18n::trf("body.banner_folder_gone", {{"folder", folder}}),
            {"gone-save-elsewhere", "gone-close"},
            "body.status_folder_gone"};
  }
  // The note splits two of the states: a clean card with a note is one whose index is still
  // pending, and a failed save with a note gives its reason where one without gets the general
  // wording.
  switch (editor.save_state) {
    case SaveState::clean:
      if (editor.save_note) {
        return {std::string(i18n::tr("body.banner_index_pending")), {"reconcile-retry"}, "body.status_index_pending"};
      }
      return {{}, {}, "body.status_saved"};
    case SaveState::unsaved:
      return {{}, {}, "body.status_saving"};
    case SaveState::failed:
      return {editor.save_note ? i18n::trf("body.banner_save_failed_reason", {{"why", *editor.save_note}})
                               : std::string(i18n::tr("body.banner_save_failed_generic")),
              {"save-retry"},
              "body.status_save_failed"};
    case SaveState::changed_on_disk:
      return {std::string(i18n::tr("body.banner_conflict")),
              {"conflict-disk", "conflict-mine", "conflict-both"},
              "body.status_conflict"};
    case SaveState::deleted_on_disk:
      return {std::string(i18n::tr("body.banner_missing")),
              {"missing-recover", "missing-discard"},
              "body.status_missing"};
  }
  // A new SaveState needs its own case above; without one it ends here, with no banner, no buttons
  // and a null status key.
  return {};
}

// The open project's folder as the author named it (its last piece).
std::string project_folder_name(const App& app) {
  // Empty when no project is open.
  const tessomar_project::Project* project = app.session().project();
  return project ? project->root().filename().string() : std::string();
}

// Whether the save state is one the status line tells in its quiet tone.
bool quiet_save(const EditorState& editor) {
  // A note alone is enough to end the quiet tone: a clean card whose index is pending is not
  // quiet, and so loses the save hint as well.
  return (editor.save_state == SaveState::clean || editor.save_state == SaveState::unsaved) && !editor.save_note;
}

// Lays every child over the whole container: the rule lines, the editor, the masks.
class Stack : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The children overlap fully, so which one is seen on top depends on their stacking order, set
  // in render_writing_look. The cast passes over children that are not widgets. Geometry is given
  // at a resize, so a child added later gets its size at the next one.
  void resizeEvent(QResizeEvent* event) override {
    for (QObject* child : children()) {
      if (auto* w = qobject_cast<QWidget*>(child)) w->setGeometry(rect());
    }
    QWidget::resizeEvent(event);
  }
};

}  // namespace

void fill_editor_menu(QMenu& menu, QPlainTextEdit& editor) {
  // The menu shows the selection and the clipboard as they are when it opens.
  const bool selected = editor.textCursor().hasSelection();
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  // The clipboard may hand out no data at all, hence the null check. Any format enables the item,
  // not only text.
  const bool pasteable = clip != nullptr && !clip->formats().isEmpty();
  QPointer<QPlainTextEdit> target(&editor);
  // Adds one item that runs a method of the editor. The handler copies the guarded pointer and the
  // method, since this function's locals are gone by the time the item is chosen.
  auto item = [&](const char* key, bool enabled, void (QPlainTextEdit::*run)()) {
    QAction* action = menu.addAction(ui::qs(i18n::tr(key)));
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &editor, [target, run] {
      if (target) (target->*run)();
    });
  };
  // Undo and redo stay enabled throughout; with nothing to undo or redo, Qt's methods simply do
  // nothing.
  item("action.undo", true, &QPlainTextEdit::undo);
  item("action.redo", true, &QPlainTextEdit::redo);
  menu.addSeparator();
  item("action.cut", selected, &QPlainTextEdit::cut);
  item("action.copy", selected, &QPlainTextEdit::copy);
  item("action.paste", pasteable, &QPlainTextEdit::paste);
  menu.addSeparator();
  item("action.select_all", true, &QPlainTextEdit::selectAll);
}

// Members are set up in the order the class declares them, not the order written here. Each
// parent, such as `header_` or `status_`, must therefore be declared before the widgets made
// inside it. `masks_` starts as null because it is made in build_writing, once the text input has
// moved into the stack.
CardEditor::CardEditor(QWidget* parent, App& app)
    : QWidget(parent), app_(&app), empty_(new QWidget(this)), empty_title_(ui::plain_label(empty_)), empty_hint_(ui::plain_label(empty_)),
      main_(new QWidget(this)), header_(new QWidget(main_)), crumb_(ui::plain_label(header_, "body-crumb")),
      title_(new ui::ClickLabel(header_, "body-title")), rename_slot_(new QWidget(header_)),
      focus_button_(new ui::ClickLabel(header_, "aid-focus")), preview_button_(new ui::ClickLabel(header_, "body-preview-toggle")),
      divider_(new QWidget(header_)), second_tools_(new QWidget(header_)),
      analysis_button_(new ui::ClickLabel(second_tools_, "aid-analysis")),
      ai_button_(new ui::ClickLabel(second_tools_, "aid-ai")),
      history_button_(new ui::ClickLabel(second_tools_, "aid-history")),
      banner_(new QWidget(main_)),
      banner_text_(ui::plain_label(banner_)), disk_excerpt_(ui::plain_label(banner_, "conflict-excerpt")), column_(new QWidget(main_)),
      stack_(new Stack(column_)), rule_lines_(new RuleLines(stack_, app.editor())), masks_(nullptr), preview_(new QWidget(main_)),
      front_matter_(new ui::ClickLabel(preview_, "frontmatter")), front_matter_raw_(ui::plain_label(preview_, "frontmatter-raw")),
      preview_text_(new QTextBrowser(preview_)), preview_message_(ui::plain_label(preview_, "card-preview")),
      preview_pages_(new ui::TypesetPages(preview_, "card-preview-pages")),
      preview_truncated_(ui::plain_label(preview_, "card-preview-truncated")),
      status_(new QWidget(main_)), words_(ui::plain_label(status_, "status-words")), outline_(new ui::ElidedLabel(status_, "outline-slot")),
      save_status_(new ui::ElidedLabel(status_, "editor-status")), save_hint_(ui::plain_label(status_, "editor-save-hint")), search_(new ui::TextSearchBar(main_, app.editor()->plain_editor())) {
  setObjectName("card-editor");
  build_empty();
  auto* column = new QVBoxLayout(main_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(build_header());
  wire_header_tools();
  column->addWidget(build_banner());
  column->addWidget(search_);
  // The writing column is centred in the row and never wider than the prose width.
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  build_writing(app);
  // Side stretches take only what the column, at its widest, leaves over.
  row->addStretch(1);
  row->addWidget(column_, 10000);
  row->addStretch(1);
  build_preview();
  // The column and the preview share the row with the same weight, which works because render
  // shows just one of them at a time.
  row->addWidget(preview_, 10000);
  column->addLayout(row, 1);
  column->addWidget(build_status());

  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(empty_);
  whole->addWidget(main_);

  // When the wait ends, the figures are worked out first and notify follows, so that the next
  // render shows them. That render finds the revision and caret equal to the counted ones and does
  // not start the timer again.
  counts_timer_.setSingleShot(true);
  counts_timer_.setInterval(kCountsDelayMs);
  connect(&counts_timer_, &QTimer::timeout, this, [this] {
    if (!app_) return;
    refresh_counts();
    app_->notify();
  });
}

void CardEditor::build_empty() {
  empty_->setObjectName("body-empty");
  auto* empty_column = new QVBoxLayout(empty_);
  empty_column->setAlignment(Qt::AlignCenter);
  for (QLabel* label : {empty_title_, empty_hint_}) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    empty_column->addWidget(label);
  }
}

// Fills the header widget made by the constructor: the crumb on top, and under it a row with the
// title at one end and the tools at the other. Texts, icons and colours are left to render_header.
QWidget* CardEditor::build_header() {
  QPointer<App> owner = app_;
  header_->setObjectName("body-header");
  header_->setAttribute(Qt::WA_StyledBackground);
  auto* names = new QVBoxLayout(header_);
  names->setContentsMargins(28, 14, 28, 14);
  names->setSpacing(5);
  names->addWidget(crumb_);
  // The title, and the tools at the row's end; in a narrow window the tools wrap under the title
  // rather than being squashed beside it.
  auto* title_box = new QWidget(header_);
  auto* title_row = new QHBoxLayout(title_box);
  title_row->setContentsMargins(0, 0, 0, 0);
  title_row->addWidget(title_);
  // Hidden until render_header shows it in the title's place during a rename. Its greatest width,
  // 420, is also what the row is told to grow to then.
  rename_slot_->setObjectName("body-rename-slot");
  rename_slot_->setFixedHeight(36);
  rename_slot_->setMaximumWidth(420);
  rename_slot_->hide();
  // The slot stretches up to its cap and keeps to the left there.
  title_row->addWidget(rename_slot_, 1000);
  title_row->addStretch(1);
  title_->setCursor(Qt::PointingHandCursor);
  // The id is read at the click, so one handler serves whichever card is open at that moment.
  title_->on_click([owner] {
    if (owner && owner->save().state().editing_id) owner->cards().start_rename(*owner->save().state().editing_id, true);
  });
  // Two groups of tool buttons split by a thin rule: the writing aids, then the panels.
  auto* tools = new QWidget(header_);
  auto* header_row = new QHBoxLayout(tools);
  header_row->setContentsMargins(0, 0, 0, 0);
  header_row->setSpacing(0);
  header_row->addWidget(focus_button_, 0, Qt::AlignVCenter);
  header_row->addSpacing(6);
  header_row->addWidget(preview_button_, 0, Qt::AlignVCenter);
  divider_->setObjectName("body-tools-divider");
  divider_->setAttribute(Qt::WA_StyledBackground);
  divider_->setFixedSize(1, 16);
  header_row->addSpacing(8);
  header_row->addWidget(divider_, 0, Qt::AlignVCenter);
  header_row->addSpacing(6);
  auto* second = new QHBoxLayout(second_tools_);
  second->setContentsMargins(0, 0, 0, 0);
  second->setSpacing(6);
  second->addWidget(analysis_button_);
  second->addWidget(ai_button_);
  second->addWidget(history_button_);
  header_row->addWidget(second_tools_, 0, Qt::AlignVCenter);
  // Made without a parent, as addLayout below takes it over. The pointer is kept because
  // render_header changes how far the row may grow.
  title_row_ = new ui::EndsRow(nullptr, title_box, tools, 10);
  names->addLayout(title_row_);
  return header_;
}

void CardEditor::wire_header_tools() {
  QPointer<App> owner = app_;
  for (ui::ClickLabel* button : {focus_button_, preview_button_, history_button_, analysis_button_, ai_button_}) {
    button->setFixedSize(28, 28);
    button->setAlignment(Qt::AlignCenter);
    button->setCursor(Qt::PointingHandCursor);
  }
  ui::text_tooltip(focus_button_, "toolbar.focus_tip");
  focus_button_->on_click([owner] {
    if (owner) owner->studio().enter_focus();
  });
  ui::keyboard_button(preview_button_, ui::trq("preview.tip_render"), true, [owner] {
    if (owner) owner->exports().toggle_body_preview();
  });
  // The tip is given as a function because its text depends on whether the preview is open.
  ui::text_tooltip(preview_button_, [owner] {
    return ui::trq(owner && owner->exports().preview().body_preview_open ? "preview.tip_back_edit" : "preview.tip_render");
  });
  ui::keyboard_button(history_button_, ui::trq("toolbar.history_tip"), true, [owner] {
    if (owner) owner->timeline().toggle_history();
  });
  ui::text_tooltip(history_button_, "toolbar.history_tip");
  ui::keyboard_button(analysis_button_, ui::trq("toolbar.analysis_tip"), true, [owner] {
    if (owner) owner->analysis().toggle();
  });
  // Refused, the button says why instead of what it does.
  ui::keyboard_button(ai_button_, ui::trq("toolbar.ai_tip"), true, [owner] {
    if (owner && !owner->ai().command_disabled_reason()) owner->ai().open_panel();
  });
  ui::text_tooltip(ai_button_, [owner] {
    // The reason for a refusal is itself a translation key, so it can stand in for the usual tip's
    // key.
    const std::optional<std::string_view> refused = owner ? owner->ai().command_disabled_reason() : std::nullopt;
    return ui::trq(refused ? *refused : "toolbar.ai_tip");
  });
  ui::text_tooltip(analysis_button_, [owner] {
    const std::optional<std::string_view> refused = owner ? owner->analysis().command_disabled_reason() : std::nullopt;
    return ui::trq(refused ? *refused : "toolbar.analysis_tip");
  });
}

QWidget* CardEditor::build_banner() {
  QPointer<App> owner = app_;
  banner_->setObjectName("save-banner");
  banner_->setAttribute(Qt::WA_StyledBackground);
  banner_text_->setWordWrap(true);
  auto* banner_row = new QHBoxLayout(banner_);
  banner_row->setContentsMargins(28, 8, 28, 8);
  banner_row->setSpacing(10);
  auto* words = new QVBoxLayout();
  words->addWidget(banner_text_);
  words->addWidget(disk_excerpt_);
  banner_row->addLayout(words, 1);
  // All nine buttons are made once and stay in the layout; render_banner shows those that fit the
  // save state.
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    actions_[i] = ui::secondary_button(banner_, kActions[i].id, ui::trq(kActions[i].label));
    banner_row->addWidget(actions_[i]);
    // The save state is read after the chosen method returns. A choice that leaves the card failed
    // or in conflict keeps the keyboard where it is, since there may be another choice to make in
    // the banner.
    connect(actions_[i], &QPushButton::clicked, this, [owner, run = kActions[i].run] {
      if (!owner) return;
      (owner->save().*run)();
      // The choice made, the keyboard goes back to the text at its caret, not to the banner's
      // button, which hides.
      if (owner->save().state().editing_id && owner->save().state().save_state == SaveState::clean) {
        owner->frame().return_focus_to_writing();
      }
    });
  }
  return banner_;
}

// Moves the app's text input into the stack and hangs the masks, counts and repaints on it.
// Without a plain editor inside the input, the event filters, the live counts and the repaint
// signals are left out; refresh_counts allows for that.
void CardEditor::build_writing(App& app) {
  column_->setObjectName("writing-column");
  column_->setAttribute(Qt::WA_StyledBackground);
  auto* inside = new QVBoxLayout(column_);
  inside->setContentsMargins(28, 20, 28, 20);
  inside->addWidget(stack_);
  TextInput* input = app.editor();
  input->setParent(stack_);
  masks_ = new FocusMasks(stack_, input);
  if (QPlainTextEdit* plain = input->plain_editor()) {
    plain->setFrameShape(QFrame::NoFrame);
    plain->document()->setDocumentMargin(0);
    // The filter goes on both the editor and its viewport, because eventFilter watches for focus
    // changes on either one.
    plain->installEventFilter(this);
    plain->viewport()->installEventFilter(this);
    // LiveCounts gets a way to ask whether the highlighter is recolouring at that moment, so that
    // such a change can be told from one to the text. With no highlighter the answer is false.
    editor::MarkdownHighlighter* colours = input->highlighter();
    live_counts_ = new LiveCounts(plain->document(), [colours] { return colours != nullptr && colours->recolouring(); });
    // The masks follow the caret, so a move of it repaints them even when no text changed.
    // qOverload picks the form of update that takes no arguments.
    connect(plain, &QPlainTextEdit::cursorPositionChanged, masks_, qOverload<>(&QWidget::update));
    // A `dy` other than zero means the text has scrolled, and the rule lines have to move with it.
    // The masks are repainted on each request, scrolled or not.
    connect(plain, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
      if (dy != 0) rule_lines_->update();
      masks_->update();
    });
  }
  input->set_context_menu([input](QMenu& menu) {
    if (QPlainTextEdit* plain = input->plain_editor()) fill_editor_menu(menu, *plain);
  });
}

// Puts the widgets for both kinds of preview in one column: the text browser with its front matter
// lines, and the typeset pages with their message and cut-off note. render_preview chooses which
// of them show.
void CardEditor::build_preview() {
  QPointer<App> owner = app_;
  preview_->setObjectName("body-preview");
  auto* preview_column = new QVBoxLayout(preview_);
  preview_column->setContentsMargins(28, 14, 28, 0);
  front_matter_->setWordWrap(false);
  front_matter_->on_click([owner] {
    if (owner) owner->exports().toggle_front_matter();
  });
  preview_column->addWidget(front_matter_);
  preview_column->addWidget(front_matter_raw_);
  preview_text_->setObjectName("body-preview-md");
  // Keeps the browser from following a clicked link itself, which would replace the card's text
  // with the link's target.
  preview_text_->setOpenLinks(false);
  preview_text_->setFrameShape(QFrame::NoFrame);
  preview_column->addWidget(preview_text_, 1);
  preview_column->addWidget(preview_message_);
  preview_column->addWidget(preview_pages_, 1);
  preview_column->addWidget(preview_truncated_);
  preview_pages_->on_link([owner](const std::string& url) {
    if (owner) owner->exports().open_page_link(url);
  });
}

QWidget* CardEditor::build_status() {
  status_->setObjectName("body-status");
  status_->setAttribute(Qt::WA_StyledBackground);
  status_->setFixedHeight(32);
  // The three items spread to both ends; the hint follows the save state.
  status_row_ = new ui::FitRow(status_, 12);
  status_row_->setContentsMargins(28, 0, 28, 0);
  // The flag is true for the two elided labels, the same two that the steps below shorten before
  // they are left out.
  status_row_->add(words_, false);
  status_row_->add(outline_, true);
  status_row_->add(save_status_, true);
  status_row_->add(save_hint_, false);
  // A narrow window keeps what an author reads while writing: the hint goes first, then the
  // section's title shortens and goes, then the save state shortens; the count goes last but one.
  using Step = ui::FitRow::Step;
  status_row_->give_way({{save_hint_, Step::leave_out},
                         {outline_, Step::shorten},
                         {outline_, Step::leave_out},
                         {save_status_, Step::shorten},
                         {words_, Step::leave_out},
                         {save_status_, Step::leave_out}});
  outline_->keep_visible(4);
  save_status_->keep_visible(4);
  // A hover background and a click, as a button of the kit has.
  outline_->setAttribute(Qt::WA_Hover);
  outline_->setCursor(Qt::PointingHandCursor);
  outline_->installEventFilter(this);
  return status_;
}

// Returning true ends the event here; the other paths fall through to the base class, so the
// editor still receives its focus, hide and unclaimed key events.
bool CardEditor::eventFilter(QObject* watched, QEvent* event) {
  if (!app_) return QWidget::eventFilter(watched, event);
  if (watched == outline_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool left = mouse->button() == Qt::LeftButton;
    if (event->type() == QEvent::MouseButtonPress) {
      // Remembers whether the press was a left one; the release counts as a click only if it was,
      // is itself left and falls inside the label. A press dragged off the label and let go
      // elsewhere therefore does nothing.
      outline_pressed_ = left;
      return true;
    }
    const bool click = outline_pressed_ && left && outline_->rect().contains(mouse->position().toPoint());
    outline_pressed_ = false;
    if (click) app_->studio().toggle_outline();
    return true;
  }
  QPlainTextEdit* plain = app_->editor()->plain_editor();
  if (plain != nullptr && watched == plain && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // When the studio takes the key as a formatting command, the editor must not see it too, or it
    // would act on the same key a second time.
    if (app_->studio().on_editor_format_key(key->key(), key->modifiers())) return true;
  }
  // The text hidden with the keyboard in it (its card vanished, the preview took its place): the
  // window must not pass the keys on to the next widget in line, the sidebar's search field; the
  // studio takes them on the next pass.
  if (plain != nullptr && watched == plain && event->type() == QEvent::Hide && plain->hasFocus()) {
    plain->clearFocus();
    app_->notify();
  }
  // The column looks different while its text has the focus, and render_writing_look reads that
  // from the editor, so a change of focus has to ask for a new pass.
  if (plain != nullptr && (watched == plain || watched == plain->viewport()) &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    app_->notify();
  }
  return QWidget::eventFilter(watched, event);
}

// Works out the word count, whether there are headings, and the section the caret is in, then
// notes the revision and caret they belong to. render_status compares against those two to tell
// whether the figures are out of date.
void CardEditor::refresh_counts() {
  QPlainTextEdit* plain = app_->editor()->plain_editor();
  if (plain == nullptr || live_counts_ == nullptr) return;
  const Card* edited = app_->save().state().editing_id ? app_->session().card(*app_->save().state().editing_id) : nullptr;
  live_counts_->set_format(edited ? std::optional<std::string>(edited->format) : std::nullopt);
  if (live_counts_->adds_up()) {
    words_count_ = live_counts_->written();
  } else {
    // A Typst card's code may run over lines: its count reads the whole text, away from typing.
    const std::uint64_t ask = ++typst_count_ask_;
    // The text and format are copied before the work starts, so the background job never touches
    // the editor. Until the answer comes the status line keeps its last figure, and the notify
    // then brings in the new one. The guarded pointer covers an editor closed in the meantime.
    app_->run_in_background([snapshot = app_->editor()->raw_text(), format = edited->format] { return data::word_count(snapshot.toStdString(), format); },
                            [editor = QPointer<CardEditor>(this), ask](App& app, std::size_t written) {
                              if (!editor || editor->typst_count_ask_ != ask) return;
                              editor->words_count_ = written;
                              app.notify();
                            });
  }
  has_outline_ = live_counts_->has_outline();
  const std::optional<std::string> section = live_counts_->section_at(plain->textCursor().block());
  // Headings exist but none stands at or above the caret: render_status then shows its own wording
  // for that. With no headings at all this is false and the outline label is not wanted.
  before_first_heading_ = has_outline_ && !section;
  section_ = section && edited ? shown_heading(*section, edited->format) : section.value_or(std::string());
  counted_revision_ = plain->document()->revision();
  counted_caret_ = plain->textCursor().position();
}

// Decides from the outside in: nothing while no card is edited or a project is opening, a short
// message when the item is not a file, and otherwise the full editor. The parts called below rely
// on these checks, for they dereference the edited card's id and the card itself.
void CardEditor::render(const App& app, const Palette& pal) {
  const bool editing = app.save().state().editing_id.has_value() && !app.session().state().opening_path;
  setVisible(editing);
  if (!editing) return;
  const bool file = app.cards().editing_is_file();
  empty_->setVisible(!file);
  main_->setVisible(file);
  app.editor()->setVisible(file);
  if (!file) {
    empty_title_->setText(ui::trq("body.empty_title"));
    empty_hint_->setText(ui::trq("body.empty_hint"));
    ui::set_role(empty_title_, "editor-empty-title");
    ui::set_role(empty_hint_, "editor-empty-hint");
    return;
  }
  const bool focus = app.frame().state().focus_mode;
  header_->setVisible(!focus);
  status_->setVisible(!focus);
  // The title and the text share the prose family; the preference is read once for both.
  const QString prose_family = app.shell().prose_family();
  if (!focus) render_header(app, pal, prose_family);
  render_banner(app);
  const bool previewing = app.exports().preview().body_preview_open;
  // Compared with the last request handled, so one request opens the bar once and not on each
  // pass. It is marked as handled even during a preview, so it does not open the bar later when
  // the preview closes.
  if (search_applied_ != app.studio().state().text_search_request) {
    search_applied_ = app.studio().state().text_search_request;
    if (!previewing) search_->open(ui::qs(app.editor()->selected_text()));
  }
  if (previewing) search_->hide();
  search_->render();
  // Hiding the column while its text has the keyboard sends the editor a hide event, which
  // eventFilter answers by giving up the focus.
  column_->setVisible(!previewing);
  preview_->setVisible(previewing);
  if (previewing) {
    render_preview(app);
  } else {
    render_writing(app, pal, prose_family);
  }
  if (!focus) render_status(app);
}

// Sets colours, fonts and roles again through the functions that the render methods end with. None
// of them reads the edited card, so this also works with no card open.
void CardEditor::dress(const App& app, const Palette& pal) {
  const QString prose_family = app.shell().prose_family();
  render_header_look(app, pal, prose_family);
  render_writing_look(app, pal, prose_family);
  render_status_look(app);
}

void CardEditor::render_header(const App& app, const Palette& pal, const QString& prose_family) {
  const Card* edited = app.session().card(*app.save().state().editing_id);
  std::string crumb = studio::has_name(app.session().project() ? app.session().project()->title() : std::string());
  for (const std::string& folder : data::ancestor_titles(app.session().state().list, edited->id)) crumb += "　/　" + folder;
  crumb_->setText(ui::qs(crumb));
  // Three things must hold: a rename is under way, its second value is true, and it is for this
  // card. A rename of the same card with that value false leaves the title in view.
  const bool renaming_here = app.cards().state().renaming && app.cards().state().renaming->second && app.cards().state().renaming->first == edited->id;
  title_->setVisible(!renaming_here);
  rename_slot_->setVisible(renaming_here);
  title_row_->set_grow(renaming_here ? rename_slot_->maximumWidth() : 0);
  title_->setText(ui::qs(studio::has_name(edited->title)));
  render_header_look(app, pal, prose_family);
}

void CardEditor::render_header_look(const App& app, const Palette& pal, const QString& prose_family) {
  ui::set_role(crumb_, "editor-crumb");
  // The title is set in the prose family the author chose, which the theme's sheet cannot know.
  QFont title_font(prose_family);
  title_font.setPixelSize(22);
  title_font.setWeight(QFont::DemiBold);
  if (title_->font() != title_font) title_->setFont(title_font);
  ui::set_role(title_, "editor-title");
  // The icon is drawn in a palette colour, so it has to be made again when the theme or the
  // button's state changes; the role covers the rest of the look.
  const auto tool = [&](ui::ClickLabel* button, const char* icon, bool active) {
    ui::set_pixmap(button, icon_pixmap(icon, ui::qcolor(active ? pal.accent_ink : pal.ink_soft), 16));
    ui::set_role(button, active ? "editor-tool-on" : "editor-tool");
  };
  tool(focus_button_, "icons/maximize.svg", app.frame().state().focus_mode);
  const bool previewing = app.exports().preview().body_preview_open;
  tool(preview_button_, previewing ? "icons/eye-off.svg" : "icons/eye.svg", previewing);
  const QString preview_name = ui::trq(previewing ? "preview.tip_back_edit" : "preview.tip_render");
  if (preview_button_->accessibleName() != preview_name) preview_button_->setAccessibleName(preview_name);
  tool(history_button_, "icons/tessomar-history.svg", app.timeline().history_open());
  // A panel's button whose command is refused now is drawn faint and takes no pointer.
  const auto panel_tool = [&](ui::ClickLabel* button, const char* icon, bool refused, bool active) {
    // A refusal wins over an open panel: a button that is both is drawn faint, not as active.
    if (refused) {
      ui::set_pixmap(button, icon_pixmap(icon, ui::qcolor(pal.ink_faint), 16));
      ui::set_role(button, "editor-tool-refused");
    } else {
      tool(button, icon, active);
    }
    button->setCursor(refused ? Qt::ArrowCursor : Qt::PointingHandCursor);
  };
  panel_tool(analysis_button_, "icons/chart-pie.svg", app.analysis().command_disabled_reason().has_value(),
             app.analysis().state().open);
  panel_tool(ai_button_, "icons/tessomar-sparkles.svg", app.ai().command_disabled_reason().has_value(),
             app.ai().state().panel_open);
}

// The top right corner of the panel tools, in the coordinates of `in`, which must be an ancestor
// of these tools for mapTo to work.
QPoint CardEditor::history_anchor(QWidget* in) const {
  return second_tools_->mapTo(in, QPoint(second_tools_->width(), 0));
}

void CardEditor::render_banner(const App& app) {
  const Shown shown = shown_for(app.save().state(), project_folder_name(app));
  banner_->setVisible(!shown.banner.empty());
  // A hidden banner keeps its old text and buttons; they are set afresh before it is shown again.
  if (shown.banner.empty()) return;
  banner_text_->setText(ui::qs(shown.banner));
  // The excerpt needs both the conflict state and the outside text; without the text the banner
  // shows its message and buttons alone.
  const bool with_excerpt = app.save().state().save_state == SaveState::changed_on_disk && app.save().state().conflict_disk_text;
  disk_excerpt_->setVisible(with_excerpt);
  if (with_excerpt) {
    disk_excerpt_->setText(ui::qs(
        i18n::trf("body.conflict_disk_label", {{"excerpt", disk_excerpt(*app.save().state().conflict_disk_text)}})));
  }
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    // The string_view makes the search compare the ids' characters; two plain pointers would be
    // compared by address.
    const bool offered = std::find(shown.actions.begin(), shown.actions.end(), std::string_view(kActions[i].id)) !=
                         shown.actions.end();
    actions_[i]->setVisible(offered);
    // Set on each pass, so the labels follow a change of language.
    actions_[i]->setText(ui::trq(kActions[i].label));
  }
  const bool danger = app.save().state().save_state == SaveState::failed || app.save().state().save_state == SaveState::deleted_on_disk;
  ui::set_role(banner_, danger ? "editor-banner-danger" : "editor-banner-warn");
  ui::set_role(banner_text_, danger ? "editor-banner-text-danger" : "editor-banner-text-warn");
  ui::set_role(disk_excerpt_, "editor-disk-excerpt");
}

void CardEditor::render_writing(const App& app, const Palette& pal, const QString& prose_family) {
  const Card* edited = app.session().card(*app.save().state().editing_id);
  // Markdown is coloured; plain text and Typst cards are shown as they are.
  if (editor::MarkdownHighlighter* colours = app.editor()->highlighter()) {
    colours->set_markdown(tessomar_common::card_format(edited->format) == tessomar_common::CardFormat::md);
  }
  render_writing_look(app, pal, prose_family);
}

void CardEditor::render_writing_look(const App& app, const Palette& pal, const QString& prose_family) {
  TextInput* input = app.editor();
  QPlainTextEdit* plain = input->plain_editor();
  const ProseLayout& prose = app.shell().look().prose;
  column_->setMaximumWidth(static_cast<int>(prose.max_width));
  const bool focused = plain != nullptr && plain->hasFocus();
  ui::set_role(column_, focused ? "editor-column-focused" : "editor-column");
  QFont font(prose_family);
  font.setPixelSize(static_cast<int>(prose.font_size));
  if (plain != nullptr) {
    // The font is set only when it differs, so a pass that changes nothing leaves the editor
    // alone.
    if (plain->font() != font) plain->setFont(font);
    input->set_line_height(prose.line_slot());
    ui::set_role(plain, "editor-text");
  }
  // Keyed to the kit actually installed, not the theme asked for: the two differ while the
  // start-up install has not run yet, and colours taken then would stay for good.
  if (editor::MarkdownHighlighter* colours = input->highlighter(); colours != nullptr && coloured_with_kit_ != theme::kit_generation()) {
    colours->refresh_theme();
    coloured_with_kit_ = theme::kit_generation();
  }
  input->set_scroll_margin(app.frame().state().focus_mode ? 9999 : 0);
  rule_lines_->setVisible(app.shell().look().show_rule_lines);
  // The rule lines get the same font as the text, which they need to keep in step with its lines.
  rule_lines_->set_look(pal.rule, font);
  masks_->setVisible(app.frame().state().focus_mode);
  masks_->set_colour(pal.bg_raised);
  // Bottom to top the order is rule lines, text, masks: the lines must not cover the writing, and
  // the masks must.
  rule_lines_->lower();
  masks_->raise();
  masks_->update();
}

void CardEditor::render_preview(const App& app) {
  const Card* edited = app.session().card(*app.save().state().editing_id);
  const bool typst = tessomar_common::card_format(edited->format) == tessomar_common::CardFormat::typ;
  const PreviewState& preview = app.exports().preview();
  // Pages already at hand win over a running or failed typesetting, so the last good pages stay in
  // view; the message shows when there are none.
  const bool pages = typst && !preview.card_pages.empty();
  preview_message_->setVisible(typst && !pages);
  preview_pages_->setVisible(pages);
  preview_truncated_->setVisible(pages && preview.card_truncated);
  preview_text_->setVisible(!typst);
  front_matter_->setVisible(false);
  front_matter_raw_->setVisible(false);
  if (pages) {
    const studio::ShownPage shown = studio::shown_page(kMaxPageWidth, preview.card_page_size, devicePixelRatioF());
    preview_pages_->show_pages(preview.card_pages, preview.card_links, QSize(qRound(shown.width), qRound(shown.height)), 16);
    preview_truncated_->setText(ui::trq("cardpreview.truncated"));
    ui::set_role(preview_truncated_, "editor-preview-truncated");
    return;
  }
  if (typst) {
    // The first that holds is told: while typesetting runs, an older error is not shown, and an
    // error comes before a card that is too large.
    const char* key = preview.card_preview_running ? "cardpreview.typesetting"
                      : preview.card_preview_error ? "cardpreview.failed"
                      : preview.card_truncated     ? "cardpreview.too_large"
                                                   : "cardpreview.empty";
    // Repeats the test that chose the failed key, since only then is there an error whose text can
    // fill in the reason.
    preview_message_->setText(!preview.card_preview_running && preview.card_preview_error
                                  ? ui::qs(i18n::trf(key, {{"why", preview.card_preview_error->text()}}))
                                  : ui::trq(key));
    ui::set_role(preview_message_, "editor-preview-message");
    return;
  }
  // Read from the editor and not from the saved card, so the preview includes typing that has not
  // been saved yet.
  const std::string text = app.editor()->text();
  const editor::FrontMatterSplit split = editor::split_front_matter(text);
  if (split.front) {
    const bool open = app.exports().preview().front_matter_open;
    std::string head = std::string(open ? "▾ " : "▸ ") + i18n::trf("body.frontmatter_head", {{"n", std::to_string(split.front->count)}});
    // Closed, the line ends with the summary, or with the wording for empty front matter when the
    // count is 0. Open, it leaves that out, because the raw text stands below.
    if (!open) head += "  " + (split.front->count == 0 ? std::string(i18n::tr("body.frontmatter_empty")) : split.front->summary);
    front_matter_->setVisible(true);
    // Shortened to the preview's width less 80, but never below 80: at 500 wide it gets 420, at
    // 120 wide it still gets 80.
    front_matter_->setText(front_matter_->fontMetrics().elidedText(ui::qs(head), Qt::ElideRight, std::max(80, preview_->width() - 80)));
    ui::set_role(front_matter_, "editor-front-matter");
    front_matter_raw_->setVisible(open);
    front_matter_raw_->setText(ui::qs(split.front->raw));
    ui::set_role(front_matter_raw_, "editor-front-matter-raw");
  }
  preview_text_->setMarkdown(ui::qs(editor::join_wide_lines(split.body)));
  // The preview is read at the author's text size, which the theme's sheet cannot know.
  QFont preview_font;
  preview_font.setPixelSize(static_cast<int>(app.shell().look().prose.font_size));
  if (preview_text_->font() != preview_font) preview_text_->setFont(preview_font);
}

void CardEditor::render_status(const App& app) {
  // The first pass for a card counts at once; afterwards counting waits for a pause in typing.
  const std::string counted = *app.save().state().editing_id;
  // Another card has other text and another caret, so the figures noted for the last one cannot be
  // compared and the wait is skipped.
  if (counted_for_ != counted) {
    counted_for_ = counted;
    refresh_counts();
  } else if (QPlainTextEdit* plain = app.editor()->plain_editor(); plain != nullptr) {
    // Each change restarts the wait: a count of a long card reads all of it, and ran every 150 ms
    // of steady typing.
    const int revision = plain->document()->revision();
    const int caret = plain->textCursor().position();
    // While a wait runs, the comparison is with the state that started it; otherwise with the
    // state last counted. Say revision 10 was counted: typing makes 11 and starts the wait, a
    // further pass at 11 leaves it running, and 12 starts it over. Comparing with 10 throughout
    // would restart the wait on passes where nothing was typed.
    const bool changed = counts_timer_.isActive() ? revision != waiting_revision_ || caret != waiting_caret_
                                                  : revision != counted_revision_ || caret != counted_caret_;
    if (changed) {
      waiting_revision_ = revision;
      waiting_caret_ = caret;
      counts_timer_.start();
    }
  }
  words_->setText(ui::qs(i18n::trf("count.words", {{"n", std::to_string(words_count_)}})));
  status_row_->want(outline_, has_outline_);
  outline_->set_full_text(before_first_heading_ ? ui::trq("outline.before_first") : ui::qs(section_));
  const bool quiet = quiet_save(app.save().state());
  // Only the status key is used here, so the folder's name, which goes into the banner, can be
  // left empty.
  save_status_->set_full_text(ui::trq(shown_for(app.save().state(), {}).status));
  status_row_->want(save_hint_, quiet);
  save_hint_->setText(ui::trq("body.status_save_version_hint"));
  render_status_look(app);
}

void CardEditor::render_status_look(const App& app) {
  ui::set_role(outline_, "editor-outline-slot");
  const bool quiet = quiet_save(app.save().state());
  const bool danger = app.save().state().save_state == SaveState::failed || app.save().state().save_state == SaveState::deleted_on_disk;
  ui::set_role(words_, "editor-words");
  // Danger is tested first and covers failed and deleted; what is neither danger nor quiet, such
  // as a conflict or a clean card with a note, gets the warning tone.
  ui::set_role(save_status_, danger ? "editor-save-danger" : quiet ? "editor-save-quiet" : "editor-save-warn");
  ui::set_role(save_hint_, "editor-save-quiet");
}

}  // namespace tessomar_desktop
