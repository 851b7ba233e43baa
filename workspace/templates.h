#pragma once
// New projects from the six built-in templates: a package folder `<name>.tsm` directly inside the
// projects root, seeded with the template's first cards and folders and registered in the active
// profile's store. A name already taken gets " 2", " 3", ... and the project is titled so.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tessomar_project {
class Project;
}

namespace tessomar_workspace {

namespace fs = std::filesystem;

// What a template is for: the new-project dialog groups the templates by it.
enum class TemplateCategory : std::uint8_t { general, book, paper, column, life };

// The category's word as the templates name it: "通用", "图书", "论文", "专栏", "生活".
std::string_view category_word(TemplateCategory category);

struct Template {
  std::string id;
  TemplateCategory category = TemplateCategory::general;
  std::string name;
  std::string blurb;
};

// One card (Markdown) or folder of a template, with what it holds.
struct TemplateSeed {
  std::string title;
  std::string body;
  bool is_folder = false;
  std::vector<TemplateSeed> children;
};

// blank, cardbox, book, paper, column, journal, in that order.
std::vector<Template> templates();

// create_project_unique_at on the data root.
tessomar_common::Result<fs::path> create_project_unique(const fs::path& projects_dir, std::string_view title,
                                                        std::string_view template_id);
// Checks the title and the template id (exact), creates `projects_dir` when missing, claims the
// first free folder name and builds the project there; a failed build removes the folder again.
// Returns the new project's folder. Errors: the title's refusal, "未知模版 id：{}（见 `tessomar templates`）",
// "建项目根目录失败：{}", "占用项目目录失败：{}", "同名项目过多（超 9999），换个标题再试", or the build's.
tessomar_common::Result<fs::path> create_project_unique_at(const fs::path& data_root, const fs::path& projects_dir,
                                                           std::string_view title, std::string_view template_id);
// Creates the project in the existing empty folder `dir`, seeds it and registers it in the store
// of `data_root`. Returns `dir` as given.
tessomar_common::Result<fs::path> build_project_in(const fs::path& data_root, const fs::path& dir,
                                                   std::string_view template_id, std::string_view title);
// Creates one seed with its children in an open, writable project under `parent` (a folder's node
// id; none for the top level), each appended after its siblings. The first failure stops the walk.
tessomar_common::Status seed_into(tessomar_project::Project& project, const std::optional<std::string>& parent,
                                  const TemplateSeed& seed);

}  // namespace tessomar_workspace
