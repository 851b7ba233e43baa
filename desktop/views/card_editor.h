#pragma once
// The card editor: what the studio shows in body mode. A header (the card's place in the project,
// its title, which renames the card on a click, and the tool buttons: focus and the preview, then
// history), the
// save road's banner, the writing column with its
// rule lines and focus masks around the text input, the card's preview in place of the editor
// when it is open, and a status line (characters, the section at the caret, the save state and the
// hint to save a version). In focus mode only the writing column stays.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "desktop/look/theme.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

namespace tessomar_desktop {

class App;
class FocusMasks;
class LiveCounts;
class RuleLines;

namespace ui {
class ClickLabel;
class ElidedLabel;
class EndsRow;
class FitRow;
class TextSearchBar;
class TypesetPages;
}

// Fills the editor's right-click menu: undo, redo, cut, copy, paste and select all, with cut and
// copy only for a selection and paste only when the clipboard holds anything.
void fill_editor_menu(QMenu& menu, QPlainTextEdit& editor);

class CardEditor : public QWidget {
  Q_OBJECT
 public:
  CardEditor(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // Gives the header, the writing column and the status line, hidden, the looks a pass gives them
  // for any card in the present state, so the first pass that shows a card finds them in place.
  void dress(const App& app, const Palette& pal);
  // Where the rename input floats while the card is renamed in the header.
  QWidget* rename_slot() const { return rename_slot_->isVisible() ? rename_slot_ : nullptr; }
  // The top right corner of the header's second tool group in `in`'s coordinates: the history
  // panel hangs from it.
  QPoint history_anchor(QWidget* in) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The constructor's steps, in the order the parts stand: each lays out its part (the header and
  // its tools, the save banner, the writing column, the preview, the status line) and connects its
  // controls to the features' operations.
  void build_empty();
  QWidget* build_header();
  void wire_header_tools();
  QWidget* build_banner();
  void build_writing(App& app);
  void build_preview();
  QWidget* build_status();
  void render_header(const App& app, const Palette& pal, const QString& prose_family);
  // The header's roles, title font and tool icons: what it shows for any card.
  void render_header_look(const App& app, const Palette& pal, const QString& prose_family);
  void render_banner(const App& app);
  void render_writing(const App& app, const Palette& pal, const QString& prose_family);
  // The writing column's roles, font and layers: what it shows for any card.
  void render_writing_look(const App& app, const Palette& pal, const QString& prose_family);
  void render_preview(const App& app);
  void render_status(const App& app);
  // The status line's roles: what it shows for any card.
  void render_status_look(const App& app);
  // The characters and the caret's section, read from the counts the edits keep once typing
  // pauses; a Typst card's characters are counted over its whole text on a worker.
  void refresh_counts();

  // The window state outlives none of the widgets reliably while the window closes.
  QPointer<App> app_;
  QWidget* empty_;
  QLabel* empty_title_;
  QLabel* empty_hint_;
  QWidget* main_;
  QWidget* header_;
  QLabel* crumb_;
  ui::ClickLabel* title_;
  QWidget* rename_slot_;
  ui::EndsRow* title_row_ = nullptr;
  ui::ClickLabel* focus_button_;
  ui::ClickLabel* preview_button_;
  QWidget* divider_;
  QWidget* second_tools_;
  // Made in the order they are drawn, which is the order Tab walks them.
  ui::ClickLabel* analysis_button_;
  ui::ClickLabel* ai_button_;
  ui::ClickLabel* history_button_;
  QWidget* banner_;
  QLabel* banner_text_;
  QLabel* disk_excerpt_;
  // Every action of every banner; a pass shows those of the current state.
  std::array<QPushButton*, 9> actions_;
  QWidget* column_;
  QWidget* stack_;
  RuleLines* rule_lines_;
  FocusMasks* masks_;
  QWidget* preview_;
  ui::ClickLabel* front_matter_;
  QLabel* front_matter_raw_;
  QTextBrowser* preview_text_;
  QLabel* preview_message_;
  // A Typst card's typeset pages, and the note that they stop early.
  ui::TypesetPages* preview_pages_;
  QLabel* preview_truncated_;
  QWidget* status_;
  ui::FitRow* status_row_ = nullptr;
  QLabel* words_;
  ui::ElidedLabel* outline_;
  bool outline_pressed_ = false;
  ui::ElidedLabel* save_status_;
  QLabel* save_hint_;
  ui::TextSearchBar* search_;
  std::uint64_t search_applied_ = 0;
  // Kept from the editor's edits; owned by its document.
  LiveCounts* live_counts_ = nullptr;
  // Which count of a Typst card's whole text is the latest asked for.
  std::uint64_t typst_count_ask_ = 0;
  QTimer counts_timer_;
  std::string counted_for_;
  int counted_revision_ = -1;
  int counted_caret_ = -1;
  // What the text and caret were when the count's wait last started.
  int waiting_revision_ = -1;
  int waiting_caret_ = -1;
  std::uint64_t words_count_ = 0;
  std::string section_;
  bool before_first_heading_ = false;
  bool has_outline_ = false;
  // The kit install the Markdown colours were taken from; none before the first colouring.
  std::optional<std::uint64_t> coloured_with_kit_;
};

}  // namespace tessomar_desktop
