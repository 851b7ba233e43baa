// The AI category of the settings page: the embedding model's group (its state, the buttons that
// state offers and the note of the last operation), then the AI engine section (the engine in use,
// the two engine cards with their Check buttons, the switch question, the local model application's
// situation with its installer download, and the local engine's abilities with their speed tests).
// Drawn afresh from the window state; every control calls one operation of the settings feature.

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "desktop/app/app.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/lifecycle_dialog.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/settings/settings_blocks.h"
#include "desktop/settings/settings_bodies.h"

namespace tessomar_desktop::settings_view {

namespace {

namespace e = tessomar_desktop::engines;
using settings::Settings;

// A button of this category, of one of the application sheet's engine button roles.
QLabel* button(QWidget* parent, const QString& id, const QString& label, const char* role, Click click) {
  auto* b = new QLabel(label, parent);
  b->setObjectName(id);
  b->setTextFormat(Qt::PlainText);
  b->setCursor(Qt::PointingHandCursor);
  ui::set_role(b, role);
  ui::keyboard_button(b, label, true, std::move(click));
  return b;
}

// Runs `operation` of the settings feature while the window is there.
template <class... A>
Click run(QPointer<App> owner, void (Settings::*operation)(A...), std::decay_t<A>... args) {
  // The argument types are deduced from the operation alone, and decay_t strips references, so an
  // operation that takes a string by const reference still gets a copy stored in the closure. That
  // copy stays valid after the state it was read from has changed. The owner is tested at click
  // time, not when the button is built.
  return [owner, operation, args...] {
    if (owner) (owner->settings().*operation)(args...);
  };
}

// Passing the widget to the constructor installs the layout on it, so the widget must not have a
// layout yet. A caller that wants other margins sets them afterwards, as the ability rows do.
QHBoxLayout* row_of(QWidget* owner, int gap) {
  auto* line = new QHBoxLayout(owner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(gap);
  return line;
}

// ---- The embedding model's group ----

QWidget* embed_group(QWidget* parent, const App& app, QPointer<App> owner) {
  // Reads the model's state once and builds the whole group from it: explanation, state line,
  // buttons, then the note. Nothing here updates a label later; a changed state needs the group
  // built again.
  const EnginesState& en = app.settings().state().engines;
  auto* group = new QWidget(parent);
  group->setObjectName("embed-group");
  QVBoxLayout* column = column_of(group, 10);
  column->addWidget(text_label(group, ui::trq("embed.what_it_is"), TextSize::body, &Palette::ink_soft, true));

  const embed::ModelState& state = en.embed_state;
  // The colour is chosen as a pointer to a palette member rather than as a value, since text_label
  // records the name of the ink. A running download comes first and hides whatever the state's
  // kind would have chosen.
  Rgba Palette::*colour = &Palette::ink_soft;
  if (en.embed_download) {
    colour = &Palette::ink;
  } else if (state.kind == embed::ModelState::Kind::ready) {
    colour = &Palette::ok;
  } else if (state.kind == embed::ModelState::Kind::broken || state.kind == embed::ModelState::Kind::unreachable) {
    colour = &Palette::warn;
  }
  QLabel* line = text_label(group, ui::qs(embed::state_line(state, en.embed_download)), TextSize::status, colour, true);
  line->setObjectName("embed-state");
  column->addWidget(line);

  // Which buttons appear is decided by buttons_for; this function only places them and binds their
  // operations. Rebuild is not taken from that list but added from the state below.
  const std::vector<embed::Button> buttons = embed::buttons_for(state, en.embed_download.has_value());
  auto* row = new QWidget(group);
  QHBoxLayout* line_of_buttons = row_of(row, 8);
  const char* bordered = "engine-button";
  for (const embed::Button b : buttons) {
    // Remove is held back here and added after the rebuild button, so that it closes the row in
    // its quieter style wherever it stands in the list.
    if (b == embed::Button::remove) continue;
    // Cancel is the only button told apart here: whatever else reaches this line starts a
    // download. A new kind of button needs its own branch, or it would do the same.
    Click click = b == embed::Button::cancel ? run(owner, &Settings::cancel_embed_download)
                                             : run(owner, &Settings::download_embed_model);
    line_of_buttons->addWidget(button(row, embed::button_id(b), ui::trq(embed::button_label_key(b)), bordered,
                                      std::move(click)));
  }
  // Rebuilding the index is offered only with a ready model and no download under way.
  if (!en.embed_download && state.kind == embed::ModelState::Kind::ready) {
    // While the session is indexing, a disabled label takes the button's place, so a second
    // rebuild can't be started from here. It carries the same object name as the button, so a
    // lookup by that name finds whichever of the two is present.
    if (app.session().indexing()) {
      QLabel* busy = text_label(row, ui::trq("embed.rebuilding"), TextSize::body, &Palette::ink_faint);
      busy->setObjectName("embed-rebuild");
      busy->setEnabled(false);
      ui::set_role(busy, "engine-busy");
      line_of_buttons->addWidget(busy);
    } else {
      line_of_buttons->addWidget(
          button(row, "embed-rebuild", ui::trq("embed.rebuild"), bordered, run(owner, &Settings::rebuild_ai_index)));
    }
  }
  if (std::find(buttons.begin(), buttons.end(), embed::Button::remove) != buttons.end()) {
    line_of_buttons->addWidget(button(row, "embed-remove", ui::trq("embed.remove"),
                                      "engine-button-quiet",
                                      run(owner, &Settings::remove_embed_model)));
  }
  line_of_buttons->addStretch(1);
  // The trailing stretch counts as an item of the layout, so a count of 1 means no button was
  // added and the empty row is hidden. With just a rebuild button the count is 2 and the row
  // shows.
  row->setVisible(line_of_buttons->count() > 1);
  column->addWidget(row);

  // The note comes from the session's index status, not from the engines' state, and it appears
  // only while that status holds a phrase.
  if (const std::optional<i18n::Phrase>& status = app.session().state().index_status) {
    QLabel* note = text_label(group, ui::qs(status->text()), TextSize::small, &Palette::ink_soft, true);
    note->setObjectName("embed-note");
    column->addWidget(note);
  }
  return group;
}

// ---- The AI engine section ----

QString engine_name(const std::string& engine) {
  // Any name other than the local engine's comes out as the cloud engine. Names read from the
  // panel are therefore passed through is_engine first, while the cards pass one of the two
  // constants.
  return ui::trq(engine == e::kLocal ? "settings.engine_local" : "settings.engine_cloud");
}

// An empty optional equals neither name, so this also answers false when no engine is known. After
// a true answer the optional may be dereferenced, which the callers rely on.
bool is_engine(const std::optional<std::string>& engine) { return engine == e::kLocal || engine == e::kCloud; }

// The status text of an engine card, and its colour; empty when there is none.
std::pair<QString, Rgba Palette::*> card_status(const e::EnginePanel& panel, const std::string& engine) {
  // The checks run from the strongest to the weakest: a test under way, then the engine's last
  // probe result, then the local situation. The test flag isn't compared with the engine, so both
  // cards show the detecting text while it is set.
  if (panel.testing) return {ui::trq("settings.engine_detecting"), &Palette::ink_faint};
  if (auto it = panel.probe_results.find(engine); it != panel.probe_results.end()) {
    // A probe result without a latency stands for an engine that did not answer. With a latency of
    // 42 the text is filled with "42" in the good colour; without one the card shows the failure
    // text in the danger colour.
    if (it->second.latency_ms) {
      return {ui::qs(i18n::trf("engine.probe_ok", {{"ms", std::to_string(*it->second.latency_ms)}})), &Palette::ok};
    }
    return {ui::trq("engine.probe_none"), &Palette::danger};
  }
  // Only the local engine has a situation to fall back on. An unprobed cloud card, or a local one
  // whose situation isn't known yet, gets an empty text.
  if (engine != e::kLocal || !panel.local_situation) return {QString(), &Palette::ink_faint};
  switch (panel.local_situation->state) {
    case e::LocalSituation::State::not_installed: return {ui::trq("engine.local_missing"), &Palette::warn};
    case e::LocalSituation::State::installed_not_running: return {ui::trq("engine.local_stopped"), &Palette::warn};
    case e::LocalSituation::State::running: return {ui::trq("engine.local_unchecked"), &Palette::ink_faint};
  }
  // Reached only if the state holds none of the three listed values; the function then still
  // returns a pair, with no text.
  return {QString(), &Palette::ink_faint};
}

QWidget* engine_card(QWidget* parent, const App& app, QPointer<App> owner, const std::string& engine,
                     const std::optional<std::string>& lit) {
  const e::EnginePanel& panel = app.settings().state().engines.engine_panel;
  // With no lit engine the comparison is false for both cards, so neither is marked. The result
  // selects the card's role, the mark before the name and the role of the choice label together,
  // which keeps them in step.
  const bool selected = lit == engine;
  const QString id = engine == e::kLocal ? "engine-local" : "engine-cloud";
  auto* card = new QFrame(parent);
  card->setObjectName(id + "-card");
  card->setProperty("selected", selected);
  ui::set_role(card, selected ? "engine-card-on" : "engine-card");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(7);
  const QString mark = ui::trq(selected ? "engine.mark_on" : "engine.mark_off");
  column->addWidget(button(card, id, mark + " " + engine_name(engine),
                           selected ? "engine-choice-on" : "engine-choice",
                           run(owner, &Settings::click_engine, engine)));
  auto* status = new QWidget(card);
  QHBoxLayout* line = row_of(status, 8);
  auto [text, colour] = card_status(panel, engine);
  QLabel* said = text_label(status, text, TextSize::note, colour);
  said->setObjectName(id + "-status");
  line->addWidget(said);
  line->addStretch(1);
  // The two check buttons share one role but need different object names: the local one has the
  // plain name and the cloud one a suffix.
  line->addWidget(button(status, engine == e::kLocal ? "engine-detect" : "engine-detect-cloud",
                         ui::trq("settings.engine_detect"), "engine-detect",
                         run(owner, &Settings::detect_engine, engine)));
  column->addWidget(status);
  return card;
}

// A row of a text taking the free width and, 10 px after it, a download button.
QWidget* install_row(QWidget* parent, QPointer<App> owner, const QString& text, const char* id,
                     const QString& label) {
  auto* row = new QWidget(parent);
  QHBoxLayout* line = row_of(row, 10);
  QLabel* said = text_label(row, text, TextSize::small, &Palette::ink_soft, true);
  said->setObjectName("engine-install-note");
  line->addWidget(said, 1);
  // A null id asks for the text alone; the label argument is then unused.
  if (id != nullptr) {
    line->addWidget(button(row, id, label, "engine-download",
                           run(owner, &Settings::download_installer)));
  }
  return row;
}

// Shows at most one block, by priority: a running download, then a failed one, then what the
// situation calls for. The early returns keep an offer to install from appearing beside a progress
// bar or an error. A running application adds nothing.
void local_application(QVBoxLayout* column, QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal) {
  const e::EnginePanel& panel = app.settings().state().engines.engine_panel;
  if (panel.download_progress) {
    const auto [got, total] = *panel.download_progress;
    auto* block = new QWidget(parent);
    QVBoxLayout* lines = column_of(block, 5);
    // A total of zero or less means the size isn't known: the text then names no amounts and the
    // bar stays at 0, which also avoids a division by zero.
    const std::string said = total > 0 ? i18n::trf("engine.installing", {{"r", e::size_text(got)}, {"t", e::size_text(total)}})
                                       : std::string(i18n::tr("engine.installing_unknown"));
    QLabel* text = text_label(block, ui::qs(said), TextSize::small, &Palette::ink_soft);
    text->setObjectName("engine-install-progress");
    lines->addWidget(text);
    auto* bar = new ProgressBar(block, "engine-install-bar");
    // The casts make this a floating-point division, and the cap keeps the bar within its range if
    // more arrives than was announced: 30 of 120 gives 0.25, while 130 of 120 gives 1.0 instead of
    // about 1.08.
    bar->set(total > 0 ? std::min(1.0, static_cast<double>(got) / static_cast<double>(total)) : 0.0, pal.bg_muted,
             pal.accent);
    lines->addWidget(bar);
    column->addWidget(block);
    return;
  }
  if (panel.install_error) {
    // The retry button has its own object name, but install_row binds it to the same download
    // operation as the first offer.
    column->addWidget(install_row(parent, owner, ui::qs(panel.install_error->text()), "engine-install-retry",
                                  ui::trq("engine.install_retry")));
    return;
  }
  if (!panel.local_situation) return;
  if (panel.local_situation->state == e::LocalSituation::State::not_installed) {
    column->addWidget(install_row(parent, owner, ui::trq("engine.install_offer"), "engine-install",
                                  ui::trq("engine.install_button")));
  } else if (panel.local_situation->state == e::LocalSituation::State::installed_not_running) {
    // The application is already installed, so there is nothing to download and the row is only a
    // hint to start it.
    column->addWidget(install_row(parent, owner, ui::trq("engine.install_start_it"), nullptr, QString()));
  }
}

void local_engine(QVBoxLayout* column, QWidget* parent, const App& app, QPointer<App> owner) {
  const e::EnginePanel& panel = app.settings().state().engines.engine_panel;
  auto* block = new QWidget(parent);
  block->setObjectName("engine-abilities");
  QVBoxLayout* lines = column_of(block, 1);
  std::string heading(i18n::tr("engine.local_heading"));
  // The heading changes only when the application is known to be running, and it includes the
  // version only if one was reported. In every other case the general heading stays.
  if (panel.local_situation && panel.local_situation->state == e::LocalSituation::State::running) {
    heading = panel.local_situation->version ? i18n::trf("engine.local_running_v", {{"v", *panel.local_situation->version}})
                                             : std::string(i18n::tr("engine.local_running"));
  }
  QLabel* head = text_label(block, ui::qs(heading), TextSize::note, &Palette::ink_faint);
  head->setObjectName("engine-local-heading");
  lines->addWidget(head);
  for (const e::Ability& ability : panel.local_abilities) {
    auto* row = new QWidget(block);
    row->setObjectName(ui::qs("ability-" + ability.job));
    QHBoxLayout* line = row_of(row, 8);
    // Replaces the zero margins that row_of has just set, giving each ability 3 px above and
    // below.
    line->setContentsMargins(0, 3, 0, 3);
    QLabel* job = text_label(row, ui::qs(ability.job), TextSize::small, &Palette::ink);
    // One fixed width for the job's name makes the model names start at the same place in every
    // row.
    job->setFixedWidth(36);
    line->addWidget(job);
    const QString model = ability.model ? ui::qs(*ability.model) : ui::trq("settings.engine_ability_missing");
    QLabel* model_cell = text_label(row, model, TextSize::small, ability.installed ? &Palette::ink_soft : &Palette::warn);
    model_cell->setMinimumWidth(0);
    // With the Ignored policy the layout disregards the text's own width, so a long model name is
    // cut off rather than widening the row and pushing out the speed and the button.
    model_cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(model_cell, 1);
    // Only the row whose job is being measured shows the running text; the others keep their own
    // speed text.
    const QString speed = panel.speed_job == ability.job ? ui::trq("settings.engine_speed_running")
                                                         : ui::qs(e::speed_text(ability));
    QLabel* speed_cell = text_label(row, speed, TextSize::small, &Palette::ink_soft);
    speed_cell->setObjectName(ui::qs("speed-text-" + ability.job));
    line->addWidget(speed_cell);
    // A speed test needs an installed model, so the other rows get no button. The job's name is
    // copied into the click, which therefore doesn't depend on the ability list staying as it is.
    if (ability.installed) {
      line->addWidget(button(row, ui::qs("speed-" + ability.job), ui::trq("settings.engine_probe"),
                             "engine-speed-test",
                             run(owner, &Settings::test_job_speed, ability.job)));
    }
    lines->addWidget(row);
  }
  column->addWidget(block);
}

QWidget* switch_question(QWidget* parent, QPointer<App> owner, const std::string& pending) {
  auto* box = new QFrame(parent);
  box->setObjectName("engine-switch-box");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  // The pending name may be neither of the two engines. It then gets the general wording, because
  // engine_name would call it the cloud engine.
  const QString which = is_engine(pending) ? engine_name(pending) : ui::trq("engine.other");
  QLabel* ask = text_label(box, ui::qs(i18n::trf("settings.engine_switch_ask", {{"which", which.toStdString()}})), TextSize::small,
                           &Palette::ink, true);
  ask->setObjectName("engine-switch-ask");
  column->addWidget(ask);
  auto* row = new QWidget(box);
  QHBoxLayout* line = row_of(row, 8);
  line->addWidget(button(row, "engine-switch-ok", ui::trq("settings.engine_switch_ok"),
                         "engine-switch-go", run(owner, &Settings::confirm_engine_switch)));
  line->addWidget(button(row, "engine-switch-cancel", ui::trq("settings.engine_switch_cancel"),
                         "engine-switch-stay", run(owner, &Settings::cancel_engine_switch)));
  line->addStretch(1);
  column->addWidget(row);
  return box;
}

// Stacks the parts of the section in a fixed order, each under its own condition, so several
// notices can show at once. The lit engine is worked out once and shared by the title, the cards,
// the hint and the local parts, so they can't disagree.
QWidget* engine_section(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal) {
  const e::EnginePanel& panel = app.settings().state().engines.engine_panel;
  const std::optional<std::string> lit = e::lit_engine(panel);
  Section s = section(parent, ui::trq("settings.section_engine"), 10);
  s.widget->setObjectName("engine-section");
  QWidget* card = s.content->parentWidget();

  // The optional is dereferenced only on the branch where is_engine has found a known name;
  // otherwise the title names no engine.
  const QString which = is_engine(lit) ? ui::qs(i18n::trf("settings.engine_which_is", {{"which", engine_name(*lit).toStdString()}}))
                                       : ui::trq("settings.engine_which");
  QLabel* current = text_label(card, which, TextSize::title, &Palette::ink);
  current->setObjectName("engine-current");
  s.content->addWidget(current);

  auto* cards = new QWidget(card);
  QHBoxLayout* pair = row_of(cards, 10);
  pair->addWidget(engine_card(cards, app, owner, std::string(e::kCloud), lit), 1);
  pair->addWidget(engine_card(cards, app, owner, std::string(e::kLocal), lit), 1);
  s.content->addWidget(cards);

  if (is_engine(lit)) {
    QLabel* hint = text_label(card, ui::trq(lit == e::kLocal ? "settings.engine_hint_local" : "settings.engine_hint_cloud"),
                              TextSize::small, &Palette::ink_soft, true);
    hint->setObjectName("engine-hint");
    s.content->addWidget(hint);
  }
  if (panel.pending_choice) s.content->addWidget(switch_question(card, owner, *panel.pending_choice));
  // Both conditions are needed: the text names the target, so a switch without a known target
  // shows no line.
  if (panel.switching && is_engine(panel.switch_target)) {
    QLabel* moving = text_label(
        card, ui::qs(i18n::trf("settings.engine_switching", {{"which", engine_name(*panel.switch_target).toStdString()}})),
        TextSize::note, &Palette::ink_faint);
    moving->setObjectName("engine-switching");
    s.content->addWidget(moving);
  }
  // The reading notice is for the first load only. Once an engine is known, a later refresh leaves
  // the section without it.
  if (!panel.current_engine && panel.status_loading) {
    QLabel* reading = text_label(card, ui::trq("settings.engine_reading"), TextSize::body, &Palette::ink_soft);
    reading->setObjectName("engine-reading");
    s.content->addWidget(reading);
  }
  if (panel.status_error) {
    QLabel* error = text_label(card, ui::qs(panel.status_error->text()), TextSize::body, &Palette::danger, true);
    error->setObjectName("engine-status-error");
    s.content->addWidget(error);
  }
  // The application's situation and the abilities concern the local engine only, so they are left
  // out when the cloud engine or none is lit. The situation comes first and may add nothing; the
  // abilities block is always added after it.
  if (lit == e::kLocal) {
    local_application(s.content, card, app, owner, pal);
    local_engine(s.content, card, app, owner);
  }
  return s.widget;
}

}  // namespace

QWidget* ai_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal) {
  auto* body = new QWidget(parent);
  QVBoxLayout* column = column_of(body, 20);
  Section embed_section = section(body, ui::trq("settings.section_embed"), 10);
  embed_section.widget->setObjectName("embed-section");
  // The group is created as a child of the card, which is the widget that the section's content
  // layout belongs to.
  embed_section.content->addWidget(embed_group(embed_section.content->parentWidget(), app, owner));
  column->addWidget(embed_section.widget);
  column->addWidget(engine_section(body, app, owner, pal));
  return body;
}

}  // namespace tessomar_desktop::settings_view
