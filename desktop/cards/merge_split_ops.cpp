// Combining a folder or a selection of cards into one card, undoing a combination, and splitting
// the card in the editor. The project model writes the cards and moves the sources into the card
// trash; the texts are joined by the export's combine step.

#include "common/card_format.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/overlays.h"
#include "desktop/cards/reload_after_edit.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"
#include "export/combine.h"

namespace tessomar_desktop {

using cards::Cards;

namespace {

namespace combine = exporter::combine;
using tessomar_project::split::CombineSource;

std::vector<combine::Part> parts_of(const std::vector<CombineSource>& sources) {
  std::vector<combine::Part> parts;
  parts.reserve(sources.size());
  for (const CombineSource& s : sources) {
    // An absent or unknown format joins as Markdown.
    const std::optional<combine::CardFormat> format = s.format ? tessomar_common::card_format(*s.format) : std::nullopt;
    parts.push_back({s.title, s.body, format.value_or(combine::CardFormat::md)});
  }
  return parts;
}

// A failure that landed on disk changed the tree: the list is read again before it is told.
void report_failure(App& app, const tessomar_common::Error& e, std::string_view partial_key, std::string_view failed_key) {
  if (e.landed()) reload_after_tree_edit(app);
  app.flash_err(i18n::trf(e.landed() ? partial_key : failed_key, {{"e", i18n::error_text(e)}}));
}

}  // namespace

std::optional<std::string_view> Cards::merge_blocked_reason() const {
  if (tree_filter_on()) return "toast.merge_blocked_filtered";
  if (state_.multi_selected_ids.empty() || app().session().state().list.empty()) return std::nullopt;
  std::optional<std::optional<std::string>> first_parent;
  for (const std::string& id : state_.multi_selected_ids) {
    const Card* c = app().session().card(id);
    if (!c) continue;
    if (!first_parent) {
      first_parent = c->parent;
    } else if (c->parent != *first_parent) {
      return "toast.merge_blocked_cross_parent";
    }
  }
  return std::nullopt;
}

void Cards::do_merge(const std::string& folder_id) {
  if (!app().save().ensure_saved() || !app().session().project()) return;
  auto sources = app().session().project()->folder_combine_sources(folder_id);
  if (!sources) {
    app().flash_err(i18n::trf("toast.merge_failed", {{"e", i18n::error_text(sources.error())}}));
    return;
  }
  const combine::Joined joined = combine::combine_by_direction(parts_of(*sources));
  auto made = app().session().project()->write_folder_combined(folder_id, tessomar_common::format_name(joined.format), joined.text);
  if (!made) return report_failure(app(), made.error(), "toast.merge_partial", "toast.merge_failed");
  reload_after_tree_edit(app());
  app().frame().requests().open_node(*made);
  // The control that asked for the merge is gone with the folder: the author writes on.
  app().frame().return_focus_to_writing();
  // Ctrl+Z undoes it as it does every other card operation: the same undo the card menu offers.
  app().flash_undo(i18n::tr("toast.merge_done"), [this, combined = *made] { plan_undo_merge(combined); });
}

void Cards::do_merge_selected() {
  if (state_.multi_selected_ids.size() < 2) return;
  if (const auto reason = merge_blocked_reason()) {
    app().flash_err(i18n::tr(*reason));
    return;
  }
  if (!app().save().ensure_saved()) return;
  const std::vector<std::string> ids = state_.multi_selected_ids;
  if (!app().session().project()) {
    app().flash_err(i18n::tr("toast.merge_no_project"));
    return;
  }
  auto failed = [this](const tessomar_common::Error& e) {
    reload_after_tree_edit(app());
    clear_multi_select();
    app().flash_err(i18n::trf("toast.merge_failed", {{"e", i18n::error_text(e)}}));
  };
  auto sources = app().session().project()->combine_sources(ids);
  if (!sources) return failed(sources.error());
  const combine::NamedJoin one = combine::combine_into_one(parts_of(*sources), std::nullopt);
  auto made = app().session().project()->write_combined(*sources, one.name, tessomar_common::format_name(one.joined.format), one.joined.text);
  if (!made) return failed(made.error());
  reload_after_tree_edit(app());
  app().frame().requests().open_node(*made);
  app().frame().return_focus_to_writing();
  app().flash_undo(i18n::tr("toast.merge_done"), [this, combined = *made] { plan_undo_merge(combined); });
}

void Cards::plan_undo_merge(const std::string& id) {
  // Edits of the combined card still waiting for the autosave must be on disk before the model is
  // asked whether the card changed since combining, or the undo would drop them unasked.
  if (!app().save().ensure_saved()) return;
  if (!app().session().project()) {
    app().flash_err(i18n::tr("toast.restore_combine_gone"));
    return;
  }
  switch (app().session().project()->can_undo_combine(id).answer) {
    case tessomar_project::split::UndoAnswer::now:
      undo_merge(id, false);
      return;
    case tessomar_project::split::UndoAnswer::ask_first:
      state_.merge_undo_card = id;
      changed();
      return;
    case tessomar_project::split::UndoAnswer::gone:
      app().flash_err(i18n::tr("toast.restore_combine_gone"));
      return;
  }
}

void Cards::undo_merge(const std::string& card_id, bool keep) {
  // The question's buttons pass the id it holds, which closing the question drops.
  const std::string id = card_id;
  state_.merge_undo_card.reset();
  changed();
  if (!app().save().ensure_saved()) return;
  if (!app().session().project()) {
    app().flash_err(i18n::tr("toast.merge_no_project"));
    return;
  }
  auto restored = app().session().project()->undo_combine(id, keep);
  reload_after_tree_edit(app());
  if (!restored) {
    app().flash_err(i18n::trf("toast.restore_combine_failed", {{"e", i18n::error_text(restored.error())}}));
    return;
  }
  // A folder comes back as one entry holding its cards: the author counts the cards.
  std::size_t cards_back = 0;
  for (const std::string& back : *restored) {
    const Card* node = app().session().card(back);
    cards_back += node && node->kind == tessomar_project::NodeKind::folder
                      ? data::subtree_count(app().session().state().list, back)
                      : 1;
  }
  if (!restored->empty()) app().frame().requests().open_node(restored->front());
  app().flash(i18n::trf("toast.restore_combine_done", {{"n", std::to_string(cards_back)}}));
}

void Cards::cancel_undo_merge() {
  state_.merge_undo_card.reset();
  changed();
}

void Cards::open_split_picker(const std::string& id) {
  if (app().frame().requests().open_node(id)) app().frame().open_overlay(kSplitPicker);
}

void Cards::do_split(tessomar_project::split::SplitMode mode) {
  app().frame().close_overlay();
  if (!app().save().state().editing_id) {
    app().flash(i18n::tr("toast.open_card_first"));
    return;
  }
  if (!app().save().ensure_saved() || !app().session().project()) return;
  const std::set<std::string> trashed_before = trash_entries();
  auto made = app().session().project()->split(*app().save().state().editing_id, mode);
  if (!made) return report_failure(app(), made.error(), "toast.split_partial", "toast.split_failed");
  reload_after_tree_edit(app());
  std::optional<std::string> folder;
  if (!made->empty()) {
    if (const Card* first = app().session().card(made->front()); first && first->parent) folder = first->parent;
  }
  if (folder) app().frame().requests().open_node(*folder);
  const std::string done = i18n::trf("toast.split_done", {{"n", std::to_string(made->size())}});
  const std::optional<std::string> entry = trash_entry_since(trashed_before);
  if (!folder || !entry) {
    app().flash(done);
    return;
  }
  app().flash_undo(done, [this, undo = SplitUndo{*folder, *entry}] { undo_split(undo); });
}

void Cards::undo_split(const SplitUndo& split) {
  if (!app().session().project() || !app().save().ensure_saved()) return;
  // The pieces go first: the card takes back its own name only once their folder has freed it.
  // Should the card then not come back, both wait in the card trash.
  const auto failed = [this](const tessomar_common::Error& e) {
    if (e.landed()) reload_after_tree_edit(app());
    app().flash_err(i18n::trf("toast.undo_split_failed", {{"e", i18n::error_text(e)}}));
  };
  if (const tessomar_common::Status pieces = app().session().project()->delete_node(split.folder_id); !pieces) {
    return failed(pieces.error());
  }
  auto restored = app().session().project()->trash_restore(split.card_entry);
  if (!restored) {
    reload_after_tree_edit(app());
    if (state_.trash_open) refresh_trash();
    return failed(restored.error());
  }
  reload_after_tree_edit(app());
  if (state_.trash_open) refresh_trash();
  app().frame().requests().open_node(restored->first);
  app().frame().return_focus_to_writing();
  app().flash(i18n::tr("toast.split_undone"));
}

}  // namespace tessomar_desktop
