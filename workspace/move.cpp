#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/fs.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "platform/fs.h"
#include "workspace/location.h"
#include "workspace/migrate.h"
#include "workspace/profile.h"
#include "workspace/store.h"

namespace tessomar_workspace {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

using tessomar_common::shown_path;

// One run of the move: what it placed, so a failure or cancellation can take it back.
class MoveRun {
 public:
  MoveRun(const fs::path& target, const migrate_fs::CancelTest& cancel)
      : staging_(target / ".tessomar-migrating"), cancel_(cancel) {}

  const fs::path& staging() const { return staging_; }
  bool cancelled() const { return cancel_ && cancel_(); }

  // Removes everything this run placed and the staging folder; failures are ignored, the sources
  // are untouched anyway.
  void undo() {
    for (const fs::path& p : placed_) (void)migrate_fs::remove_tree(p);
    (void)migrate_fs::remove_tree(staging_);
  }

  // Copies the project into its staging folder and checks the copy, bytes included. False
  // when the copy was cancelled.
  Result<bool> stage(const migrate::Ready& r, const fs::path& into) {
    (void)migrate_fs::remove_tree(into);
    std::error_code ec;
    fs::create_directories(into, ec);
    if (ec) return Error::sys(ec.value()).wrap(fill("创建临时目录失败：{}", shown_path(into)));
    Result<migrate_fs::CopyOutcome> copied = migrate_fs::copy_dir_contents(r.root, into, cancel_);
    if (!copied) return std::move(copied).error().wrap(fill("拷贝项目失败：{}", r.root));
    if (copied->cancelled) {
      (void)migrate_fs::remove_tree(into);
      return false;
    }
    Status checked = migrate_fs::verify_content(r.root, into);
    if (!checked) {
      (void)migrate_fs::remove_tree(into);
      return std::move(checked).error().wrap(fill("校验失败（拷贝不完整？）：{}", r.root));
    }
    return true;
  }

  // Places one project at its destination. False when the copy was cancelled.
  Result<bool> place(const migrate::Ready& r, bool& resumed) {
    resumed = false;
    fs::path staged_at = staging_ / r.folder_name;
    if (r.already_copied) {
      Status same_files = migrate_fs::verify_copy(r.root, r.dest);
      if (!same_files) return std::move(same_files).error().wrap(fill("续跑校验失败（目标已变动？）：{}", r.root));
      if (migrate_fs::verify_content(r.root, r.dest)) {
        resumed = true;
        return true;
      }
      // The source was edited since the earlier run left its copy (sizes alike, bytes not): copy
      // it again and swap the fresh copy in, so the stale one goes with the staging folder.
      Result<bool> staged = stage(r, staged_at);
      if (!staged || !*staged) return staged;
      if (platform::rename_exchange(staged_at.c_str(), r.dest.c_str()) != 0)
        return Error::sys(errno).wrap(fill("移动到目标位置失败：{}", shown_path(r.dest)));
      placed_.push_back(r.dest);
      (void)migrate_fs::remove_tree(staged_at);
      return true;
    }
    Result<bool> staged = stage(r, staged_at);
    if (!staged || !*staged) return staged;
    Status renamed = tessomar_common::rename_no_clobber(staged_at, r.dest);
    if (!renamed) return std::move(renamed).error().wrap(fill("移动到目标位置失败：{}", shown_path(r.dest)));
    placed_.push_back(r.dest);
    return true;
  }

 private:
  fs::path staging_;
  const migrate_fs::CancelTest& cancel_;
  std::vector<fs::path> placed_;
};

// The old copies a move still has to remove once its switch is committed, kept in the target so a
// run killed while removing them is finished by the next run into the same target: a JSON array
// of [old root, new root] as the registry writes them.
constexpr const char* kPendingRemovals = ".tessomar-moved-from";

Status write_pending_removals(const fs::path& target, const std::vector<std::pair<std::string, std::string>>& pairs) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [from, to] : pairs) list.push_back({from, to});
  return tessomar_common::atomic_write_durable(target / kPendingRemovals,
                                              list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Finishes the removals a killed run into `target` left: only those whose switch was committed
// (the old root no longer registered, the new one registered).
void finish_pending_removals(const fs::path& data_root, const fs::path& target, std::vector<std::string>& warnings) {
  const fs::path file = target / kPendingRemovals;
  // A run killed while writing the list leaves its half-written copy beside it.
  tessomar_common::remove_orphaned_temps(file);
  if (!tessomar_common::exists_nofollow(file)) return;
  Result<std::string> text = tessomar_common::read_text(file, tessomar_common::file_bound::kIndex);
  Result<Store> store = open_active_at(data_root);
  if (!text || !store) return;
  const std::vector<std::pair<std::string, std::string>> pairs = read_pending_removals(*text);
  const std::vector<std::string> rows = store->projects();
  auto registered = [&](const std::string& root) { return std::find(rows.begin(), rows.end(), root) != rows.end(); };
  for (const auto& [from, to] : pairs) {
    if (registered(from) || !registered(to)) continue;
    Status removed = migrate_fs::remove_old_copy(from, to);
    if (!removed) warnings.push_back(fill("{}（{}）", from, removed.error().to_string()));
  }
  (void)migrate_fs::remove_tree(file);
}

MoveReport cancelled_report(const fs::path& target, const migrate::Gathered& g) {
  MoveReport report;
  report.target = shown_path(target);
  report.already_in_place = g.already_in_target;
  report.outside_root = g.outside_scope;
  report.cancelled = true;
  return report;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> read_pending_removals(std::string_view json) {
  namespace strict_json = tessomar_common::strict_json;
  std::vector<std::pair<std::string, std::string>> out;
  Result<strict_json::Value> list = strict_json::parse(json);
  if (!list || list->kind != strict_json::Kind::array) return out;
  for (const strict_json::Value& pair : list->items) {
    if (pair.kind != strict_json::Kind::array || pair.items.size() != 2 || !pair.items[0].is_string() ||
        !pair.items[1].is_string()) {
      continue;
    }
    out.emplace_back(pair.items[0].text, pair.items[1].text);
  }
  return out;
}

Result<MoveReport> projects_move_to(const fs::path& target, MoveProgress& progress,
                                    const migrate_fs::CancelTest& cancel) {
  const fs::path data_root = tessomar_common::root();
  Result<fs::path> scope = migrate::migration_scope(data_root);
  if (!scope) return std::move(scope).error();
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return Error::sys(ec.value()).wrap(fill("创建目标目录失败：{}", shown_path(target)));
  std::vector<std::string> finished_warnings;
  finish_pending_removals(data_root, target, finished_warnings);
  Result<migrate::Gathered> gathered = migrate::gather(data_root, target, *scope);
  if (!gathered) return std::move(gathered).error();
  const migrate::Gathered& g = *gathered;
  MoveRun run(target, cancel);
  (void)migrate_fs::remove_tree(run.staging());
  if (!g.conflicts.empty()) {
    std::string text = "存在冲突，未做任何改动，请解决后重试：";
    for (const migrate::MoveConflict& c : g.conflicts) text += fill("\n  {} → {}（{}）", c.root, c.dest, c.reason);
    return Error::msg(text);
  }

  MoveReport report;
  report.target = shown_path(target);
  report.already_in_place = g.already_in_target;
  report.outside_root = g.outside_scope;
  report.warnings = std::move(finished_warnings);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < g.ready.size(); ++i) {
    const migrate::Ready& r = g.ready[i];
    if (run.cancelled()) {
      run.undo();
      return cancelled_report(target, g);
    }
    {
      std::lock_guard lock(progress.mu);
      progress.index = i;
      progress.total = g.ready.size();
      progress.name = r.title.empty() ? shown_path(r.folder_name) : r.title;
    }
    bool resumed = false;
    Result<bool> placed = run.place(r, resumed);
    if (!placed) {
      run.undo();
      return std::move(placed).error();
    }
    if (!*placed) {
      run.undo();
      return cancelled_report(target, g);
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    report.bytes = r.bytes > kMax - report.bytes ? kMax : report.bytes + r.bytes;
    if (resumed) ++report.resumed;
    pairs.emplace_back(r.root, migrate_fs::canonical_key(r.dest));
  }
  if (run.cancelled()) {
    run.undo();
    return cancelled_report(target, g);
  }
  (void)migrate_fs::remove_tree(run.staging());

  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error();
  Status noted = write_pending_removals(target, pairs);
  if (!noted) return std::move(noted).error().wrap("记录待删旧副本失败（未做任何切换·旧位置项目完好）");
  // The empty value means "the default folder" only for the profile whose default that folder is;
  // any other profile would read it as its own vault.
  Result<std::string> profile_name = profile::current_at(data_root);
  bool is_default = profile_name && *profile_name == "default" &&
                    migrate_fs::same_dir(target, location::default_projects_dir());
  Status committed = store->commit_migration(pairs, is_default ? std::string() : shown_path(target));
  if (!committed) return std::move(committed).error().wrap("切换注册表指针失败（事务已回滚·旧位置项目完好）");

  for (const migrate::Ready& r : g.ready) {
    // The switch is done; an original that no longer equals its copy (edited meanwhile) is kept.
    Status removed = migrate_fs::remove_old_copy(r.root, r.dest);
    if (!removed) report.warnings.push_back(fill("{}（{}）", r.root, removed.error().to_string()));
  }
  (void)migrate_fs::remove_tree(target / kPendingRemovals);
  report.moved = g.ready.size();
  report.placed = std::move(pairs);
  return report;
}

}  // namespace tessomar_workspace
