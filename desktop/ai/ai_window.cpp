#include "desktop/ai/ai.h"
#include "desktop/ai/ai_result.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/layout.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::ai {

void Ai::add_to_window(Surfaces& window) {
  // A failed generation of a style says, as an AI run does, where the text went and what it cost.
  app().settings().ai_failure_text.answer([](const Failure& failure) {
    std::optional<std::string> bill;
    if (failure.raw) bill = bill_line(read_run_bill(0, *failure.raw));
    const std::string said = failure.shown().text();
    return bill ? said + "\n" + *bill : said;
  });
  // The previews render a page at the width left beside the panels by the text: the reference card,
  // the statistics and this panel. This is the lowest floor that sees all three.
  window.on_measure([this](App& a, const WindowMeasure& measured) {
    a.exports().set_page_width(studio::page_width_px({.viewport_width = measured.width,
                                                      .focus_mode = a.frame().state().focus_mode,
                                                      .sidebar_collapsed = a.shell().look().sidebar_collapsed,
                                                      .sidebar_width = a.shell().look().sidebar_width,
                                                      .ai_panel_open = state().panel_open,
                                                      .reference_shown = a.studio().state().ref_card_id.has_value(),
                                                      .stats_open = a.analysis().state().open,
                                                      .scale_factor = measured.scale}));
    a.exports().start_wanted_previews();
  });
  window.on_escape(EscapeStep::panel, [this](App& a) {
    if (!dismiss()) return false;
    a.frame().return_focus_to_writing();
    return true;
  });
}

}  // namespace tessomar_desktop::ai
