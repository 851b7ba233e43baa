// The new-project dialog: a template and a title, and a project made from them in the projects
// folder and opened.

#include <algorithm>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/template_texts.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "workspace/location.h"
#include "workspace/templates.h"

namespace tessomar_desktop::library {

namespace {

// The template chosen whenever the dialog opens, and the value the state goes back to when it
// closes.
constexpr const char* kBlank = "blank";

std::optional<tessomar_workspace::Template> find_template(const std::string& id) {
  for (tessomar_workspace::Template& t : tessomar_workspace::templates()) {
    if (t.id == id) return std::move(t);
  }
  return std::nullopt;
}

std::string title_for(const std::string& id) {
  if (std::optional<tessomar_workspace::Template> t = find_template(id)) return template_name(*t);
  return std::string(i18n::tr("dialog.new_project_fallback_name"));
}

}  // namespace

void Library::open_new_project() {
  state_.new_project_open = true;
  state_.new_project_template = kBlank;
  // A new number each time the dialog opens makes its next render() move the keyboard to the title
  // once.
  state_.new_project_focus_request += 1;
  new_project_title_input_->set_text(title_for(kBlank));
  changed();
}

void Library::close_new_project() {
  state_.new_project_open = false;
  state_.new_project_template = kBlank;
  changed();
}

// Choosing a template also overwrites the title typed so far; an id without a template gives the
// fallback name.
void Library::choose_template(const std::string& id) {
  state_.new_project_template = id;
  new_project_title_input_->set_text(title_for(id));
  changed();
}

// The dialog marks the category of the chosen template, so choosing a category means choosing its
// first template. A category without templates changes nothing.
void Library::choose_template_category(tessomar_workspace::TemplateCategory category) {
  const std::vector<tessomar_workspace::Template> all = tessomar_workspace::templates();
  auto first = std::find_if(all.begin(), all.end(), [&](const auto& t) { return t.category == category; });
  if (first != all.end()) choose_template(first->id);
}

// Each early return leaves the dialog open with the template and the title as they were, so the
// author can try again; the state is reset only once the project exists.
void Library::create_project() {
  App& a = app();
  if (state_.lifecycle.storage_migrating) {
    a.flash(i18n::tr("toast.migrating_storage"));
    return;
  }
  const std::string id = state_.new_project_template;
  if (!find_template(id)) {
    a.flash(i18n::tr("toast.pick_template_first"));
    return;
  }
  if (!a.save().ensure_saved()) return;
  std::string title(tessomar_common::utf8::trim(a.library().new_project_title_input()->text()));
  // A title of blanks alone is empty after the trim and takes the template's name.
  if (title.empty()) title = title_for(id);
  auto created =
      tessomar_workspace::create_project_unique(tessomar_workspace::location::projects_dir(), title, id);
  if (!created) {
    a.flash_err(i18n::trf("toast.create_project_failed", {{"e", i18n::error_text(created.error())}}));
    return;
  }
  state_.new_project_open = false;
  state_.new_project_template = kBlank;
  a.library().new_project_title_input()->clear();
  changed();
  // The path is made valid UTF-8 once, and the same text goes to book_created and to the opening
  // below.
  const std::string root = tessomar_common::utf8::lossy(created->native());
  book_created.tell(root);
  // The dialog lives on the projects page; the new project is for writing in, so the studio shows it.
  a.session().open_project_async(root, AfterOpen::studio());
}

}  // namespace tessomar_desktop::library
