/*
 * Builds a project on disk from a built-in template. A create call checks the title and template
 * id, claims a folder by making it, and hands it to build_project_in, which creates the project,
 * walks the template's seeds through seed_into and registers the result in the store last.
 * seed_into writes one entry, reloads it into the project's tree to learn its node id, and
 * recurses into the children with that id as their parent. Template lookups return pointers into
 * one static table that both steps share.
 */
#include "workspace/templates.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "project/body.h"
#include "project/names.h"
#include "project/project.h"
#include "workspace/migrate_fs.h"
#include "workspace/store.h"

namespace tessomar_workspace {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;
using tessomar_project::Project;

namespace {

// Also bounds the number suffix: the longest, " 9999", takes 5 of the 40 characters and leaves 35
// for the title.
constexpr int kMaxNames = 9999;
// Limits numbered names only, suffix included; the first attempt uses the title uncut.
constexpr std::size_t kNameChars = 40;

// Joins what callers may see with what only the build needs: templates() hands out `info` and
// leaves `seeds` behind.
struct TemplateDef {
  Template info;
  std::vector<TemplateSeed> seeds;
};

TemplateSeed card(std::string title, std::string body) { return {std::move(title), std::move(body), false, {}}; }
TemplateSeed folder(std::string title, std::vector<TemplateSeed> children = {}) {
  return {std::move(title), "", true, std::move(children)};
}

// Built on the first call and kept until the program ends, so the pointers find_template returns
// stay valid and nobody frees them.
const std::vector<TemplateDef>& table() {
  static const std::vector<TemplateDef> defs = {
      {{"blank", TemplateCategory::general, "空白项目", "一棵空树，从零开始堆卡。"}, {}},
      {{"cardbox", TemplateCategory::general, "卡片盒", "灵感 / 资料 / 草稿三个文件夹，随手归拢。"},
       {folder("灵感"), folder("资料"), folder("草稿")}},
      {{"book", TemplateCategory::book, "一本书", "前言 + 第一章，边写边加章。"},
       {card("前言", "在此写下这本书的缘起。"), folder("第一章", {card("开篇", "第一章从这里落笔。")})}},
      {{"paper", TemplateCategory::paper, "学术论文", "摘要 / 引言 / 方法 / 结果 / 讨论 / 参考文献。"},
       {card("摘要", "一段话讲清问题、方法与发现。"), card("引言", "研究背景与问题。"), card("方法", "怎么做的。"),
        card("结果", "发现了什么。"), card("讨论", "意味着什么、局限与展望。"), card("参考文献", "")}},
      {{"column", TemplateCategory::column, "专栏系列", "选题池 + 已发布，攒稿成系列。"},
       {folder("选题池", {card("第一篇", "从一个选题开始。")}), folder("已发布")}},
      {{"journal", TemplateCategory::life, "日记随笔", "随笔 + 摘抄，日常沉淀。"}, {folder("随笔"), folder("摘抄")}},
  };
  return defs;
}

// The id must match exactly, letter case included. The result points into table() and is not owned
// by the caller.
Result<const TemplateDef*> find_template(std::string_view id) {
  for (const TemplateDef& def : table()) {
    if (def.info.id == id) return &def;
  }
  return Error::msg(fill("未知模版 id：{}（见 `tessomar templates`）", id));
}

// The candidate name for attempt n: the title itself, then the title cut to leave room for " n".
std::string candidate_name(std::string_view title, int n) {
  if (n == 1) return std::string(title);
  // The suffix is plain ASCII, so its byte size is also its character count. For n = 12 it is "
  // 12", 3 characters, and the title keeps at most 37.
  std::string suffix = fill(" {}", n);
  std::string_view cut = tessomar_common::utf8::take_chars(title, kNameChars - suffix.size());
  // A cut that ends in a space would otherwise leave two spaces before the number.
  return std::string(tessomar_common::utf8::trim_end(cut)) + suffix;
}

// A free name for a new entry of `dir`: the wanted name, else with "-2", "-3", ... before `ext`.
std::string free_entry_name(const fs::path& dir, const std::string& stem, const std::string& ext) {
  std::vector<std::string> taken;
  std::error_code ec;
  // The error-code overloads keep the scan from throwing. An error ends the loop with the names
  // gathered so far, so the chosen name may still exist; for a folder, mkdirat in seed_into then
  // fails.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // With ".md", both "方法.md" and a folder "方法" count as the stem "方法", so a new card avoids
    // either. For a folder `ext` is empty and "方法.md" stays whole, so it does not block a folder
    // "方法".
    if (!ext.empty() && name.ends_with(ext)) name.resize(name.size() - ext.size());
    taken.push_back(std::move(name));
  }
  return tessomar_project::format::unique_slug(stem, taken, 200) + ext;
}

}  // namespace

std::string_view category_word(TemplateCategory category) {
  switch (category) {
    case TemplateCategory::general: return "通用";
    case TemplateCategory::book: return "图书";
    case TemplateCategory::paper: return "论文";
    case TemplateCategory::column: return "专栏";
    case TemplateCategory::life: return "生活";
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler can warn
  // when a new category has no word here.
  return "通用";
}

std::vector<Template> templates() {
  std::vector<Template> out;
  for (const TemplateDef& def : table()) out.push_back(def.info);
  return out;
}

Result<fs::path> create_project_unique(const fs::path& projects_dir, std::string_view title,
                                       std::string_view template_id) {
  return create_project_unique_at(tessomar_common::root(), projects_dir, title, template_id);
}

Result<fs::path> create_project_unique_at(const fs::path& data_root, const fs::path& projects_dir,
                                          std::string_view title, std::string_view template_id) {
  // Title and id are checked before anything is created, so a refusal leaves the disk as it was.
  Status valid = tessomar_project::validate_project_title(title);
  if (!valid) return std::move(valid).error();
  // Looked up here only to refuse an unknown id early; build_project_in looks it up again for the
  // seeds.
  Result<const TemplateDef*> def = find_template(template_id);
  if (!def) return std::move(def).error();
  std::error_code ec;
  fs::create_directories(projects_dir, ec);
  if (ec) return Error::sys(ec.value()).wrap(fill("建项目根目录失败：{}", projects_dir));

  for (int n = 1; n <= kMaxNames; ++n) {
    std::string name = candidate_name(title, n);
    fs::path dir = projects_dir / tessomar_common::pkg_dir_name(tessomar_project::safe_file_name(name));
    // mkdir tests and claims the name in one step, so two processes cannot both take the same
    // folder. EEXIST moves on to the next number; any other error ends the search at once.
    if (::mkdir(dir.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return Error::sys(errno).wrap(fill("占用项目目录失败：{}", dir));
    }
    // Passes the numbered `name`, not the wanted title, so the project's title agrees with its
    // folder.
    Result<fs::path> built = build_project_in(data_root, dir, template_id, name);
    // This call made the folder, so removing it takes nothing that was there before. The removal's
    // own result is dropped so that the build's error reaches the caller.
    if (!built) (void)migrate_fs::remove_tree(dir);
    return built;
  }
  return Error::msg(fill("同名项目过多（超 {}），换个标题再试", kMaxNames));
}

Result<fs::path> build_project_in(const fs::path& data_root, const fs::path& dir, std::string_view template_id,
                                  std::string_view title) {
  Result<const TemplateDef*> def = find_template(template_id);
  if (!def) return std::move(def).error();
  Result<Project> project = Project::create(dir, title);
  if (!project) return std::move(project).error();
  for (const TemplateSeed& seed : (*def)->seeds) {
    Status st = seed_into(*project, std::nullopt, seed);
    if (!st) return std::move(st).error();
  }
  std::string root_text = migrate_fs::canonical_key(project->root());
  // Opened after seeding, so a seed that fails leaves no entry in the store.
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error();
  Status reg = store->register_project(root_text, title, project->id());
  if (!reg) return std::move(reg).error();
  return project->root();
}

Status seed_into(Project& project, const std::optional<std::string>& parent, const TemplateSeed& seed) {
  std::string parent_rel;
  if (parent) {
    std::optional<std::string_view> rel = project.node_rel_path(*parent);
    if (!rel) return Error::msg(fill("找不到要放卡片的文件夹：{}", *parent));
    // Copied out of the view, because reload_local below changes the tree.
    parent_rel = std::string(*rel);
  }
  fs::path parent_abs = parent_rel.empty() ? project.root() : project.root() / parent_rel;
  std::string stem = tessomar_project::safe_file_name(seed.title);
  std::string name = free_entry_name(parent_abs, stem, seed.is_folder ? "" : ".md");
  // Relative to the project's root and joined with "/", for example "第一章/开篇.md". The same string
  // names the file to create and is compared with the tree's paths below.
  std::string rel = parent_rel.empty() ? name : parent_rel + "/" + name;
  fs::path target = parent_abs / name;

  // Written through the folders opened from the project's root, none reached through a link.
  tessomar_common::Result<tessomar_common::Folder> top = tessomar_common::Folder::open(project.root());
  if (!top) return std::move(top).error().wrap(fill("建卡片失败：{}", target));
  if (seed.is_folder) {
    std::string folder_name;
    // Opens the folder that is to hold the new one and puts the last part of `rel` in
    // `folder_name`, the two things mkdirat needs.
    tessomar_common::Result<tessomar_common::Folder> holder = top->holding(rel, false, folder_name);
    if (!holder) return std::move(holder).error().wrap(fill("建文件夹失败：{}", target));
    if (::mkdirat(holder->fd(), folder_name.c_str(), 0777) != 0) return Error::sys(errno).wrap(fill("建文件夹失败：{}", target));
    // A folder's own text lives in `_.md` inside it; an empty body writes no such file.
    if (!seed.body.empty()) {
      Status body = top->create_new(rel + "/_.md", tessomar_project::canonical(seed.body));
      if (!body) return std::move(body).error().wrap(fill("写文件夹正文失败：{}", target));
    }
  } else {
    Status made = top->create_new(rel, tessomar_project::canonical(seed.body));
    if (!made) return std::move(made).error().wrap(fill("建卡片失败：{}", target));
  }
  // Puts the new entry in the tree. It must come before the scan below, which finds the node id by
  // path.
  Status taken_in = project.reload_local({rel});
  if (!taken_in) return taken_in;

  std::optional<std::string> id;
  for (const auto& [node_id, meta] : project.tree().nodes) {
    // A node marked lost is passed over even when its path matches, so children are not hung on
    // it.
    if (meta.path == rel && !meta.lost) id = node_id;
  }
  if (!id) return Error::msg(fill("新建的卡片没有登进树里：{}", rel));
  for (const TemplateSeed& child : seed.children) {
    Status st = seed_into(project, id, child);
    if (!st) return st;
  }
  return {};
}

}  // namespace tessomar_workspace
