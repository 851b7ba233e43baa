/*
 * Runs the open, init and deinit commands: each reads its one path, checks it and answers with
 * JSON or text, and a refused check leaves through fail() with its own code. init checks the
 * folder and takes the adoption lock here, then runs adopt_folder in a worker process, which
 * surveys the folder, reads the cards, builds the tree, stages and publishes the metadata and
 * registers the project. Once metadata is staged, a failed publish or a cancel is undone by
 * take_back. deinit works under the project's busy lock.
 */
#include "companion/lifecycle.h"

#include <sys/stat.h>

#include <chrono>
#include <iostream>

#include "common/fill.h"
#include "common/fs.h"
#include "companion/worker.h"
#include "project/adopt.h"
#include "project/body.h"
#include "project/busy.h"
#include "project/reconcile.h"
#include "project/release.h"
#include "project/setup.h"
#include "workspace/corpus.h"
#include "workspace/location.h"
#include "workspace/root_guard.h"

namespace tessomar_standin {

namespace fs = std::filesystem;
namespace adopt = tessomar_project::adopt;
using Json = nlohmann::ordered_json;
using tessomar_common::ErrorKind;
using tessomar_common::fill;
using tessomar_common::shown_path;

namespace {

// How often at most a card event is written while an adoption reads the cards.
constexpr std::chrono::milliseconds kCardEventEvery{25};

// The single path operand of a command, or the failure to print.
std::optional<fs::path> one_path(const Words& w, std::string_view command, Failure& failure) {
  if (w.failure) {
    failure = *w.failure;
    return std::nullopt;
  }
  if (w.operands.size() != 1) {
    failure = usage(fill("{} 需要正好一个路径。", command));
    return std::nullopt;
  }
  std::optional<fs::path> path = operand_path(w.operands.front());
  // The failure is filled in only on the ways out that return nothing, so a caller reads it only
  // after finding the result empty.
  if (!path) failure = usage(fill("{} 的路径是空的。", command));
  return path;
}

Json precheck_json(const tessomar_project::model::Precheck& c) {
  Json formats = Json::object();
  for (const auto& [format, count] : c.formats) formats[format] = count;
  return {{"files", c.files},
          {"bytes", c.bytes},
          {"folders", c.folders},
          {"formats", formats},
          {"cloud_placeholders", c.cloud_placeholders},
          {"already_project", c.already_project},
          {"over_limit", c.over_limit}};
}

// Undoes an adoption that was cancelled or failed after its metadata was staged.
void take_back(const fs::path& folder, adopt::Staged& staged, bool registered) {
  // The result is dropped because withdraw has to run whether or not the library entry could be
  // removed.
  if (registered) (void)tessomar_workspace::corpus_unregister_at(tessomar_common::root(), folder);
  adopt::withdraw(folder, staged);
}

// The adoption proper, in the worker process. Nothing is written into the folder until every card
// has been read, and a cancel at any step takes back what the steps before it did.
int adopt_folder(const fs::path& folder, bool progress, bool force) {
  adopt::Survey survey = adopt::survey(folder);
  const auto& counts = survey.counts;
  // The survey is made afresh in this process, so the limit is judged on the folder as it is now.
  if (counts.over_limit && !force)
    return fail(Failure{"init.over_limit",
                        fill("「{}」比一般作品大得多（{} 个卡片文件，共 {} 字节）。确认都属于同一部作品后，加 --force 再试。",
                             shown_path(folder), counts.files, counts.bytes)});
  if (progress) print_json({{"event", "scanned"}, {"total", counts.files}});

  tessomar_project::tree::LeafScans scans;
  std::uint64_t done = 0;
  // Backdated by one interval so that the first card read is reported at once. With 3 cards at 10
  // ms each, events go out for card 1 and for card 3, the last; card 2 comes only 10 ms after the
  // first and is skipped.
  auto last_event = std::chrono::steady_clock::now() - kCardEventEvery;
  for (const auto& node : survey.nodes) {
    if (node.is_dir) continue;
    if (cancel_requested()) return kExitFailed;
    if (auto scan = tessomar_project::format::scan_leaf(node.abs_in(folder.native()), folder)) {
      scan->text.clear();  // only the fingerprint and the count go into the tree
      scans.emplace(node.rel, std::move(*scan));
    }
    // A card whose scan gave nothing still counts, or done would fall short of counts.files and
    // the closing card event would not be sent.
    ++done;
    auto now = std::chrono::steady_clock::now();
    if (progress && (done == counts.files || now - last_event >= kCardEventEvery)) {
      print_json({{"event", "card"}, {"done", done}});
      last_event = now;
    }
  }
  tessomar_project::tree::Built built =
      tessomar_project::tree::build_with(folder, survey.nodes, {}, scans, false, nullptr);
  // The last point where a cancel can simply return: after stage() succeeds, leaving early needs
  // take_back.
  if (cancel_requested()) return kExitFailed;

  auto staged = adopt::stage(folder, tessomar_project::setup::dir_title(folder), built.tree);
  if (!staged) return fail(Failure{"init.failed", staged.error().to_string()});
  if (cancel_requested()) {
    take_back(folder, *staged, false);
    return kExitFailed;
  }
  if (auto published = adopt::publish(folder, *staged); !published) {
    take_back(folder, *staged, false);
    return fail(Failure{"init.failed", published.error().to_string()});
  }
  auto registered = tessomar_workspace::register_meta_at(tessomar_common::root(), folder, staged->record.id,
                                                         staged->record.title);
  // A failed registration does not undo the adoption: the metadata is published by now, so the
  // worker warns on stderr and goes on to its answer.
  if (!registered)
    std::cerr << "已设为砚舟项目，但没能登记进书库（" << registered.error().to_string() << "）；打开它时会再登记。\n";
  if (!cancel_requested()) {
    print_json({{"event", "done"},
                {"path", folder.native()},
                {"id", staged->record.id},
                {"title", staged->record.title},
                {"cards", counts.files},
                {"folders", counts.folders}});
  }
  // A cancel that came while the answer was being written still wins: the application reports the
  // folder as it was.
  if (cancel_requested()) {
    // Unregistering is skipped when the registration failed, as this adoption then has no entry to
    // remove.
    take_back(folder, *staged, static_cast<bool>(registered));
    return kExitFailed;
  }
  return 0;
}

}  // namespace

int open_command(const Call& call) {
  Failure failure;
  std::optional<fs::path> path = one_path(read_words(call.words, 1, {}, {}), "open", failure);
  if (!path) return fail(failure);
  struct stat st{};
  if (::stat(path->c_str(), &st) != 0)
    return fail(Failure{"open.not_found", fill("找不到「{}」。", shown_path(*path))});
  // A file starts the climb at its folder, a folder at itself, and the nearest project wins. For
  // /a/b/c.md with the project at /a, the loop tests /a/b, then /a.
  for (fs::path p = S_ISDIR(st.st_mode) ? *path : path->parent_path();; p = p.parent_path()) {
    if (tessomar_project::setup::is_project_dir(p)) {
      if (call.json) {
        print_json({{"path", p.native()}});
      } else {
        std::cout << shown_path(p) << '\n';
      }
      return 0;
    }
    // The root is its own parent; without this test the climb would never end outside a project.
    if (p == p.parent_path()) break;
  }
  return fail(Failure{"open.not_a_project", fill("「{}」不在任何砚舟项目里。", shown_path(*path))});
}

int init_command(const Call& call) {
  Words w = read_words(call.words, 1, {"--dry-run", "--progress", "--force"}, {});
  Failure failure;
  std::optional<fs::path> folder = one_path(w, "init", failure);
  if (!folder) return fail(failure);
  struct stat st{};
  if (::stat(folder->c_str(), &st) != 0)
    return fail(Failure{"init.not_found", fill("找不到文件夹「{}」。", shown_path(*folder))});
  if (!S_ISDIR(st.st_mode)) return fail(Failure{"init.not_a_folder", fill("「{}」不是文件夹。", shown_path(*folder))});
  const fs::path data_root = tessomar_common::root();
  // The guard comes before the dry run, so a folder that may not be adopted is refused there too
  // instead of getting a precheck record.
  if (auto guard = tessomar_workspace::guard_init_root_with(*folder, tessomar_workspace::location::projects_dir_at(data_root));
      !guard)
    return fail(Failure{"init.refused", guard.error().message()});

  if (w.has("--dry-run")) {
    Json record = precheck_json(adopt::survey(*folder).counts);
    if (call.json) {
      print_json(record);
    } else {
      std::cout << record.dump(2) << '\n';
    }
    return 0;
  }

  // The lock is a local, so it is held from the checks below until run_in_worker has returned.
  auto lock = tessomar_project::hold_adoption(data_root / "locks", *folder);
  if (!lock) {
    if (lock.error().kind() == ErrorKind::would_block) return fail(Failure{"init.busy", lock.error().message()});
    return fail(Failure{"init.failed", lock.error().wrap("取不到设为项目的锁").to_string()});
  }
  // Asked with the lock held, so an adoption that finished just before this one took the lock is
  // noticed and its card tree is not replaced.
  if (tessomar_project::setup::is_project_dir(*folder))
    return fail(Failure{"init.already_project",
                        fill("「{}」已经是砚舟项目了，不会重新初始化它的卡片树；直接打开就好。",
                             tessomar_project::setup::dir_title(*folder))});
  if (auto usable = tessomar_project::setup::check_meta_dir(*folder); !usable)
    return fail(Failure{"init.refused", usable.error().message()});
  // Runs under the lock, so what it clears is not the staged metadata of another adoption still
  // under way.
  adopt::clear_leftovers(*folder);
  const bool progress = w.has("--progress");
  const bool force = w.has("--force");
  return run_in_worker([&] { return adopt_folder(*folder, progress, force); });
}

int deinit_command(const Call& call) {
  Words w = read_words(call.words, 1, {"--yes"}, {});
  Failure failure;
  std::optional<fs::path> root = one_path(w, "deinit", failure);
  if (!root) return fail(failure);
  if (!w.has("--yes"))
    return fail(Failure{"deinit.unconfirmed",
                        "取消砚舟管理会连同元数据删掉卡片回收站、卡片顺序与状态和改稿记录，不可撤销；确认请加 --yes。",
                        kExitUsage});
  // Held to the end of the function, over both the release and the removal of the library entry.
  // Any error but would_block is reported as the path not being a project.
  auto busy = tessomar_project::hold_busy(*root);
  if (!busy)
    return fail(Failure{busy.error().kind() == ErrorKind::would_block ? "deinit.busy" : "deinit.not_a_project",
                        busy.error().message()});
  auto released = tessomar_project::release::release(*root);
  if (!released) return fail(Failure{"deinit.failed", released.error().to_string()});
  // The release is done by now, so a library entry that stays behind gives a warning and the
  // command still succeeds.
  if (auto gone = tessomar_workspace::corpus_unregister_at(tessomar_common::root(), *root); !gone)
    std::cerr << "已取消砚舟管理，但书库里的登记没删掉（" << gone.error().to_string() << "）。\n";
  if (call.json) {
    print_json({{"released", true},
                {"path", root->native()},
                {"title", released->title},
                {"removed_ignore", released->removed_ignore},
                {"leftover", released->leftover ? Json(released->leftover->native()) : Json(nullptr)}});
  } else {
    std::cout << "已取消对「" << released->title << "」的砚舟管理，正文文件全留在原处。\n";
  }
  return 0;
}

}  // namespace tessomar_standin
