// Joining a shared book: the join dialog's confirm and close, the join shell with its session, and
// cancelling a join.

#include <filesystem>
#include <utility>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "workspace/join_shell.h"
#include "workspace/location.h"

namespace tessomar_desktop::rooms {

namespace {

std::string trimmed(const std::string& text) { return std::string(tessomar_common::utf8::trim(text)); }

std::string canonical_text(const std::string& path) {
  return tessomar_common::utf8::lossy(tessomar_common::canon_path(path).native());
}

}  // namespace

void Rooms::set_join_problem(i18n::Phrase text) {
  if (state_.join) state_.join->problem = std::move(text);
  changed();
}

void Rooms::close_join() {
  App& a = app();
  state_.join_generation += 1;
  if (!state_.join) return;
  state_.join.reset();
  a.rooms().join_link_input()->clear();
  changed();
}

void Rooms::confirm_join() {
  App& a = app();
  if (a.library().projects_folder_moving()) {
    a.flash(i18n::tr("toast.migrating_storage"));
    return;
  }
  if (!state_.join || state_.join->busy) return;
  const std::string link = trimmed(a.rooms().join_link_input()->text());
  if (link.empty()) {
    set_join_problem(i18n::Phrase::of("join.err_empty"));
    return;
  }
  const std::string typed_title = trimmed(a.rooms().join_title_input()->text());
  const bool named_by_author = !typed_title.empty();
  const std::string title = named_by_author ? typed_title : std::string(i18n::tr("join.default_title"));
  if (!a.save_editor()) return;
  // The save may have shown a dialog of its own; the join dialog may be gone since.
  if (!state_.join) return;
  state_.join->busy = true;
  state_.join->problem.reset();
  const Generation gen = state_.join_generation;
  changed();
  a.run_in_background(
      [link, limit = link_check_limit] {
        return jobs::call({"--json", "collab", "link-info", "-"}, {.limit = limit, .input = link});
      },
      [this, gen, title, link, named_by_author](App&, Fallible<jobs::Value> answer) {
        if (gen != state_.join_generation) return;
        if (!answer) {
          if (state_.join) state_.join->busy = false;
          set_join_problem(link_problem_text(answer.error()));
          return;
        }
        // Still busy: the dialog takes no second confirmation until the shell's creation answered.
        create_and_join(title, link, named_by_author, gen);
      });
}

void Rooms::create_and_join(const std::string& title, const std::string& link, bool named_by_author, Generation gen) {
  const std::filesystem::path projects = tessomar_workspace::location::projects_dir();
  app().run_in_background(
      [projects, title, named_by_author]() -> Fallible<std::string> {
        auto made = tessomar_workspace::join_shell::create_join_shell(projects, title, named_by_author);
        if (!made) return Failure::of(FailureKind::failed, made.error().message());
        return made->string();
      },
      [this, link, gen](App& a, Fallible<std::string> made) {
        const bool current = gen == state_.join_generation;
        if (!made) {
          if (current && state_.join) {
            state_.join->busy = false;
            set_join_problem(i18n::Phrase::of("toast.create_project_failed", {i18n::Phrase::arg("e", made.error().shown())}));
          }
          return;
        }
        const std::string& root = made.value();
        if (!current) {
          // The dialog was closed while the shell was being made: nobody waits for it.
          tidy_join_shell(root);
          return;
        }
        a.library().refresh();
        close_join();
        if (attach_session(root, StartKind::join_with_link, true, link)) {
          a.flash(i18n::tr("join.joining"));
        } else {
          // The stream never started: its error toast stays, and the empty shell goes now rather
          // than at the next start.
          if (std::optional<Claim> claim = claim_shell(root, false)) recycle_claimed(std::move(*claim), false, true);
        }
      });
}

bool Rooms::join_awaiting_key(const std::string& root) const {
  const CollabSession* s = session(root);
  return s != nullptr && s->awaiting_key;
}

void Rooms::cancel_join(const std::string& shell) {
  App& a = app();
  // A copy: the caller's text may be the key of the session this removes.
  const std::string root = shell;
  auto it = state_.sessions.find(root_key(root));
  if (it == state_.sessions.end()) return;
  const std::string& open_root = a.session().state().canonical_root;
  const bool was_open = !open_root.empty() && canonical_text(root) == open_root;
  if (was_open && !a.save_editor()) return;
  std::shared_ptr<jobs::ReapLatch> reaped = it->second.job.cancel_and_reap();
  state_.sessions.erase(it);
  std::optional<Claim> claim = claim_shell(root, true);
  if (!claim) {
    a.flash(i18n::tr("join.cancel_busy"));
    changed();
    return;
  }
  if (was_open) {
    a.session().unload();
    a.shell().navigate(Screen::projects);
    forget_last_project_if(root);
  }
  changed();
  a.run_in_background([reaped, limit = cancel_wait] { return reaped->wait_timeout(limit); },
                      [this, claim = std::move(*claim), was_open](App& app, bool in_time) mutable {
                        if (in_time) {
                          recycle_claimed(std::move(claim), was_open);
                          return;
                        }
                        // The child may still be writing into the shell: leave it for the next start.
                        app.library().let_go_recycling_shell(claim.key);
                        app.flash(i18n::tr("join.cancel_slow"));
                      });
}

}  // namespace tessomar_desktop::rooms
