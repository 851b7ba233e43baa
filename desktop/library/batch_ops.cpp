// The projects page's multi-selection and the batch move of the selected projects to the trash,
// with its receipt and the retry of the projects that could not be moved.

#include <algorithm>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/range_select.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/lifecycle_busy.h"
#include "desktop/library/trash_rules.h"
#include "desktop/session/session.h"
#include "workspace/project_trash.h"
#include "workspace/store.h"

namespace tessomar_desktop {

bool App::select_project_tile(const std::optional<std::string>& root, bool toggle, bool range,
                              const std::vector<std::string>& order) {
  if (!root) return false;
  if (library.batch_running) return true;
  if (range) {
    for (const std::string& folder : range_ids(order, library.batch_anchor, *root)) library.batch_selected.insert(folder);
  } else if (toggle) {
    if (!library.batch_selected.erase(*root)) library.batch_selected.insert(*root);
    library.batch_anchor = *root;
  } else {
    return false;
  }
  library.batch_receipt.reset();
  notify();
  return true;
}

void App::clear_project_selection() {
  if (library.batch_running) return;
  library.batch_selected.clear();
  library.batch_anchor.reset();
  library.batch_receipt.reset();
  notify();
}

void App::move_selection_to_trash() {
  run_project_batch({library.batch_selected.begin(), library.batch_selected.end()});
}

void App::dismiss_batch_receipt() {
  if (library.batch_running || !library.batch_receipt) return;
  library.batch_receipt.reset();
  notify();
}

void App::retry_failed_batch() {
  if (!library.batch_receipt) return;
  std::vector<std::string> again;
  for (const BatchOutcome& o : library.batch_receipt->outcomes) {
    if (o.error && library.batch_selected.contains(o.path)) again.push_back(o.path);
  }
  run_project_batch(again);
}

void App::run_project_batch(const std::vector<std::string>& folders) {
  if (library.batch_running || folders.empty()) return;
  std::vector<BatchOutcome> work;
  bool saved = false;
  for (const std::string& folder : folders) {
    // An import, an adoption, a release or a library move working on one of them keeps all in place.
    if (std::optional<std::string_view> refusal = library::folder_busy(*this, folder)) {
      flash(i18n::tr(*refusal));
      return;
    }
    const std::string canonical = tessomar_common::utf8::lossy(tessomar_common::canon_path(folder).native());
    if (!saved && library::takes_open_project(canonical, session().state().canonical_root)) {
      if (!ensure_saved()) return;
      saved = true;
    }
    work.push_back({folder, library::batch_title(library.rows, folder), canonical, std::nullopt});
  }
  library.batch_running = true;
  library.batch_receipt.reset();
  notify();
  run_in_background(
      [work]() {
        return library::run_batch(
            work, [](const std::string& path) { return tessomar_workspace::project_trash(path); },
            [](const BatchOutcome& one) -> std::optional<bool> {
              tessomar_common::Result<tessomar_workspace::Store> store =
                  tessomar_workspace::open_active_at(tessomar_common::root());
              if (!store) return std::nullopt;
              return store->registered_title(one.canonical).has_value() || store->registered_title(one.path).has_value();
            });
      },
      [](App& app, std::vector<BatchOutcome> outcomes) {
        app.library.batch_running = false;
        for (const BatchOutcome& o : outcomes) {
          if (o.error) continue;
          app.library.batch_selected.erase(o.path);
          app.unload_if_taken(o.canonical);
        }
        app.library.batch_receipt = BatchReceipt{std::move(outcomes)};
        app.refresh_home();
        app.notify();
      });
}

}  // namespace tessomar_desktop
