// The author's typesetting styles: their list, the new-style and edit dialogs, the deletion of the
// default layout's style and the one-sentence style dialog, over the companion's `prefs` commands; and the
// reset of the typesetting side when the account changes.

#include <chrono>
#include <tuple>
#include <utility>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/frame/overlay_id.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/paper_calls.h"
#include "desktop/settings/pref_grid.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::settings {

namespace {

namespace utf8 = tessomar_common::utf8;
using namespace std::chrono_literals;

// The shorter limit covers saving and deleting a style as well as reading the list; the longer one
// is for generation alone.
constexpr auto kListLimit = 20s;
constexpr auto kAiLimit = 120s;

// The answer of a call whose exit status was 0 but whose value is the companion's error object
// counts as that failure.
Fallible<jobs::Value> checked(Fallible<jobs::Value> out) {
  // A call that already failed passes through untouched; value() is read only after out tests as a
  // success.
  if (out && jobs::read_error_object(out.value())) {
    return jobs::error_object_failure(out.value(), false);
  }
  return out;
}

// Builds a failure without calling the companion, for a request whose arguments could not be made.
Fallible<jobs::Value> refused(std::string_view key) {
  return Failure::of(FailureKind::refused, i18n::Phrase::of(key));
}

}  // namespace

// Each reading takes the next generation number, and only the newest may write the list. If
// readings 4 and 5 overlap, the answer to 4 is dropped whenever it arrives, because the counter
// already stands at 5.
void Settings::refresh_paper_styles() {
  const Generation generation = ++state_.paper.style_generation;
  app().run_in_background(
      [] { return checked(jobs::call(paper::list_styles_args(), {.limit = kListLimit})); },
      [this, generation](App& a, Fallible<jobs::Value> out) {
        PaperState& p = state_.paper;
        if (generation != p.style_generation) return;
        // Starts as the unreadable failure, which stands if the call succeeded but pick_styles
        // could make no rows of the answer.
        Fallible<std::vector<StyleRow>> list = Failure::of(FailureKind::unreadable, i18n::Phrase::of("paper.styles_unreadable"));
        if (!out) {
          list = std::move(out).error();
        } else if (std::optional<std::vector<StyleRow>> rows = paper::pick_styles(out.value())) {
          list = std::move(*rows);
        }
        // Copied before the steps below, since both values may change and the comparison at the
        // end needs the old ones.
        const auto before = std::make_tuple(p.style_list, p.pending_delete);
        // A pending deletion question is dropped once its style is no longer listed. A failed
        // reading proves nothing about the style, so the question then stays.
        if (list && p.pending_delete) {
          bool listed = false;
          for (const StyleRow& row : *list) listed = listed || row.slug == *p.pending_delete;
          if (!listed) p.pending_delete.reset();
        }
        p.style_list = std::move(list);
        // A reading that brings what is shown leaves the page as it stands.
        if (std::tie(p.style_list, p.pending_delete) != before) a.settings().changed();
      });
}

bool Settings::typesetting_dialog_open() const {
  // Looks at the state alone, not at the screen, so a dialog hidden by leaving the settings page
  // still counts as open.
  const PaperState& p = state_.paper;
  return p.new_style.has_value() || p.edit_style.has_value() || p.ai_style.has_value();
}

// The dialogs of the typesetting side open only when no other dialog (a hidden new-style dialog
// included) or studio overlay is open.
bool Settings::refuse_typesetting_dialog() {
  App& a = app();
  // Returns true when opening is refused, after telling the user; callers must then return without
  // changing any dialog state.
  if (typesetting_dialog_open() || a.shell().window_dialog_open() || a.frame().state().overlay != OverlayId{}) {
    a.flash(i18n::tr("paper.busy_modal"));
    return true;
  }
  return false;
}

void Settings::open_paper_new() {
  if (refuse_typesetting_dialog()) return;
  // What was typed before stays: a dialog closed by mistake, or hidden by leaving the page, loses
  // nothing.
  state_.paper.new_style = NewStyleDialog{};
  changed();
}

void Settings::submit_paper_new() {
  App& a = app();
  PaperState& p = state_.paper;
  // A second press while the save is running is ignored, so one form never has two saves under
  // way.
  if (!p.new_style || p.new_style->saving) return;
  const std::string key(utf8::trim(a.settings().style_key_input()->text()));
  const std::string name(utf8::trim(a.settings().style_name_input()->text()));
  // Unlike the key and the name, the rules are not trimmed: they are only tested for being blank
  // and are sent as typed.
  std::string rules = a.settings().style_rules_input()->text();
  if (key.empty() || utf8::is_blank(rules)) {
    p.new_style->error = i18n::Phrase::of("paper.err_need_key_body");
    a.settings().changed();
    return;
  }
  // The key is checked here, so a key the companion would read as a flag is never sent.
  const std::optional<jobs::Args> args = paper::add_style_args(key, name.empty() ? key : name);
  if (!args) {
    p.new_style->error = i18n::Phrase::of("paper.err_bad_key");
    a.settings().changed();
    return;
  }
  // The form is handed over together with a way to find it again, because it may be gone from the
  // state when the answer comes.
  save_style(*p.new_style, &PaperState::new_style_generation, *args, std::move(rules), key,
             [](PaperState& q) -> StyleForm* { return q.new_style ? &*q.new_style : nullptr; },
             [](PaperState& q) { q.new_style.reset(); });
}

void Settings::save_style(StyleForm& form, Generation PaperState::*generation, jobs::Args args, std::string rules,
                          std::string key, std::function<StyleForm*(PaperState&)> open,
                          std::function<void(PaperState&)> close) {
  // Shared by the new-style and edit dialogs. It marks the form as saving, sends the rules as the
  // call's input and settles the form when the answer arrives. The generation says whether the
  // answer still belongs to the form on show, the epoch whether it belongs to the current account.
  PaperState& p = state_.paper;
  form.saving = true;
  form.error.reset();
  changed();
  const Generation sent = ++(p.*generation);
  const std::uint64_t epoch = p.account_epoch;
  app().run_in_background(
      [args = std::move(args), rules = std::move(rules)] {
        return checked(jobs::call(args, {.limit = kListLimit, .input = rules, .feed = jobs::Feed::exact}));
      },
      [this, generation, sent, epoch, key = std::move(key), open = std::move(open), close = std::move(close)](
          App& done, Fallible<jobs::Value> out) {
        PaperState& q = state_.paper;
        // After an account change the answer is dropped whole, without even refreshing the list.
        if (epoch != q.account_epoch) return;
        // The form is looked up anew and not captured by reference: the optional that held it may
        // have been reset, which would leave the reference dangling.
        StyleForm* shown = sent == q.*generation ? open(q) : nullptr;
        if (out) {
          // The style is stored whether or not its form is still there, so this does not depend on
          // shown.
          style_replaced(key);
          if (shown != nullptr) close(q);
        } else if (shown != nullptr) {
          // On failure the dialog stays open with its error, and clearing saving allows another
          // try.
          shown->saving = false;
          shown->error = out.error().shown();
        }
        done.settings().changed();
      });
}

void Settings::close_paper_new() {
  // A dialog that is saving cannot be closed, so the answer finds its form and can report an error
  // there.
  if (!state_.paper.new_style || state_.paper.new_style->saving) return;
  state_.paper.new_style.reset();
  changed();
}

void Settings::open_paper_edit(const std::string& key) {
  App& a = app();
  PaperState& p = state_.paper;
  if (refuse_typesetting_dialog()) return;
  const StyleRow* row = nullptr;
  // row stays null when the list is not read yet, when its reading failed and when no row has the
  // key; all three end in the same message and a new reading.
  if (p.style_list && *p.style_list) {
    for (const StyleRow& r : p.style_list->value()) {
      if (r.slug == key) row = &r;
    }
  }
  if (row == nullptr) {
    a.flash(i18n::tr("paper.edit_gone"));
    refresh_paper_styles();
    return;
  }
  // Unlike the new-style dialog, this one overwrites its inputs on each opening, so an edit
  // abandoned earlier does not come back.
  edit_style_name_input_->set_text(row->name);
  edit_style_rules_input_->set_text(row->rules);
  // The key and scope are copied out of the row, because row points into the list and the next
  // refresh replaces that list.
  p.edit_style = EditStyleDialog{{}, row->slug, row->scope};
  a.settings().changed();
}

void Settings::submit_paper_edit() {
  App& a = app();
  PaperState& p = state_.paper;
  if (!p.edit_style || p.edit_style->saving) return;
  const std::string name(utf8::trim(edit_style_name_input_->text()));
  std::string rules = edit_style_rules_input_->text();
  if (utf8::is_blank(rules)) {
    p.edit_style->error = i18n::Phrase::of("paper.err_need_body");
    a.settings().changed();
    return;
  }
  // The key is taken from the state and not from an input, so the save aims at the style that was
  // opened. An emptied name falls back to it: with the key "thesis" the name sent is "thesis".
  const std::string key = p.edit_style->slug;
  // The same key under --force: the companion replaces the stored style in place.
  const std::optional<jobs::Args> args = prefs::add_args("style", key, name.empty() ? key : name, p.edit_style->scope);
  if (!args) {
    p.edit_style->error = i18n::Phrase::of("paper.err_bad_key");
    a.settings().changed();
    return;
  }
  save_style(*p.edit_style, &PaperState::edit_style_generation, *args, std::move(rules), key,
             [](PaperState& q) -> StyleForm* { return q.edit_style ? &*q.edit_style : nullptr; },
             [](PaperState& q) { q.edit_style.reset(); });
}

void Settings::close_paper_edit() {
  if (!state_.paper.edit_style || state_.paper.edit_style->saving) return;
  state_.paper.edit_style.reset();
  changed();
}

void Settings::style_replaced(const std::string& key) {
  refresh_paper_styles();
  // The stitched pages were typeset with the style's old rules.
  if (app().exports().preview().book_template == key) app().exports().book_changed();
}

void Settings::switch_to_ai_style() {
  // The new-style dialog has to go first, because open_paper_ai_style refuses while any
  // typesetting dialog is open. During a save it stays, so the opening below is refused with the
  // busy message.
  if (state_.paper.new_style && !state_.paper.new_style->saving) {
    state_.paper.new_style.reset();
    changed();
  }
  open_paper_ai_style();
}

void Settings::ask_paper_delete(const std::string& key) {
  // There is one pending question at a time: asking about another style replaces it.
  state_.paper.pending_delete = key;
  changed();
}

void Settings::keep_paper_style() {
  state_.paper.pending_delete.reset();
  changed();
}

void Settings::confirm_paper_delete(const std::string& key) {
  PaperState& p = state_.paper;
  // One deletion at a time; a further confirmation is ignored until the answer clears the flag.
  if (p.deleting) return;
  p.deleting = true;
  changed();
  const std::uint64_t epoch = p.account_epoch;
  const std::optional<jobs::Args> args = paper::remove_style_args(key);
  app().run_in_background(
      [args] {
        // A key that gives no arguments is refused inside the job, so it comes back through the
        // same handler as a failed call and clears the flags there.
        if (!args) return refused("paper.err_bad_key");
        return checked(jobs::call(*args, {.limit = kListLimit}));
      },
      [this, epoch](App& a, Fallible<jobs::Value> out) {
        PaperState& q = state_.paper;
        if (epoch != q.account_epoch) return;
        // The question is closed and the list read again after a failure too, so the page shows
        // what the companion really holds.
        q.deleting = false;
        q.pending_delete.reset();
        if (!out) a.flash_err(i18n::trf("paper.delete_failed", {{"e", out.error().message}}));
        refresh_paper_styles();
        a.settings().changed();
      });
}

void Settings::open_paper_ai_style() {
  if (refuse_typesetting_dialog()) return;
  // The sentence typed before stays for another try; the base and the error start afresh.
  state_.paper.ai_style = AiStyleDialog{};
  changed();
}

void Settings::open_paper_ai_style_with(const std::string& request) {
  open_paper_ai_style();
  const std::string_view trimmed = utf8::trim(request);
  // The text is set only after the opening, and a blank request leaves the sentence typed earlier
  // in place.
  if (state_.paper.ai_style && !trimmed.empty()) ai_style_input_->set_text(std::string(trimmed));
}

void Settings::pick_paper_ai_base(const std::string& key) {
  std::optional<AiStyleDialog>& d = state_.paper.ai_style;
  if (!d || d->running || !paper::is_base_layout(key)) return;
  // Picking the chosen base again clears it; picking another replaces it. An empty base equals no
  // key, so the first pick sets it.
  if (d->base == key) {
    d->base.reset();
  } else {
    d->base = key;
  }
  changed();
}

void Settings::submit_paper_ai_style() {
  App& a = app();
  PaperState& p = state_.paper;
  if (!p.ai_style || p.ai_style->running) return;
  const std::string description(utf8::trim(a.settings().ai_style_input()->text()));
  if (description.empty()) {
    p.ai_style->error = Failure::of(FailureKind::refused, i18n::Phrase::of("paper.ai_need_prompt"));
    a.settings().changed();
    return;
  }
  p.ai_style->running = true;
  p.ai_style->error.reset();
  a.settings().changed();
  const std::uint64_t epoch = p.account_epoch;
  // Only the account epoch guards this answer: the dialog can be neither closed nor submitted
  // again while running, so two generations do not compete for it. With a limit of 120 seconds
  // against 20 for the other calls, it asks for its own thread.
  a.run_in_background(
      [args = paper::ai_style_args(description, p.ai_style->base)] {
        return checked(jobs::call(args, {.limit = kAiLimit}));
      },
      [this, epoch](App& done, Fallible<jobs::Value> out) {
        PaperState& q = state_.paper;
        if (epoch != q.account_epoch) return;
        if (out) {
          // The list is refreshed even if the dialog is gone, since the call succeeded; the
          // message is shown only if the dialog was still there.
          refresh_paper_styles();
          if (q.ai_style) {
            q.ai_style.reset();
            const paper::AiStyleAnswer made = paper::read_ai_style(out.value());
            done.flash(made.fallback ? std::string(i18n::tr("paper.ai_fallback"))
                                     : i18n::trf("paper.ai_done", {{"name", made.name}}));
          }
        } else if (q.ai_style) {
          q.ai_style->running = false;
          q.ai_style->error = std::move(out).error();
        }
        done.settings().changed();
      },
      App::Runs::on_own_thread);
}

// Tells the caller whether a dialog was really closed: false when none was open or while a
// generation is running.
bool Settings::close_paper_ai_style() {
  if (!state_.paper.ai_style || state_.paper.ai_style->running) return false;
  state_.paper.ai_style.reset();
  changed();
  return true;
}

void Settings::signed_in_changed() {
  // Besides clearing the state, this moves on every counter that answers are checked against, so a
  // call started for the previous account finds a mismatch and changes nothing.
  PaperState& p = state_.paper;
  p.style_list.reset();
  p.font_list.reset();
  p.font_downloading.reset();
  // The download of the account left is stopped, not only forgotten: its companion is killed and
  // its ticker ends at its next tick.
  if (p.font_cancel) p.font_cancel->store(true);
  p.font_cancel.reset();
  p.font_download_generation += 1;
  p.font_list_generation += 1;
  p.style_generation += 1;
  // The epoch covers saves, deletions and generations; the generated-style dialog has no counter
  // of its own and relies on it.
  p.account_epoch += 1;
  p.new_style.reset();
  p.edit_style.reset();
  p.ai_style.reset();
  p.new_style_generation += 1;
  p.edit_style_generation += 1;
  p.pending_delete.reset();
  // Must be cleared here: the answer to a deletion under way is now dropped before it reaches the
  // line that resets the flag, and later deletions would stay blocked.
  p.deleting = false;
}

}  // namespace tessomar_desktop::settings
