#include "desktop/ai/ai.h"
#include "desktop/ai/ai_result.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/frame/frame.h"
#include "desktop/settings/settings.h"

namespace tessomar_desktop::ai {

void Ai::add_to_window(Surfaces& window) {
  // A failed generation of a style says, as an AI run does, where the text went and what it cost.
  app().settings().ai_failure_text.answer([](const Failure& failure) {
    std::optional<std::string> bill;
    if (failure.raw) bill = bill_line(read_run_bill(0, *failure.raw));
    const std::string said = failure.shown().text();
    return bill ? said + "\n" + *bill : said;
  });
  window.on_escape(EscapeStep::panel, [this](App& a) {
    if (!dismiss()) return false;
    a.frame().return_focus_to_writing();
    return true;
  });
}

}  // namespace tessomar_desktop::ai
