#pragma once
// The AI assistant panel beside the editor: a header (title, close), the strip of four tabs, and a
// scrolling body with the lifecycle block (the result's card, another tab at work, stopping,
// clearing and running again) and the shown tab's content (the running line, the intro or the
// result, and the run area with its run button); a footer holds the run record's line. The body is
// built again only when what it shows changed, not at every render pass. A check or polish result
// shows the review bar, the held-back findings and the suggestion rows (ai_suggestions.h).

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "desktop/ai/ai_result.h"
#include "desktop/app/app_types.h"
#include "desktop/components/drawn_from.h"
#include "desktop/look/theme.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tessomar_desktop {

class App;
namespace ai {
class Ai;
}
namespace ui {
class ClickLabel;
class FlowLayout;
}

class AiPanel : public QWidget {
  Q_OBJECT
 public:
  AiPanel(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // Gives the keyboard to the suggestion list when the AI feature asked for it since the last call.
  // The studio calls it after its own focus moves of the pass.
  void apply_list_focus(const App& app);

 protected:
  // The suggestion list's arrow keys walk its suggestions.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The constructor's steps, top to bottom: the header with its close mark, the tab strip, the
  // scrolling body, and the typesetting tab's request form, which a pass places in the body.
  QWidget* build_header();
  QWidget* build_tabs();
  QWidget* build_scroll();
  void build_request_form(App& app);
  void build_body(const App& app);
  // `b` with `click` run on the AI feature when it is pressed.
  QPushButton* wired(QPushButton* b, void (*click)(ai::Ai&));
  // The result's card, another tab at work, stopping, and the question before clearing or running again.
  QWidget* lifecycle_block(const App& app, QWidget* parent);
  // What the shown tab shows under the lifecycle block, added to `column`; the suggestion list
  // when one is shown.
  QWidget* tab_content(const App& app, QWidget* content, QVBoxLayout* column);
  QWidget* suggestions_view(const App& app, const ai::Suggestions& found, QWidget* content,
                            QVBoxLayout* column);
  void report_view(const ai::Report& report, QWidget* content, QVBoxLayout* column);
  void typst_view(const App& app, const ai::TypstOutput& out, QWidget* content, QVBoxLayout* column);
  QWidget* run_area(const App& app, QWidget* parent);
  // The typesetting form's save pill and saved-request chips, which follow the box's text and the
  // saved list at every pass, whatever the body shows.
  void render_prompts(const App& app);
  // The imagery of a report: a group per major category, each a row of capsules.
  QWidget* imagery_block(const std::vector<ai::ImageryItem>& items, QWidget* parent);

  QPointer<App> app_;
  QWidget* header_;
  QLabel* title_;
  ui::ClickLabel* close_;
  QWidget* strip_;
  std::array<ui::ClickLabel*, 4> tabs_{};
  QScrollArea* body_;
  // The typesetting tab's request form: the request box lives in it from one body to the next.
  QWidget* request_form_;
  std::array<ui::ClickLabel*, 7> examples_{};
  ui::ClickLabel* save_prompt_;
  ui::FlowLayout* chips_flow_;
  // The saved-request chips shown, by slug in the listing's order: each is kept while its request
  // is listed, and its name drawn at every pass.
  struct PromptChip {
    std::string slug;
    QWidget* pill;
    ui::ClickLabel* name;
  };
  PromptChip prompt_chip(const std::string& slug);
  std::vector<PromptChip> prompt_chips_;
  // The typesetting tab's way to a typesetting style made from its request.
  ui::ClickLabel* make_style_ = nullptr;
  QLabel* footer_;
  // What the body was drawn from; none while no run state shows.
  std::optional<ui::DrawnFrom> built_;
  // The scroll position is given back only once the body has its new content laid out.
  bool restoring_scroll_ = false;
  // The located suggestion the list was last built with, to bring a newly located one into view.
  std::optional<std::size_t> located_;
  Generation list_focus_applied_ = 0;
};

}  // namespace tessomar_desktop
