#pragma once
// What the AI panel shows of a check or polish result's suggestions: the review bar (counts, batch
// accept and ignore with their confirmation, the batch undo, or the waiting line), the box of
// findings held back by the author's rules, and one row per suggestion with its own controls. All
// are drawn from the shown tab's state; each control calls one operation of the AI feature.

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <string>
#include <vector>

#include "desktop/ai/ai_result.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

class App;

namespace ai_views {

// The review bar above the suggestion list.
QWidget* review_bar(const App& app, QPointer<App> owner, const std::vector<ai::AiSpan>& spans, QWidget* parent);
// The collapsible box of held-back findings; call only with a list that is not empty.
QWidget* held_back_box(const App& app, QPointer<App> owner, const std::vector<ai::Blocked>& blocked, QWidget* parent);
// The row of the suggestion at `index` of a result of `tab`.
QWidget* suggestion_row(const App& app, QPointer<App> owner, std::size_t index, const ai::AiSpan& span, ai::AiTab tab,
                        QWidget* parent);

}  // namespace ai_views
}  // namespace tessomar_desktop
