// Recycling join shells that no join filled, and the sweep of those earlier runs left behind.

#include <filesystem>
#include <utility>
#include <vector>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/session/session.h"
#include "workspace/join_shell.h"
#include "workspace/store.h"

namespace tessomar_desktop::rooms {

namespace {

namespace join_shell = tessomar_workspace::join_shell;

// Where a cancelled join shell was the last project: a path that cannot exist, so the next start
// has no last project to reopen.
constexpr std::string_view kNoLastProject = "/nonexistent/tessomar/取消加入后没有上次项目";

// Paths are made canonical before they are compared, so that two spellings of one folder can
// match.
std::filesystem::path canonical(const std::string& path) { return tessomar_common::canon_path(path); }

std::string key_of(const std::filesystem::path& canonical_path) {
  return tessomar_common::utf8::lossy(canonical_path.native());
}

// What giving up one shell did, as the UI thread reads it.
struct Recycled {
  bool trashed = false;
  std::string title;
};

}  // namespace

// Answers none when something else uses the shell or a hold on it is already taken. A returned
// claim means the library now holds the key, and the caller must see it released, through
// recycle_claimed or let_go_recycling_shell.
std::optional<Rooms::Claim> Rooms::claim_shell(const std::string& root, bool may_touch_itself) {
  const App& a = app();
  const std::filesystem::path shell = canonical(root);
  const std::string key = key_of(shell);
  const SessionState& opened = a.session().state();
  // Every folder something else holds now; the open project and the remembered one are the shell's
  // own business when the caller may touch it.
  std::vector<std::filesystem::path> held;
  if (!opened.project_path.empty()) held.push_back(canonical(opened.project_path));
  if (std::optional<std::string> last = tessomar_workspace::pref_get("last_project"); last && !last->empty()) {
    held.push_back(canonical(*last));
  }
  if (may_touch_itself) {
    // Runs before the opening path and the sessions are added, so those two block the claim even
    // for a caller that may touch the shell itself. That is why cancel_join erases its session
    // before it claims.
    std::erase_if(held, [&shell](const std::filesystem::path& p) { return tessomar_common::same_components(p, shell); });
  }
  if (opened.opening_path) held.push_back(canonical(*opened.opening_path));
  for (const auto& [session_root, session] : state_.sessions) held.push_back(canonical(session_root));
  for (const std::filesystem::path& p : held) {
    if (tessomar_common::same_components(p, shell)) return std::nullopt;
  }
  // The hold is taken last, so a refusal above leaves nothing to undo.
  if (!app().library().hold_recycling_shell(key)) return std::nullopt;
  // The root stays as the caller gave it, for the work on disk; the key is the canonical text the
  // hold is released by.
  return Claim{root, key};
}

// If the claim is refused, the shell simply stays where it is.
void Rooms::tidy_join_shell(const std::string& root) {
  if (std::optional<Claim> claim = claim_shell(root, false)) recycle_claimed(std::move(*claim), false);
}

// Takes over the claim: the disk work runs in the background and the callback releases the hold.
// `cancelled` adds a message for a shell that was not trashed; `quiet` silences only the toast
// about a trashed one, so failures are still told.
void Rooms::recycle_claimed(Claim claim, bool cancelled, bool quiet) {
  app().run_in_background(
      [root = claim.root]() -> Fallible<Recycled> {
        auto outcome = join_shell::abandon_join_shell(root);
        if (!outcome) return Failure::of(FailureKind::not_written, outcome.error().to_string());
        // The outcome's text is passed on as a title only when the shell was trashed.
        return Recycled{outcome->trashed, outcome->trashed ? outcome->text : std::string()};
      },
      [this, key = claim.key, cancelled, quiet](App& a, Fallible<Recycled> done) {
        // Released before the outcome is looked at, so a failure does not leave the shell held.
        a.library().let_go_recycling_shell(key);
        if (!done) {
          a.flash_err(i18n::trf("join.shell_keep_failed", {{"e", done.error().message}}));
        } else if (done->trashed) {
          a.library().refresh();
          if (!quiet) a.flash(i18n::trf("join.shell_trashed", {{"t", done->title}}));
        } else if (cancelled) {
          // A cancelled join whose shell was not trashed still refreshes the library and tells the
          // author; without `cancelled` this outcome passes silently.
          a.library().refresh();
          a.flash(i18n::tr("join.cancel_landed"));
        }
        changed();
      });
}

// Goes to the background twice: once to scan, then to sweep. The claims are made in the callback
// between them, because claim_shell reads the sessions and the open project.
void Rooms::sweep_join_shells() {
  app().run_in_background([] { return join_shell::scan_join_shells(); },
                          [this](App& a, std::vector<std::filesystem::path> shells) {
                            std::vector<Claim> claims;
                            for (const std::filesystem::path& shell : shells) {
                              // With false, a shell that is the open or the remembered project is
                              // refused here and left out of the sweep.
                              if (std::optional<Claim> claim = claim_shell(shell.string(), false)) {
                                claims.push_back(std::move(*claim));
                              }
                            }
                            if (claims.empty()) return;
                            a.run_in_background(
                                [claims] {
                                  std::vector<std::string> titles;
                                  for (const Claim& claim : claims) {
                                    // A shell that yields no title is neither counted nor named in
                                    // the toast.
                                    if (std::optional<std::string> title = join_shell::sweep_one(claim.root)) {
                                      titles.push_back(std::move(*title));
                                    }
                                  }
                                  // The claims travel back beside the titles, because holds must
                                  // also be released for shells that gave no title.
                                  return std::make_pair(claims, titles);
                                },
                                [this](App& app, std::pair<std::vector<Claim>, std::vector<std::string>> swept) {
                                  for (const Claim& claim : swept.first) app.library().let_go_recycling_shell(claim.key);
                                  const std::vector<std::string>& titles = swept.second;
                                  if (titles.empty()) return;
                                  std::string joined;
                                  // Titles A and B become "A、B", and the toast gets n = 2.
                                  for (const std::string& t : titles) joined += (joined.empty() ? "" : "、") + t;
                                  app.library().refresh();
                                  app.flash(i18n::trf("join.shells_swept",
                                                      {{"n", std::to_string(titles.size())}, {"t", joined}}));
                                });
                          });
}

void Rooms::forget_last_project_if(const std::string& root) {
  const std::optional<std::string> last = tessomar_workspace::pref_get("last_project");
  if (!last) return;
  // Another project remembered as the last one is left alone.
  if (tessomar_common::same_components(canonical(*last), canonical(root))) {
    // A failed write means the next start tries to reopen a folder that is gone: told as the
    // window's bookkeeping is.
    store_bookkeeping(app(), "last_project", kNoLastProject);
  }
}

}  // namespace tessomar_desktop::rooms
