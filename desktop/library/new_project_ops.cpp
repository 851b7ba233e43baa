// The new-project dialog: a template and a title, and a project made from them in the projects
// folder and opened.

#include <algorithm>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "workspace/location.h"
#include "workspace/templates.h"

namespace tessomar_desktop {

namespace {

constexpr const char* kBlank = "blank";

std::optional<tessomar_workspace::Template> find_template(const std::string& id) {
  for (tessomar_workspace::Template& t : tessomar_workspace::templates()) {
    if (t.id == id) return std::move(t);
  }
  return std::nullopt;
}

std::string template_name(const std::string& id) {
  if (std::optional<tessomar_workspace::Template> t = find_template(id)) return t->name;
  return std::string(i18n::tr("dialog.new_project_fallback_name"));
}

}  // namespace

void App::open_new_project() {
  library.new_project_open = true;
  library.new_project_template = kBlank;
  inputs.new_project_title_input->set_text(template_name(kBlank));
  notify();
}

void App::close_new_project() {
  library.new_project_open = false;
  library.new_project_template = kBlank;
  notify();
}

void App::choose_template(const std::string& id) {
  library.new_project_template = id;
  inputs.new_project_title_input->set_text(template_name(id));
  notify();
}

void App::choose_template_category(const std::string& category) {
  const std::vector<tessomar_workspace::Template> all = tessomar_workspace::templates();
  auto first = std::find_if(all.begin(), all.end(), [&](const auto& t) { return t.category == category; });
  if (first != all.end()) choose_template(first->id);
}

void App::create_new_project() {
  if (lifecycle.storage_migrating) {
    flash(i18n::tr("toast.migrating_storage"));
    return;
  }
  const std::string id = library.new_project_template;
  if (!find_template(id)) {
    flash(i18n::tr("toast.pick_template_first"));
    return;
  }
  if (!ensure_saved()) return;
  std::string title(tessomar_common::utf8::trim(inputs.new_project_title_input->text()));
  if (title.empty()) title = template_name(id);
  auto created =
      tessomar_workspace::create_project_unique(tessomar_workspace::location::projects_dir(), title, id);
  if (!created) {
    flash_err(i18n::trf("toast.create_project_failed", {{"e", created.error().to_string()}}));
    return;
  }
  library.new_project_open = false;
  library.new_project_template = kBlank;
  inputs.new_project_title_input->clear();
  // The dialog lives on the projects page; the new project is for writing in, so the studio shows it.
  session().open_project_async(tessomar_common::utf8::lossy(created->native()), AfterOpen::studio());
}

}  // namespace tessomar_desktop
