#pragma once
// The studio's overlay layer: at most one studio overlay over the studio, drawn in a fixed order
// (a later one above an earlier one). The layer draws the split picker itself; every other overlay takes its slot here when its view is built.

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/look/theme.h"

class QLabel;
class QVBoxLayout;

namespace tessomar_desktop {

class App;
class ExportDialog;
class ImportResultDialog;
class InsertPalette;
// The find panel, the jump list and the outline.
class FindPanel;
class JumpList;
class OutlineOverlay;
class ShortcutPanel;
class UndoMergeDialog;

namespace ui {
class ClickLabel;
}

// The slots of the layer, bottom to top.
enum class StudioSlot : std::uint8_t { palettes, restore_question, split, export_dialog, import_result, shortcuts, outline, find };
inline constexpr std::size_t kStudioSlots = 8;

// The slot an overlay is drawn in; none for the history panel, which the card editor draws, and
// for none itself.
std::optional<StudioSlot> studio_slot(StudioOverlay overlay);

// A centred box below a scrim, both covering the studio.
class OverlayFrame : public QWidget {
  Q_OBJECT
 public:
  OverlayFrame(QWidget* parent, const char* scrim_id, const char* box_id, int top, int width, std::function<void()> close);
  QVBoxLayout* column() const { return column_; }
  // Sizes the box to what its overlay drew and hands the keyboard to the query input once it shows.
  // The palette is the one its overlay draws in; the box's own look comes from the theme.
  void render(const Palette& pal);
  // Hands the keys sent to `source` (an input, or the whole application) to `keys` before their
  // receiver sees them; a key it takes goes no further.
  void take_keys_of(QObject* source, std::function<bool(int key, Qt::KeyboardModifiers modifiers)> keys);
  // The header of a searching overlay: the title line with its hint, the query input, and (unless
  // `choices` is 0) a row of `choices` pills named "{prefix}-{i}", a click on one calling `pick` with its index. The input
  // takes the keyboard each time the overlay opens.
  std::vector<ui::ClickLabel*> add_search_header(QLabel* title, QLabel* hint, QWidget* input, const char* prefix,
                                                 std::uint8_t choices, std::function<void(std::uint8_t)> pick);
  // The texts and looks of that header's title line.
  static void render_search_title(QLabel* title, QLabel* hint, std::string_view title_key, const Palette& pal);
  // The widget that takes the keyboard each time the overlay opens (a searching overlay's input).
  void focus_on_open(QWidget* widget) { focus_on_open_ = widget; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool(int, Qt::KeyboardModifiers)> keys_;
  // What takes the keyboard when the overlay opens, and whether it is still to take it: the
  // overlay shows before its first drawing shows that widget, and a hidden widget takes no focus.
  QWidget* focus_on_open_ = nullptr;
  bool input_focus_pending_ = false;
  QWidget* scrim_;
  QWidget* box_;
  QVBoxLayout* column_;
  int top_;
};

class StudioOverlays : public QWidget {
  Q_OBJECT
 public:
  StudioOverlays(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // Whether any slot is shown for the current overlay.
  bool showing() const { return showing_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  InsertPalette* palette_;
  OverlayFrame* split_;
  QLabel* split_title_;
  // The split picker's rows, one per way of cutting: its label over its hint.
  std::array<ui::ClickLabel*, 3> split_rows_{};
  void render_split_rows(const Palette& pal);
  UndoMergeDialog* undo_merge_;
  ExportDialog* export_dialog_;
  ImportResultDialog* import_result_;
  // The find panel, the jump list (in the palettes' slot) and the outline.
  FindPanel* find_;
  JumpList* jump_;
  OutlineOverlay* outline_;
  // The keyboard-shortcut panel.
  ShortcutPanel* shortcuts_;
  std::array<QWidget*, kStudioSlots> slots_{};
  bool showing_ = false;
};

}  // namespace tessomar_desktop
