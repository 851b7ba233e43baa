#pragma once
// The statistics panel beside the editor: a header (title, the selected card's name, the close
// button), the strip of five tabs (only once there are figures), and a scrolling body with the
// sections of the chosen tab, the empty hint, or the line that says the figures are on their way.
// The body is built again only when what it shows changed, not at every render pass.

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>

#include "desktop/app/app_types.h"
#include "desktop/look/theme.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessomar_desktop {

class App;
namespace ui {
class ClickLabel;
}

class AnalysisPanel : public QWidget {
  Q_OBJECT
 public:
  AnalysisPanel(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  // What the body was last built for: the refresh and its state, the tab, the theme, the language.
  using BodyKey = std::tuple<Generation, bool, bool, bool, bool, int, int, bool>;

  void render_tabs(const App& app);
  void build_body(const App& app, const Palette& pal);

  QWidget* header_;
  QLabel* title_;
  QLabel* card_name_;
  ui::ClickLabel* close_;
  QWidget* strip_;
  std::array<QWidget*, 5> tabs_{};
  std::array<QLabel*, 5> tab_labels_{};
  std::array<QWidget*, 5> tab_bars_{};
  QScrollArea* body_;
  std::optional<BodyKey> built_;
};

}  // namespace tessomar_desktop
