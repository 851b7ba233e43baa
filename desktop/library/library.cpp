#include "desktop/library/library.h"

#include "common/process.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::library {

Library::Library(App& app) : Feature(app) {
  new_project_title_input_ = app.make_input(
      {"new_project_title_input", "np.title_placeholder", TextInput::Mode::single_line, 1, 1, true});
  projects_search_input_ = app.make_input(
      {"projects_search_input", "projects.search_placeholder", TextInput::Mode::single_line, 1, 1, true});
  psettings_title_input_ = app.make_input(
      {"psettings_title_input", "psettings.title_placeholder", TextInput::Mode::single_line, 1, 1, true});
  psettings_author_input_ = app.make_input(
      {"psettings_author_input", "psettings.author_placeholder", TextInput::Mode::single_line, 1, 1, true});
  state_.rows_cancel = tessomar_common::process::make_cancel_flag();
  state_.lifecycle.storage_cancel = tessomar_common::process::make_cancel_flag();
  TextInput* search = projects_search_input_;
  query_subscription_ = QObject::connect(search, &TextInput::changed, &app, [this, search] {
    state_.projects_query = search->text();
    state_.projects_page = 0;
    changed();
  });
}

Library::~Library() { QObject::disconnect(query_subscription_); }

void Library::reset_for_project() {
  state_.trash.purge.reset();
  changed();
  App& a = app();
  if (!a.session().project()) return;
  // The figures are the open project's. Reading the library runs two companion children, one of
  // which reads the whole project for its figures: beside the first frame they took the cores that
  // frame was drawn on. The studio shows neither the list nor the figures, so there the read starts
  // once that frame is drawn.
  if (a.shell().state().screen == Screen::studio) {
    a.after_next_draw([this] { refresh(); });
  } else {
    refresh();
  }
}

bool Library::refuses_screen_change() {
  if (!state_.lifecycle.storage_migrating) return false;
  app().flash(i18n::tr("toast.migrating_project"));
  return true;
}

void Library::after_rescan(bool /*manual*/, bool list_replaced) {
  // A rescan that found nothing new changes no figure: no companion is asked for one.
  const Screen shown = app().shell().state().screen;
  if (list_replaced && (shown == Screen::home || shown == Screen::projects)) refresh();
}

void Library::card_text_written() {
  const Screen shown = app().shell().state().screen;
  if (shown == Screen::home || shown == Screen::projects) refresh();
}

void Library::screen_changed(Screen /*from*/, Screen to) {
  close_new_project();
  if (to == Screen::home || to == Screen::projects) refresh();
  // The trash page lists the trashed projects beside the card trash: both are read when it shows.
  if (to == Screen::trash) refresh_trash();
}

void Library::node_action_chosen(NodeAction action, const std::string& /*id*/) {
  if (action == NodeAction::ProjectSettings && app().session().project()) {
    open_project_settings(app().session().state().project_path);
  }
}

bool Library::shows_window_dialog() const {
  return state_.new_project_open || state_.project_settings_form.has_value() || state_.delete_project_confirm.has_value() ||
         state_.trash.purge.has_value() || state_.lifecycle.storage_migrating ||
         state_.lifecycle.init_confirm.has_value() || state_.lifecycle.init_progress.has_value() ||
         state_.lifecycle.deinit_confirm.has_value();
}

}  // namespace tessomar_desktop::library
