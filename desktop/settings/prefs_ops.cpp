// The preference assets of the settings page: the listing, the grid's kind pages, tabs and pager,
// and the detail, editor and delete confirmation of one asset, over the companion's `prefs`
// commands.

#include <chrono>
#include <tuple>
#include <utility>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/frame/frame.h"
#include "desktop/frame/overlay_id.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/pref_grid.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::settings {

namespace {

namespace utf8 = tessomar_common::utf8;
using namespace std::chrono_literals;

constexpr auto kLimit = 20s;

}  // namespace

// Takes a new generation for each reading, and the answer compares its own number with the latest.
// If readings 4 and 5 are both under way, the answer of 4 is dropped whenever it lands, so an
// older listing never overwrites a newer one.
void Settings::refresh_prefs() {
  const Generation generation = ++state_.prefs.list_generation;
  app().run_in_background(
      [] { return jobs::call(prefs::list_args(), {.limit = kLimit, .read = jobs::Read::whole}); },
      [this, generation](App& a, Fallible<jobs::Value> answer) {
        PrefsState& p = state_.prefs;
        if (generation != p.list_generation) return;
        // Copied before anything is changed, because the comparison at the end needs the old
        // listing after `p.kinds` has been replaced.
        const auto before = std::make_tuple(p.kinds, p.notice, p.loaded);
        // Stays empty both when the call fails and when its answer cannot be read as a listing.
        // Either way the earlier listing is kept and only the notice changes.
        std::optional<std::vector<PreferenceGroup>> kinds;
        if (answer) kinds = tessomar_workspace::preference_list::read_listing(*answer);
        if (kinds) {
          p.kinds = std::move(*kinds);
          // A failed save or deletion sets its notice and then reads the listing again; without
          // the sticky mark that reading would wipe the notice at once. The mark lasts for one
          // applied answer, so the next good listing clears the notice. A failed listing replaces
          // even a sticky one.
          if (!p.notice_sticky) p.notice.reset();
        } else {
          p.notice = i18n::Phrase::of("prefs.load_failed");
        }
        p.notice_sticky = false;
        p.loaded = true;
        // A reading that brings what is shown leaves the page as it stands.
        if (std::tie(p.kinds, p.notice, p.loaded) != before) a.settings().changed();
      });
}

void Settings::open_prefs_kind(const std::string& kind) {
  state_.prefs.kind_open = kind;
  state_.prefs.show_builtin = false;
  state_.prefs.page = 0;
  changed();
}

void Settings::show_prefs_tab(bool builtin) {
  state_.prefs.show_builtin = builtin;
  state_.prefs.page = 0;
  // A detail belongs to one of the author's cards, so it does not outlive a change of tab.
  state_.prefs.detail.reset();
  changed();
}

void Settings::step_prefs_page(int step) {
  PrefsState& p = state_.prefs;
  if (!p.kind_open) return;
  const bool builtin = p.show_builtin;
  const std::size_t n = builtin ? prefs::builtin_cells(*p.kind_open).size() : prefs::mine_cells(p.kinds, *p.kind_open).size();
  // The New card takes a slot on the author's tab only. With nine slots to a page, 9 cards of the
  // author's need two pages, while 9 built-in examples need one.
  const prefs::PageSlice slice = prefs::page_slice(n, !builtin && prefs::offers_new(*p.kind_open), p.page);
  // The step goes from the page shown, which is the stored one kept within range.
  const std::uint64_t to = prefs::step_page(slice.shown, step);
  // Pages count from 0, so with 2 pages a step on from page 1 gives 2 and is ignored. With no
  // cards and no New card there are 0 pages, and every step ends here.
  if (to >= slice.pages) return;
  p.page = to;
  changed();
}

void Settings::close_prefs_kind() {
  state_.prefs.kind_open.reset();
  state_.prefs.page = 0;
  state_.prefs.detail.reset();
  changed();
}

void Settings::new_pref(const std::string& kind) {
  const prefs::KindInfo* info = prefs::find_kind(kind);
  if (info == nullptr || !prefs::offers_new(kind)) return;
  if (kind == "style") {
    open_paper_new();
    return;
  }
  app().flash(i18n::tr(info->empty_key));
}

void Settings::open_pref_detail(const std::string& kind, const std::string& key, std::uint64_t n) {
  if (state_.prefs.show_builtin) return;
  // Only the card's identity is kept, not its content, so whatever uses the detail looks the asset
  // up in the listing of that moment.
  state_.prefs.detail = PrefDetail{kind, key, n};
  changed();
}

void Settings::close_pref_detail() {
  state_.prefs.detail.reset();
  changed();
}

void Settings::edit_from_detail() {
  // The detail is taken out before the editor is asked for: an open detail counts as a dialog in
  // shows_dialog(), and open_pref_edit() refuses while another dialog shows.
  std::optional<PrefDetail> detail = std::exchange(state_.prefs.detail, std::nullopt);
  if (!detail) return;
  open_pref_edit(detail->kind, detail->key);
  // Needed even when the editor was refused, since that path only flashes a message while the
  // detail has already closed.
  changed();
}

void Settings::delete_from_detail() {
  std::optional<PrefDetail> detail = std::exchange(state_.prefs.detail, std::nullopt);
  if (!detail) return;
  // A rule of the author's own set is withdrawn on its own; from any other rule set the whole set
  // goes, its confirmation naming how many rules go with it.
  if (detail->kind == "rule" && prefs::own_rule_set(detail->key)) {
    if (std::optional<prefs::RuleItem> rule = prefs::rule_at(state_.prefs.kinds, detail->key, detail->n)) {
      ask_delete_rule_entry(std::move(*rule));
      return;
    }
  }
  ask_delete_pref(detail->kind, detail->key);
  changed();
}

void Settings::open_pref_edit(const std::string& kind, const std::string& slug) {
  App& a = app();
  PrefsState& p = state_.prefs;
  if (a.shell().window_dialog_open() || a.frame().state().overlay != OverlayId{}) {
    a.flash(i18n::tr("paper.busy_modal"));
    return;
  }
  const prefs::PreferenceItem* item = prefs::find_item(p.kinds, kind, slug);
  if (item == nullptr) {
    p.notice = i18n::Phrase::of("prefs.gone");
    refresh_prefs();
    a.settings().changed();
    return;
  }
  a.settings().pref_name_input()->set_text(item->name);
  a.settings().pref_content_input()->set_text(item->content);
  // Kept as kind and slug rather than as the `item` pointer, which points into `p.kinds` and would
  // dangle once a new listing replaces it.
  p.edit_target = std::pair{kind, slug};
  p.notice.reset();
  a.settings().changed();
}

// Saves in the background while `busy` keeps a second save or a deletion from starting. The editor
// closes only on success; after a failure `edit_target` stays, so the dialog and the typed text
// remain for another try.
void Settings::submit_pref_edit() {
  App& a = app();
  PrefsState& p = state_.prefs;
  if (!p.edit_target) return;
  // A copy, not a reference, so kind and slug do not depend on `edit_target` staying set.
  const auto [kind, slug] = *p.edit_target;
  const std::string name(utf8::trim(a.settings().pref_name_input()->text()));
  std::string content = a.settings().pref_content_input()->text();
  // Blankness is only tested here; unlike the name, the content is sent untrimmed, with its
  // leading and trailing whitespace.
  if (utf8::is_blank(content)) {
    p.notice = i18n::Phrase::of("prefs.err_empty");
    a.settings().changed();
    return;
  }
  if (p.busy) return;
  std::optional<std::string> scope;
  // The editor fills no input for the scope, so it is carried over from the listed asset for the
  // save to pass on.
  if (const prefs::PreferenceItem* item = prefs::find_item(p.kinds, kind, slug)) scope = item->scope;
  p.busy = true;
  a.settings().changed();
  const std::optional<jobs::Args> args = prefs::add_args(kind, slug, name, scope);
  a.run_in_background(
      [args, content = std::move(content)]() -> Fallible<jobs::Value> {
        using Out = Fallible<jobs::Value>;
        // Arguments that failed their check are turned into a failure here rather than before the
        // start, so this case also runs through the completion below, which clears `busy`. The
        // empty message leads to the general notice without a reason.
        if (!args) return Failure::of(FailureKind::refused, "");
        Out out = jobs::call(*args, {.limit = kLimit, .input = content, .feed = jobs::Feed::exact});
        // A call can succeed and still bring an error object as its answer; that must count as a
        // failure, or the editor would close on a save that was refused.
        if (out && jobs::read_error_object(out.value())) {
          return jobs::error_object_failure(out.value(), false);
        }
        return out;
      },
      [this, kind = kind, slug = slug](App& done, Fallible<jobs::Value> out) {
        PrefsState& q = state_.prefs;
        q.busy = false;
        if (out) {
          q.edit_target.reset();
          if (kind == "style") style_replaced(slug);
        } else {
          const Failure& failure = out.error();
          const std::string_view why = utf8::trim(failure.message);
          // A blank message gives the general notice. Otherwise the failure's own phrase is
          // preferred as the reason, and the trimmed message stands in when it has none.
          q.notice = why.empty() ? i18n::Phrase::of("prefs.save_failed")
                                 : i18n::Phrase::of("prefs.save_failed_why",
                                                    {i18n::Phrase::arg("why", failure.text.value_or(i18n::Phrase(std::string(why))))});
          q.notice_sticky = true;
        }
        refresh_prefs();
        done.settings().changed();
      });
}

void Settings::cancel_pref_edit() {
  // `busy` is shared by saves and deletions, so the editor cannot be closed while either runs.
  if (state_.prefs.busy) return;
  state_.prefs.edit_target.reset();
  changed();
}

void Settings::ask_delete_pref(const std::string& kind, const std::string& slug) {
  PrefsState& p = state_.prefs;
  if (p.busy) return;
  // The slug serves as the label until the asset is found in the listing, so the question has a
  // name to show even for an asset no longer listed.
  PendingDelete pending{std::nullopt, kind, slug, slug, std::nullopt};
  if (const prefs::PreferenceItem* item = prefs::find_item(p.kinds, kind, slug)) {
    pending.label = prefs::title_of(*item);
    if (kind == "rule") {
      const std::size_t rules = prefs::rules_of(p.kinds, slug).size();
      // The count is given from two rules on; for a set of 0 or 1 the confirmation carries none.
      if (rules >= 2) pending.rule_count = rules;
    }
  }
  p.delete_confirm = std::move(pending);
  changed();
}

void Settings::ask_delete_rule_entry(tessomar_workspace::preference_list::RuleItem rule) {
  PrefsState& p = state_.prefs;
  if (p.busy) return;
  std::string label = tessomar_workspace::preference_list::rule_label(rule);
  // Label and slug are read before `rule` is moved into the pending deletion. The rule itself is
  // kept, not its place, so a listing that arrives before the confirmation cannot change which
  // rule is withdrawn.
  std::string slug = rule.slug;
  p.delete_confirm = PendingDelete{std::nullopt, "rule", std::move(slug), std::move(label), std::move(rule)};
  changed();
}

void Settings::cancel_delete_pref() {
  state_.prefs.delete_confirm.reset();
  changed();
}

void Settings::confirm_delete_pref() {
  PrefsState& p = state_.prefs;
  // Taking the question out closes the confirmation and makes a second confirm find nothing to do.
  std::optional<PendingDelete> pending = std::exchange(p.delete_confirm, std::nullopt);
  if (!pending) return;
  // A save may have started since the question was asked. The deletion is then dropped, not
  // queued, and the page is only told that the confirmation closed.
  if (p.busy) {
    changed();
    return;
  }
  p.busy = true;
  changed();
  const bool one_rule = pending->rule.has_value();
  const std::optional<jobs::Args> args =
      one_rule ? prefs::withdraw_args(*pending->rule) : prefs::remove_args(pending->kind, pending->slug);
  app().run_in_background(
      [args, one_rule]() -> bool {
        if (!args) return false;
        if (!one_rule) return jobs::capture(*args, {.limit = kLimit}).ok();
        // A withdrawal that found no such rule took nothing away: that is no deletion.
        const Fallible<jobs::Value> answer = jobs::call(*args, {.limit = kLimit, .read = jobs::Read::whole});
        const jobs::Value* withdrawn = answer ? answer.value().find("withdrawn") : nullptr;
        // Only a boolean `withdrawn` that is true counts; a failed call, a missing field or a
        // value of another kind is reported as a failed deletion.
        return withdrawn && withdrawn->kind == jobs::Value::Kind::boolean && withdrawn->boolean;
      },
      [this](App& a, bool removed) {
        PrefsState& q = state_.prefs;
        q.busy = false;
        if (!removed) {
          q.notice = i18n::Phrase::of("prefs.delete_failed");
          q.notice_sticky = true;
        }
        refresh_prefs();
        a.settings().changed();
      });
}

}  // namespace tessomar_desktop::settings
