// The prose font the author picked: registered with the font database on a background task, and
// the fonts the card editor sets its text in.

#include <iostream>

#include "desktop/app/app.h"
#include "desktop/look/font_register.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::shell {

namespace fs = std::filesystem;

// Registers the picked family at most once at a time: started holds the families being tried or
// already settled, and on_prose_font_result removes one whose outcome was missing.
void Shell::register_prose_font() {
  ProseFonts& fonts = state_.look.prose_fonts;
  std::optional<std::string> family = selected_prose_family(app().prefs());
  if (!family) return;
  if (fonts.started.count(*family) != 0) {
    // The running task may yet end as missing, so the request is remembered and repeated when a
    // result arrives.
    if (fonts.in_flight != 0) fonts.rerun = true;
    return;
  }
  std::optional<std::vector<fs::path>> paths = font_files_of(*family);
  if (!paths) return;
  fonts.started.insert(*family);
  fonts.in_flight += 1;
  // The task works on copies of the family, paths and database, so it does not touch state_ from
  // another thread.
  app().run_in_background([family = *family, paths = std::move(*paths), db = state_.look.font_database] {
    return register_font_files(family, paths, db);
  }, [this, family = *family](App&, FontOutcome outcome) { on_prose_font_result(family, outcome); });
}

void Shell::on_prose_font_result(const std::string& family, FontOutcome outcome) {
  ProseFonts& fonts = state_.look.prose_fonts;
  if (fonts.in_flight > 0) fonts.in_flight -= 1;
  if (outcome == FontOutcome::missing) {
    // Lets a later call try this family again; the other outcomes leave it in started.
    fonts.started.erase(family);
  } else if (outcome == FontOutcome::registered) {
    fonts.registered.insert(family);
    changed();
  } else if (std::optional<std::string> line = font_diagnostic(outcome, family)) {
    std::cerr << *line << "\n";
  }
  if (fonts.rerun) {
    // Cleared before the call, since register_prose_font may set it again while another task is in
    // flight.
    fonts.rerun = false;
    register_prose_font();
  }
}

QString Shell::prose_family() const {
  return QString::fromStdString(
      family_for_interface(selected_prose_family(app().prefs()), state_.look.prose_fonts.registered));
}

QFont Shell::prose_text_font() const {
  QFont prose(prose_family());
  // The cast drops the fraction: 17.5 becomes 17.
  prose.setPixelSize(static_cast<int>(state_.look.prose.font_size));
  return prose;
}

QFont Shell::prose_title_font() const {
  QFont title = prose_text_font();
  title.setPixelSize(22);
  title.setWeight(QFont::DemiBold);
  return title;
}

}  // namespace tessomar_desktop::shell
