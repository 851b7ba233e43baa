// The projects page's multi-selection and the batch move of the selected projects to the trash,
// with its receipt and the retry of the projects that could not be moved.

#include <algorithm>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/range_select.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/trash_rules.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "workspace/project_trash.h"
#include "workspace/store.h"

namespace tessomar_desktop::library {

// Returns true when the selection consumed the click, and false when there is no local folder or
// no modifier, leaving the click to the caller. Range wins if both modifiers are set.
bool Library::select_tile(const std::optional<std::string>& root, bool toggle, bool range,
                          const std::vector<std::string>& order) {
  if (!root) return false;
  // Clicks are swallowed during a batch, so the selection stays as it was until the completion
  // removes the moved projects.
  if (state_.batch_running) return true;
  if (range) {
    // A range only adds to the selection and leaves the anchor alone, so the next range starts
    // from the same tile.
    for (const std::string& folder : range_ids(order, state_.batch_anchor, *root)) state_.batch_selected.insert(folder);
  } else if (toggle) {
    // erase returns 0 when the folder was not selected, and only then is it inserted. The anchor
    // moves in either case.
    if (!state_.batch_selected.erase(*root)) state_.batch_selected.insert(*root);
    state_.batch_anchor = *root;
  } else {
    return false;
  }
  state_.batch_receipt.reset();
  changed();
  return true;
}

void Library::clear_selection() {
  if (state_.batch_running) return;
  state_.batch_selected.clear();
  state_.batch_anchor.reset();
  state_.batch_receipt.reset();
  changed();
}

void Library::move_selection_to_trash() {
  run_project_batch({state_.batch_selected.begin(), state_.batch_selected.end()});
}

void Library::dismiss_batch_receipt() {
  if (state_.batch_running || !state_.batch_receipt) return;
  state_.batch_receipt.reset();
  changed();
}

// Collects the failed folders before starting, because run_project_batch resets the receipt they
// come from. With A moved and B failed, only B is tried again.
void Library::retry_failed_batch() {
  if (!state_.batch_receipt) return;
  std::vector<std::string> again;
  for (const BatchOutcome& o : state_.batch_receipt->outcomes) {
    if (o.error && state_.batch_selected.contains(o.path)) again.push_back(o.path);
  }
  run_project_batch(again);
}

// Checks every folder before any is moved: a busy folder or a failed save returns with the
// selection and the receipt untouched.
void Library::run_project_batch(const std::vector<std::string>& folders) {
  App& a = app();
  if (state_.batch_running || folders.empty()) return;
  std::vector<BatchOutcome> work;
  bool saved = false;
  for (const std::string& folder : folders) {
    // An import, an adoption, a release or a library move working on one of them keeps all in place.
    if (std::optional<std::string_view> refusal = folder_busy(folder)) {
      a.flash(i18n::tr(*refusal));
      return;
    }
    // Resolved while the folder is still in place, since the completion needs this path after the
    // move.
    const std::string canonical = tessomar_common::utf8::lossy(tessomar_common::canon_path(folder).native());
    // Unsaved work in the open project must reach its folder before that folder moves; one save
    // serves the whole batch.
    if (!saved && takes_open_project(canonical, a.session().state().canonical_root)) {
      if (!a.save().ensure_saved()) return;
      saved = true;
    }
    work.push_back({folder, batch_title(state_.rows, folder), canonical, std::nullopt});
  }
  state_.batch_running = true;
  state_.batch_receipt.reset();
  changed();
  // The job captures its own copy of the work and not the library, so state_ is touched only by
  // the completion below.
  a.run_in_background(
      [work]() {
        return run_batch(
            work, [](const std::string& path) { return tessomar_workspace::project_trash(path); },
            [](const BatchOutcome& one) -> std::optional<bool> {
              tessomar_common::Result<tessomar_workspace::Store> store =
                  tessomar_workspace::open_active_at(tessomar_common::root());
              // No value means the registry could not be opened, which is kept apart from false, a
              // project registered under neither path.
              if (!store) return std::nullopt;
              return store->registered_title(one.canonical).has_value() || store->registered_title(one.path).has_value();
            });
      },
      [this](App& app, std::vector<BatchOutcome> outcomes) {
        state_.batch_running = false;
        // Failed projects stay selected, which is what lets retry_failed_batch pick them up. The
        // loop must finish before outcomes is moved into the receipt.
        for (const BatchOutcome& o : outcomes) {
          if (o.error) continue;
          state_.batch_selected.erase(o.path);
          unload_if_taken(o.canonical);
        }
        state_.batch_receipt = BatchReceipt{std::move(outcomes)};
        refresh();
        app.library().changed();
      });
}

}  // namespace tessomar_desktop::library
