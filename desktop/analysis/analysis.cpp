/*
 * Runs the statistics panel's state: which tab shows, whether it is open, and the figures and
 * report of the editor's text. A refresh takes a snapshot of that text, has it counted in the
 * background and stores the answer with the exact text it was worked out from. The report is made
 * along with the figures when its tab shows, or later from the stored text when that tab is
 * chosen. A generation number, raised by each refresh and each closing, ties an answer to the
 * request that asked for it.
 */
#include "desktop/analysis/analysis.h"

#include <QString>

#include <memory>
#include <utility>

#include "common/card_format.h"
#include "common/typst_text.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/keys/keys.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::analysis {

namespace {

// What one refresh works out on the pool.
struct Figures {
  // Shared and constant, so a report job can go on reading this text after a newer refresh has
  // replaced it in the state.
  std::shared_ptr<const std::string> text;
  StatsState stats;
  std::optional<Report> report;
};

}  // namespace

Analysis::Analysis(App& app)
    : Feature(app),
      compute_stats([](std::string_view text) { return tessomar_stats::compute(text); }),
      compute_report([](std::string_view text) { return tessomar_annotate::metadiscourse(text); }) {
  app.keys().on(tessomar::Action::ToggleAnalysis, [this] { toggle(); });
}

// None for a folder, for a selected id the session no longer has, and while the editor still holds
// another card's text.
std::optional<std::string> Analysis::writing_card() const {
  const App& a = app();
  if (!a.cards().state().selected_id) return std::nullopt;
  const Card* selected = a.session().card(*a.cards().state().selected_id);
  if (selected == nullptr || selected->kind != tessomar_project::NodeKind::file) return std::nullopt;
  // The editor's text is what is analysed: it must be this card's.
  if (a.save().state().editing_id != selected->id) return std::nullopt;
  return selected->id;
}

void Analysis::toggle() {
  if (state_.open) {
    close_panel();
    app().notify();
    return;
  }
  if (!writing_card()) {
    app().flash(i18n::tr("toast.analysis_need_card"));
    return;
  }
  // The reference card opened in the studio is closed before this panel opens.
  if (app().studio().state().ref_card_id) app().studio().close_ref_card();
  // The panel takes the place beside the editor: the assistant's panel shown there closes.
  app().tell(&Feature::side_panel_claimed);
  // Set after the claim is announced, since this feature's own handler for that claim closes the
  // panel and resets the flag.
  state_.open = true;
  refresh();
  app().notify();
}

// The whole state is reset except the chosen tab, which returns at the next opening. The
// generation moves on instead of going back to its initial value; otherwise an answer still on its
// way could match a later refresh.
void Analysis::close_panel() {
  const AnalysisTab tab = state_.tab;
  const Generation generation = state_.generation;
  state_ = AnalysisState{};
  state_.tab = tab;
  state_.generation = generation + 1;
}

void Analysis::screen_changed(Screen /*from*/, Screen /*to*/) { close_panel(); }

bool Analysis::dismiss() {
  if (!state_.open) return false;
  close_panel();
  return true;
}

// For the same card the old figures stay on screen until the new ones arrive, while the report is
// dropped at once. With no writing card everything is cleared and no job starts.
void Analysis::refresh() {
  if (!state_.open) return;
  state_.generation += 1;
  state_.meta_report.reset();
  state_.meta_pending = false;
  const std::optional<std::string> card = writing_card();
  if (card != state_.card_id) {
    // Figures of another card are not shown under this one's name while its own are on their way.
    state_.stats.reset();
    state_.text.reset();
    state_.card_id.reset();
  }
  if (!card) {
    state_.computing = false;
    app().notify();
    return;
  }
  state_.computing = true;
  const bool with_report = state_.tab == AnalysisTab::meta;
  state_.meta_pending = with_report;
  // A Typst card is counted by what it shows, not by its code.
  const Card* shown = app().session().card(*card);
  const bool typst = shown != nullptr && tessomar_common::card_format(shown->format) == tessomar_common::CardFormat::typ;
  // The editor's text is read here, before the job starts, and the two functions are copied into
  // it, so the job touches neither the editor nor this object.
  app().run_in_background(
      [snapshot = app().editor()->raw_text(), typst, with_report, stats = compute_stats, report = compute_report] {
        Figures out;
        std::string text = snapshot.toStdString();
        // Text that is not valid UTF-8 skips the Typst conversion and is counted as it stands.
        if (typst && tessomar_common::utf8::is_valid(text)) text = tessomar_common::typst_text(text);
        out.text = std::make_shared<const std::string>(std::move(text));
        out.stats = stats(*out.text);
        if (with_report) out.report = report(*out.text);
        return out;
      },
      [this, generation = state_.generation, card = *card](App&, Figures figures) {
        // The generation alone is not enough: the selection may have moved to another card without
        // a refresh since then.
        if (generation != state_.generation || writing_card() != card) return;
        // Both flags must be down and the new text stored before ensure_report runs, as it does
        // nothing while either flag is up or the text is absent.
        state_.computing = false;
        state_.meta_pending = false;
        state_.stats = std::move(figures.stats);
        state_.meta_report = std::move(figures.report);
        state_.text = std::move(figures.text);
        state_.card_id = card;
        // The metadiscourse tab may have been chosen while the figures were on their way.
        ensure_report();
        app().notify();
      });
  app().notify();
}

// May be called at any time: it starts a job only if the panel is open on the metadiscourse tab,
// the text is there, and no report exists or is being made. While figures are being computed it
// waits, since their completion calls it again.
void Analysis::ensure_report() {
  if (!state_.open || state_.tab != AnalysisTab::meta || state_.meta_report || state_.meta_pending || state_.computing ||
      !state_.text) {
    return;
  }
  state_.meta_pending = true;
  // The job holds its own reference to the stored text, so the report matches the figures shown
  // even if the author has typed on.
  app().run_in_background([text = state_.text, report = compute_report] { return report(*text); },
                          [this, generation = state_.generation](App&, Report report) {
                            // The panel was closed or refreshed meanwhile, and the pending flag
                            // now belongs to that later state.
                            if (generation != state_.generation) return;
                            state_.meta_pending = false;
                            state_.meta_report = std::move(report);
                            app().notify();
                          });
}

// The tab is stored even while the panel is closed; ensure_report then starts nothing.
void Analysis::choose_tab(AnalysisTab tab) {
  state_.tab = tab;
  ensure_report();
  app().notify();
}

std::optional<std::string_view> Analysis::command_disabled_reason() const {
  // An open panel can be refreshed without a writing card, so the command is disabled just when it
  // would have to open one.
  if (!state_.open && !writing_card()) return "cmdk.need_card_analyze";
  return std::nullopt;
}

void Analysis::run_command() {
  if (!state_.open) {
    toggle();
    return;
  }
  refresh();
  app().notify();
}

void Analysis::reset_for_project() { close_panel(); }

void Analysis::side_panel_claimed() { close_panel(); }

}  // namespace tessomar_desktop::analysis
