// The application's side of the version timeline: reading whether it is on and the moments of the
// card in the editor, switching it on, restoring a card to a moment, the history button, and taking
// an older snapshot folder into the timeline once. Every companion call runs off the UI thread; an
// answer is applied only while the project it was asked for is still the open one.

#include <sys/stat.h>

#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keys.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/overlays.h"
#include "desktop/timeline/timeline.h"
#include "desktop/session/load.h"
#include "desktop/timeline/timeline_answers.h"

namespace tessomar_desktop::timeline {

namespace {

using namespace std::chrono_literals;
using tessomar_project::format::BodyRead;

constexpr auto kQuickLimit = 30s;
constexpr auto kLongLimit = 300s;

struct RefreshAnswer {
  std::optional<bool> on;
  bool needs_consent = false;
  LogAnswer log;
  // Where the companion moved a damaged history while answering.
  std::optional<std::string> set_aside;
  // The answer that says whether the history opened: the log's when it was read, else the status's.
  Fallible<jobs::Value> opened = jobs::Value{};
};

RefreshAnswer read_timeline(const std::string& root_text, const std::optional<std::string>& card_path) {
  RefreshAnswer out;
  Fallible<jobs::Value> status = jobs::call(status_args(root_text), {.limit = kQuickLimit, .read = jobs::Read::whole});
  out.set_aside = set_aside_of(status);
  if (!status) {
    out.opened = std::move(status);
    return out;
  }
  const StatusAnswer read = read_status(*status);
  out.on = read.enabled;
  out.needs_consent = read.needs_consent;
  out.opened = std::move(status);
  if (read.enabled == true && !read.needs_consent) {
    Fallible<jobs::Value> log = jobs::call(log_args(root_text, card_path), {.limit = kQuickLimit, .read = jobs::Read::whole});
    if (!out.set_aside) out.set_aside = set_aside_of(log);
    if (log) out.log = read_log(*log);
    out.opened = std::move(log);
  }
  return out;
}

// Only a real folder is taken in: a link there could point a destructive migration anywhere.
bool has_snapshot_folder(const std::string& root_text) {
  struct stat st{};
  const std::string path = root_text + "/.tessomar/snapshots";
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Timeline::Timeline(App& app) : Feature(app) {
  moment_note_input_ = app.make_input(
      {"moment_note_input", "timeline.note_placeholder", TextInput::Mode::single_line, 1, 1, true});
  app.keys().on(tessomar::Action::SaveCard, [this] { save_moment(); });
}

void Timeline::merge_snapshots() {
  const App& a = app();
  if (!a.session().project() || state_.on != true || state_.needs_consent ||
      state_.snapshots_checked == a.session().state().open_generation) {
    return;
  }
  state_.snapshots_checked = a.session().state().open_generation;
  const Generation gen = a.session().state().open_generation;
  app().run_in_background(
      [root_text = session::root_key(a.session().project()->root())]() -> std::optional<Fallible<jobs::Value>> {
        if (!has_snapshot_folder(root_text)) return std::nullopt;
        return jobs::call(migrate_args(root_text), {.limit = kLongLimit, .read = jobs::Read::whole});
      },
      [this, gen](App& app, std::optional<Fallible<jobs::Value>> answer) {
        if (gen != app.session().state().open_generation || !answer) return;
        if (const std::optional<std::string> aside = set_aside_of(*answer)) app.flash_err(tell_set_aside(*aside));
        if (hear_refusal(*answer, false)) app.notify();
        if (!*answer) return;
        if (!migrated_any(**answer)) {
          app.notify();
          return;
        }
        refresh();
        app.notify();
      });
}

bool Timeline::hear_refusal(const Fallible<jobs::Value>& answer, bool asked) {
  App& a = app();
  std::optional<HistoryRefusal> refused = refusal_of(answer);
  if (!refused) {
    if (answer) state_.refused.reset();
    return false;
  }
  // Told when it is new or the author asked: the automatic checkpoints and readings that meet the
  // same refusal after it say nothing more, so a passing swap is not told once per save.
  const bool tell = asked || state_.refused != refused;
  state_.refused = std::move(refused);
  if (tell && a.session().project()) a.flash_err(tell_refused(*state_.refused, session::root_key(a.session().project()->root())));
  return true;
}

void Timeline::refresh() { read_again(false); }

void Timeline::retry() { read_again(true); }

void Timeline::read_again(bool asked) {
  const App& a = app();
  if (!a.session().project()) {
    state_.on.reset();
    state_.needs_consent = false;
    state_.moments.clear();
    state_.truncated = false;
    return;
  }
  std::optional<std::string> card_path;
  if (a.save().state().editing_id) {
    if (auto rel = a.session().project()->node_rel_path(*a.save().state().editing_id)) card_path = std::string(*rel);
  }
  const Generation generation = ++state_.refresh_generation;
  const Generation gen = a.session().state().open_generation;
  app().run_in_background(
      [root_text = session::root_key(a.session().project()->root()), card_path] { return read_timeline(root_text, card_path); },
      [this, generation, gen, asked](App& app, RefreshAnswer answer) {
        if (gen != app.session().state().open_generation) return;
        // Told even when a newer refresh is on its way: only this answer says it.
        if (answer.set_aside) {
          app.flash_err(tell_set_aside(*answer.set_aside));
          app.notify();
        }
        // A refused history keeps what the window knew of it: the automatic checkpoints go on
        // trying, and the first that goes through ends the refusal.
        if (hear_refusal(answer.opened, asked)) {
          app.notify();
          return;
        }
        if (generation != state_.refresh_generation) return;
        state_.on = answer.on;
        state_.needs_consent = answer.needs_consent;
        state_.moments = std::move(answer.log.moments);
        state_.truncated = answer.log.truncated;
        merge_snapshots();
        app.notify();
      });
}

bool Timeline::enabling_now() const {
  const App& a = app();
  return a.session().project() && state_.enabling.contains(session::root_key(a.session().project()->root()));
}

void Timeline::enable(bool accept_outer) {
  const App& a = app();
  if (!a.session().project() || enabling_now()) return;
  const std::string root = session::root_key(a.session().project()->root());
  state_.enabling.insert(root);
  app().notify();
  const Generation gen = a.session().state().open_generation;
  app().run_in_background(
      [args = enable_args(root, accept_outer)] {
        return jobs::call(args, {.limit = kQuickLimit});
      },
      [this, root, gen](App& app, Fallible<jobs::Value> answer) {
        state_.enabling.erase(root);
        if (gen != app.session().state().open_generation) return;
        if (answer) {
          refresh();
        } else if (!hear_refusal(answer, true)) {
          app.flash_err(i18n::trf("timeline.enable_failed", {{"e", answer.error().message}}));
        }
        if (const std::optional<std::string> aside = set_aside_of(answer)) app.flash_err(tell_set_aside(*aside));
        app.notify();
      });
}

void Timeline::restore_moment(const std::string& id) {
  if (!app().save().ensure_saved()) return;
  const App& a = app();
  if (!a.session().project() || !a.save().state().editing_id) return;
  const auto rel = a.session().project()->node_rel_path(*a.save().state().editing_id);
  if (!rel) return;
  const Generation gen = a.session().state().open_generation;
  app().run_in_background(
      [args = restore_args(session::root_key(a.session().project()->root()), id, std::string(*rel))] {
        return jobs::call(args, {.limit = kLongLimit});
      },
      [this, gen, rel = std::string(*rel)](App& app, Fallible<jobs::Value> answer) {
        if (gen != app.session().state().open_generation) return;
        const std::optional<std::string> aside = set_aside_of(answer);
        if (!answer) {
          // After a set-aside the moment asked for is in the old history: the panel shows the new one.
          if (aside) app.flash_err(tell_set_aside(*aside));
          if (!hear_refusal(answer, true) && !aside) app.flash_err(i18n::trf("timeline.revert_failed", {{"e", answer.error().message}}));
          if (aside) refresh();
          app.notify();
          return;
        }
        state_.refused.reset();
        if (app.session().project()) {
          // The companion rewrote the file behind the project's back: the record takes the file in
          // again, so neither the list nor the editor shows the text from before the restore.
          (void)app.session().project()->reload_local({rel});
          app.session().reload_with_cards(app.session().project()->list_cards(tessomar_project::Project::Bodies::skip));
        }
        if (app.session().project() && app.save().state().editing_id && app.session().card(*app.save().state().editing_id)) {
          const std::string editing = *app.save().state().editing_id;
          auto read = app.session().project()->read_body_for_edit(editing);
          // A file that cannot be read now keeps the editor as it is; its next save then meets the
          // restored file as a change on disk instead of overwriting it.
          if (const auto* text = read ? std::get_if<BodyRead::Text>(&read->v) : nullptr) app.save().load(editing, text->text);
        }
        if (aside) {
          app.flash_err(tell_set_aside(*aside));
        } else {
          app.flash(i18n::tr("timeline.reverted"));
        }
        refresh();
        app.notify();
      });
}

bool Timeline::history_open() const { return app().frame().state().overlay == kHistory; }

void Timeline::toggle_history() {
  if (app().frame().state().overlay == kHistory) {
    app().frame().close_overlay();
    return;
  }
  app().frame().open_overlay(kHistory);
  refresh();
}

}  // namespace tessomar_desktop::timeline
