// Invitation links handed over by the system, and the join dialog's state.

#include <chrono>

#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/rooms.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/open_urls.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::rooms {

bool Rooms::overlay_in_the_way() const {
  asking_others_ = true;
  const bool covered = app().shell().shell_covered() || app().settings().typesetting_dialog_open();
  asking_others_ = false;
  return covered;
}

bool Rooms::link_already_shown(const std::string& link) const {
  const std::optional<JoinCollab>& join = state_.join;
  return join && join->from_link && join->link == link && join_link_input_->text() == link;
}

void Rooms::take_link_from_system(const std::string& link) {
  if (link_already_shown(link)) return;
  if (overlay_in_the_way()) {
    // The author is busy with something else: the next drain offers the link again.
    open_urls::put_link_back(link);
    return;
  }
  app().shell().bring_window_forward();
  show_link(link);
}

void Rooms::show_link(const std::string& link) {
  App& a = app();
  TextInput& link_input = *a.rooms().join_link_input();
  if (state_.join) {
    const std::string typed = link_input.text();
    if (!typed.empty() && typed != state_.join->link) {
      // The author is filling in a link of their own: theirs stays, the new one goes.
      a.flash(i18n::tr("join.from_link_kept_yours"));
      return;
    }
  }
  if (!a.settings().typesetting_dialog_open()) {
    state_.join_generation += 1;
    state_.join = JoinCollab{};
    link_input.clear();
    a.rooms().join_title_input()->clear();
    changed();
  }
  link_input.set_text(link);
  if (state_.join) {
    state_.join->from_link = true;
    state_.join->reading = true;
    state_.join->link = link;
  }
  changed();
  read_link_facts_of(link);
}

void Rooms::read_link_facts_of(const std::string& link) {
  const Generation gen = state_.join_generation;
  app().run_in_background(
      [link, limit = link_check_limit] {
        return jobs::call({"--json", "collab", "link-info", "-"}, {.limit = limit, .input = link});
      },
      [this, gen](App& a, Fallible<jobs::Value> answer) {
        std::optional<JoinCollab>& join = state_.join;
        // A dialog closed, renewed or edited since has no use for these facts.
        if (gen != state_.join_generation || !join || join->link != a.rooms().join_link_input()->text()) return;
        join->reading = false;
        if (answer) {
          join->facts = read_link_facts(answer.value());
        } else if (!join->busy) {
          join->problem = link_problem_text(answer.error());
        }
        changed();
      });
}

void Rooms::toggle_join_details() {
  if (!state_.join) return;
  state_.join->details_open = !state_.join->details_open;
  changed();
}

}  // namespace tessomar_desktop::rooms
