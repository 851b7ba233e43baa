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
#include "desktop/components/overlay_frame.h"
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
