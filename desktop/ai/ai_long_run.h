#pragma once
// The AI panel's pieces of the long-card road: the plan's confirmation card, the long card's
// typesetting card, the progress of a streamed run with its Stop control, the note above a
// partial result, and the notice of a finished run whose companion has not ended. Each is built
// from the window's state when the panel body is built, and keeps no state of its own.

#include <QPointer>
#include <QWidget>

#include <string>

namespace tessomar_desktop {

class App;

namespace ai_views {

// The shown tab's plan waiting for the author's word: its size and cost, Start and Not now.
QWidget* confirm_card(const App& app, QPointer<App> owner, QWidget* parent);
// A long card on the typesetting tab: how to lay it out on this computer, with the ways there.
QWidget* long_typeset_card(QPointer<App> owner, QWidget* parent);
// The progress of the shown tab's streamed run and its Stop control (or the stopping note); an
// empty widget without a streamed run.
QWidget* progress_view(const App& app, QPointer<App> owner, QWidget* parent);
// A note on a partial result, shown as given, as the element `id`: the one above the result, and
// the one in a batch accept's confirmation.
QWidget* partial_note(const std::string& note, const char* id, QWidget* parent);
// A finished run's companion has been ending for a long time: the notice and the release button.
QWidget* stuck_notice(const App& app, QPointer<App> owner, QWidget* parent);

}  // namespace ai_views
}  // namespace tessomar_desktop
