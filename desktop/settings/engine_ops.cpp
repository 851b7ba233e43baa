// The AI engine behind the settings page's AI category: which engine the companion uses, the
// local model application's situation and its installer download, probes, the local engine's
// abilities with their speed tests, and switching engines. The companion holds the choice; every
// answer is applied on the UI thread only while its request is still the newest of its kind.

#include <chrono>
#include <tuple>
#include <utility>

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/settings.h"

namespace tessomar_desktop::settings {

namespace e = tessomar_desktop::engines;

namespace {

// Hands over a time limit but no cancel flag, so a request that has been overtaken still runs to
// its end. Its answer is then dropped by the generation check in the callback.
Fallible<jobs::Value> run_engine(jobs::Args args, std::chrono::seconds limit) {
  return jobs::call(args, {.limit = limit});
}

}  // namespace

void Settings::refresh_engine() {
  e::EnginePanel& panel = state_.engines.engine_panel;
  // Raising the counter makes every earlier status request stale; the callback carries its own
  // number to compare.
  const Generation gen = ++panel.status_generation;
  panel.status_error.reset();
  panel.status_loading = true;
  app().run_in_background([] { return run_engine(e::status_args(), e::kShortLimit); },
                          [this, gen](App& a, Fallible<jobs::Value> answer) {
                            e::EnginePanel& p = state_.engines.engine_panel;
                            // A stale answer must leave before touching anything, since
                            // status_loading now belongs to the newer request. A switch click
                            // raises this counter too, so a status asked for before the switch
                            // cannot overwrite its outcome.
                            if (p.status_generation != gen) return;
                            // The loading note shows only while no engine is known.
                            const bool loading_shown = !p.current_engine;
                            // make_tuple copies both values, so they can be compared with what
                            // apply_status leaves behind.
                            const auto before = std::make_tuple(p.current_engine, p.status_error);
                            p.status_loading = false;
                            e::apply_status(p, answer);
                            // A redraw is needed when the engine or the error changed, and also
                            // when the loading note was showing, because that note has to go even
                            // if both values stayed the same.
                            if (loading_shown || std::tie(p.current_engine, p.status_error) != before) a.settings().changed();
                          });
}

void Settings::refresh_local_situation() {
  const Generation gen = ++state_.engines.engine_panel.local_generation;
  app().run_in_background([] { return run_engine(e::local_args(), e::kShortLimit); },
                          [this, gen](App& a, Fallible<jobs::Value> answer) {
                            e::EnginePanel& p = state_.engines.engine_panel;
                            if (p.local_generation != gen) return;
                            // A failed or unreadable answer becomes "no situation known" and
                            // replaces an earlier good one. No error is shown for it.
                            std::optional<e::LocalSituation> situation =
                                answer ? e::read_local_situation(answer.value()) : std::nullopt;
                            if (situation == p.local_situation) return;
                            p.local_situation = std::move(situation);
                            a.settings().changed();
                          });
}

// Only the local engine has abilities to list. For any other engine, or while none is known, the
// list is emptied and nothing is sent.
void Settings::refresh_local_abilities() {
  e::EnginePanel& panel = state_.engines.engine_panel;
  if (panel.current_engine != e::kLocal) {
    panel.local_abilities.clear();
    return;
  }
  const Generation gen = ++panel.abilities_generation;
  app().run_in_background([] { return run_engine(e::abilities_args(), e::kShortLimit); },
                          [this, gen](App& a, Fallible<jobs::Value> answer) {
                            e::EnginePanel& p = state_.engines.engine_panel;
                            if (p.abilities_generation != gen) return;
                            // A failed request gives an empty list here, so it clears the
                            // abilities shown before.
                            std::vector<e::Ability> abilities = e::abilities_of(answer);
                            if (abilities == p.local_abilities) return;
                            p.local_abilities = std::move(abilities);
                            a.settings().changed();
                          });
}

void Settings::click_engine(const std::string& engine) {
  if (e::engine_clicked(state_.engines.engine_panel, engine)) changed();
}

void Settings::confirm_engine_switch() {
  // The choice is taken out of the panel before anything else happens, so a second confirmation
  // finds nothing and does nothing.
  std::optional<std::string> choice = std::exchange(state_.engines.engine_panel.pending_choice, std::nullopt);
  if (!choice) return;
  // Only the two known names may become an argument of the switch command. For another name the
  // waiting choice is already gone, so the page is redrawn along with the message; set_engine does
  // its own redraw.
  if (*choice == e::kLocal || *choice == e::kCloud) {
    set_engine(*choice);
    return;
  }
  app().flash_err(i18n::trf("engine.unknown", {{"x", *choice}}));
  changed();
}

void Settings::cancel_engine_switch() {
  state_.engines.engine_panel.pending_choice.reset();
  changed();
}

void Settings::set_engine(const std::string& engine) {
  const std::optional<Generation> gen = e::switch_clicked(state_.engines.engine_panel, engine);
  // The redraw comes before the early return because a click during a running switch is queued and
  // still changes which engine is lit.
  changed();
  if (!gen) return;
  send_switch(engine, *gen);
}

// Switches go out one at a time. Say local is sent as number 4 and cloud is clicked meanwhile:
// cloud is only queued, and when the answer to 4 arrives finish_switch hands back cloud with
// number 5, which is sent from here.
void Settings::send_switch(const std::string& engine, Generation gen) {
  app().run_in_background([engine] { return run_engine(e::use_args(engine), e::kShortLimit); },
                          [this, engine, gen](App& a, Fallible<jobs::Value> answer) {
                            // finish_switch has to run first: it sets current_engine, which
                            // refresh_local_abilities reads to decide whether to ask at all.
                            std::optional<e::SwitchEnd> end =
                                e::finish_switch(state_.engines.engine_panel, engine, gen, answer.ok());
                            if (!end) return;
                            if (!answer) a.flash_err(answer.error().message);
                            if (end->read_abilities) refresh_local_abilities();
                            if (end->next) send_switch(end->next->first, end->next->second);
                            // This is not set when a queued switch follows, so the situation is
                            // read only once the last switch has ended.
                            if (end->read_local) refresh_local_situation();
                            a.settings().changed();
                          });
}

// For the local engine up to three requests run side by side. Each kind has its own generation
// counter, so their answers may arrive in any order.
void Settings::detect_engine(const std::string& engine) {
  if (engine == e::kLocal) {
    refresh_local_situation();
    if (state_.engines.engine_panel.current_engine == e::kLocal) refresh_local_abilities();
  }
  probe_engine(engine);
}

void Settings::probe_engine(const std::string& engine) {
  e::EnginePanel& panel = state_.engines.engine_panel;
  // begin_test refuses while a switch is running, but it has already cleared the old results by
  // then, so the page is redrawn either way.
  const bool send = e::begin_test(panel);
  changed();
  if (!send) return;
  // Read only after begin_test, which has just raised it; an earlier copy would make this
  // request's own answer look stale.
  const Generation gen = panel.test_generation;
  app().run_in_background([engine] { return run_engine(e::probe_args(engine), e::kShortLimit); },
                          [this, engine, gen](App& a, Fallible<jobs::Value> answer) {
                            e::EnginePanel& p = state_.engines.engine_panel;
                            if (p.test_generation != gen) return;
                            p.testing = false;
                            e::file_probe(p, engine, answer);
                            a.settings().changed();
                          });
}

void Settings::test_job_speed(const std::string& job) {
  e::EnginePanel& panel = state_.engines.engine_panel;
  const bool send = e::begin_test(panel);
  if (!send) {
    changed();
    return;
  }
  // Set after begin_test, because that call clears speed_job. Speed tests and probes share testing
  // and test_generation, so starting one drops the answer of the other.
  panel.speed_job = job;
  changed();
  const Generation gen = panel.test_generation;
  app().run_in_background([job] { return run_engine(e::speed_args(job), e::kSpeedLimit); },
                          [this, gen](App& a, Fallible<jobs::Value> answer) {
                            e::EnginePanel& p = state_.engines.engine_panel;
                            if (p.test_generation != gen) return;
                            p.testing = false;
                            p.speed_job.reset();
                            // A failure is flashed, and a readable list replaces the whole stored
                            // one. A list that cannot be read leaves the stored abilities as they
                            // were.
                            if (!answer) {
                              a.flash_err(answer.error().message);
                            } else if (tessomar_common::Result<std::vector<e::Ability>> list =
                                           e::read_abilities(answer.value())) {
                              p.local_abilities = std::move(*list);
                            }
                            a.settings().changed();
                          });
}

void Settings::download_installer() {
  e::EnginePanel& panel = state_.engines.engine_panel;
  // download_progress doubles as the mark of a running download: while it holds a value, even {0,
  // 0}, no second one starts.
  if (panel.download_progress) return;
  panel.install_error.reset();
  panel.download_progress = std::pair<std::uint64_t, std::uint64_t>{0, 0};
  const Generation gen = ++panel.install_generation;
  // Each download gets a new flag, so a cancellation of an earlier one cannot stop it. The same
  // flag is kept in state_ and captured by the job.
  state_.engines.install_cancel = tessomar_common::process::make_cancel_flag();
  changed();
  poll_installer(gen);
  // The whole output comes at the end: every line, as one list.
  app().run_in_background(
      [cancel = state_.engines.install_cancel]() -> Fallible<std::vector<jobs::Value>> {
        Fallible<jobs::Value> lines =
            jobs::call(e::install_args(), {.limit = e::kInstallLimit, .read = jobs::Read::lines, .cancel = cancel});
        if (!lines) return std::move(lines).error();
        return std::move(lines.value().items);
      },
      [this, gen](App& a, Fallible<std::vector<jobs::Value>> answer) {
        e::EnginePanel& p = state_.engines.engine_panel;
        if (p.install_generation != gen) return;
        // Emptying the progress also ends the polling, since poll_installer stops as soon as it
        // finds none.
        p.download_progress.reset();
        if (Fallible<void> installed = e::install_failure(answer); !installed) {
          p.install_error = installed.error().shown();
        } else {
          p.install_error.reset();
        }
        // Read again after failure as well as success, so the page follows what is on the machine
        // and not what the download reported.
        refresh_local_situation();
        a.settings().changed();
      });
}

// Each round waits, measures once and then starts the next round itself, so one download never has
// two measurements under way.
void Settings::poll_installer(Generation gen) {
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(e::kInstallPoll);
  run_after(install_poll_timer, static_cast<int>(wait.count()), [this, self = QPointer<App>(&app()), gen] {
    // The App may be gone when the timer fires, so this test must come before any use of the
    // panel.
    if (!self) return;
    const e::EnginePanel& panel = state_.engines.engine_panel;
    if (panel.install_generation != gen || !panel.download_progress) return;
    self->run_in_background(
        [] { return e::install_measure(run_engine(e::install_check_args(), e::kCheckLimit)); },
        [this, gen](App& a, std::optional<std::pair<std::uint64_t, std::uint64_t>> measured) {
          e::EnginePanel& p = state_.engines.engine_panel;
          // Checked a second time because the download can end while the measurement runs. Without
          // it, a late answer would put download_progress back, and download_installer would then
          // refuse to start again.
          if (p.install_generation != gen || !p.download_progress) return;
          // A failed measurement keeps the last counts on show, and the polling goes on.
          if (measured) {
            p.download_progress = measured;
            a.settings().changed();
          }
          poll_installer(gen);
        });
  });
}

}  // namespace tessomar_desktop::settings
