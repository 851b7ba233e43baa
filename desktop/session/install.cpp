// Installing a loaded project and unloading the open one: every piece of the previous project's
// window state is replaced in one pass, in a fixed order.

#include <memory>

#include "desktop/app/app.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/last_project.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"
#include "platform/memory.h"

namespace tessomar_desktop::session {

namespace {

// What an install replaces, freed on the pool: freeing ten thousand cards takes longer than a frame.
struct Replaced {
  std::optional<tessomar_project::Project> project;
  std::vector<Card> cards;
  data::ListIndex list_index;
  std::shared_ptr<data::CardTexts> texts;
};

// The pool takes a copyable task and a project cannot be copied, so the task holds it by pointer.
// A project's worth of memory freed goes back to the system: the next open would not reuse it.
void free_in_background(App& app, std::shared_ptr<Replaced> held) {
  app.run_in_background(
      [held = std::move(held)]() mutable {
        const bool project = held->project.has_value() || !held->cards.empty();
        held.reset();
        if (project) platform::give_back_freed_memory();
        return true;
      },
      [](App&, bool) {});
}

void free_in_background(App& app, Replaced replaced) {
  free_in_background(app, std::make_shared<Replaced>(std::move(replaced)));
}

}  // namespace

void Session::install(LoadedProject loaded) {
  App& a = app();
  // The book being closed keeps what it needs while its project and texts are still in place.
  a.tell(&Feature::before_project_change);

  const std::string root_text = root_key(loaded.project.root());
  remember_last_project(a, root_text);

  state_.safe_mode = false;

  state_.canonical_root = std::move(loaded.canonical_root);
  state_.list_readers->hold_still();
  Replaced replaced{std::move(state_.project), std::move(state_.list), std::move(state_.list_index),
                    std::move(state_.texts)};
  state_.project = std::move(loaded.project);
  state_.project_path = root_text;
  // A rescan still running for the old project is dropped when it answers.
  watch::reset(state_.watch);
  watch_project_root(std::move(loaded.watch));

  state_.list = std::move(loaded.cards);
  state_.list_revision += 1;
  state_.list_index = std::move(loaded.list_index);
  state_.list_index.handed_over(state_.list, state_.list_revision);
  state_.texts = std::make_shared<data::CardTexts>(std::move(loaded.text_sources));
  data::use_texts(this, state_.list, state_.texts);
  installing_ = &loaded;
  replaced_list_ = &replaced.cards;
  a.tell(&Feature::reset_for_project);
  installing_ = nullptr;
  replaced_list_ = nullptr;

  a.tell(&Feature::after_install, loaded.editing, loaded.body);
  // The project is open whether or not the library took its record; a library without it would
  // not list it, so the author hears of it.
  if (!loaded.registered) {
    a.flash_err(i18n::trf("toast.library_register_failed", {{"e", i18n::error_text(loaded.registered.error())}}));
  }
  // The memory of the project replaced is nothing the first frame shows: it is given back once
  // that frame is drawn, without waking a thread before the pass or freeing beside it and its
  // paint. Asked for last, after the editor took the text: the editor settles its scroll bar on a
  // queued call, which must come before the pass that shows the editor. The task hands its hold
  // over: kept, it was the last one whenever the pool finished first, and the UI thread freed it all.
  a.after_next_draw([&a, old = std::make_shared<Replaced>(std::move(replaced))]() mutable {
    free_in_background(a, std::move(old));
  });
}

void Session::signed_out() {
  if (app().save_editor()) unload();
}

void Session::unload() {
  App& a = app();
  // The project goes now, as the long actions that unload it expect; its cards are freed on the pool.
  state_.list_readers->hold_still();
  Replaced replaced{std::nullopt, std::move(state_.list), std::move(state_.list_index), std::move(state_.texts)};
  state_.list.clear();
  state_.list_index = {};
  state_.list_revision += 1;
  data::use_texts(this, state_.list, nullptr);
  state_.project.reset();
  state_.project_path.clear();
  state_.project_epoch += 1;
  watch::reset(state_.watch);
  drop_watcher_in_background();
  state_.watch.watcher.reset();
  state_.canonical_root.clear();
  replaced_list_ = &replaced.cards;
  a.tell(&Feature::reset_for_project);
  replaced_list_ = nullptr;
  free_in_background(a, std::move(replaced));
}

}  // namespace tessomar_desktop::session
