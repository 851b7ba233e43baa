// What the typesetting tab keeps: its Typst output saved as a card beside the run's card, and the
// author's saved typesetting requests, kept by the companion.

#include <chrono>
#include <filesystem>
#include <set>
#include <utility>

#include "common/utf8.h"
#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::ai {

namespace utf8 = tessomar_common::utf8;

namespace {

// The files of the cards listed now.
std::set<std::string> card_files(const tessomar_project::Project& project, const std::vector<Card>& list) {
  std::set<std::string> files;
  for (const Card& card : list) {
    // A card the project gives no path for adds nothing to the set.
    if (const auto rel = project.node_rel_path(card.id)) files.emplace(*rel);
  }
  return files;
}

// The Typst card file that appeared in the folder of `parent` (the top level when none) since the
// files were `before`; none unless exactly one did. Reads that one folder only.
std::optional<std::string> typst_file_that_appeared(const tessomar_project::Project& project,
                                                    const std::optional<std::string>& parent,
                                                    const std::set<std::string>& before) {
  // Stays empty at the top level, so a file there is compared with `before` as "name.typ" and one
  // in a folder as "folder/name.typ", without a leading slash.
  std::string folder;
  std::filesystem::path dir = project.root();
  if (parent) {
    const auto rel = project.node_rel_path(*parent);
    if (!rel) return std::nullopt;
    folder = std::string(*rel);
    auto inside = tessomar_project::abs(project.root(), folder);
    if (!inside) return std::nullopt;
    dir = std::move(*inside);
  }
  std::optional<std::string> appeared;
  int found = 0;
  std::error_code ec;
  // Given an error code, the iterator of a folder that cannot be opened is already at its end and
  // does not throw: `found` stays 0 and the answer is none.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // The link test is needed because is_regular_file follows links, so a link to a Typst file
    // would otherwise pass for one.
    if (entry.is_symlink(ec) || !entry.is_regular_file(ec) || !name.ends_with(".typ")) continue;
    const std::string rel = folder.empty() ? name : folder + "/" + name;
    if (before.contains(rel)) continue;
    appeared = rel;
    found += 1;
  }
  // With two new files, say a.typ and b.typ, nothing tells which one the save wrote, so neither is
  // named rather than the one seen last.
  return found == 1 ? appeared : std::nullopt;
}

}  // namespace

// The remembered id wins as long as the session still has that card. Otherwise the remembered file
// is matched against the paths of the listed cards, which finds a card whose id was never learnt
// because its save reported an error. Nothing is stored here: save_typeset_as_card puts the id it
// gets back into the state.
std::optional<std::string> Ai::saved_layout_card() const {
  if (!state_.current) return std::nullopt;
  const AiPanelState& s = *state_.current;
  const session::Session& session = app().session();
  if (s.saved_card && session.card(*s.saved_card) != nullptr) return s.saved_card;
  const tessomar_project::Project* project = session.project();
  if (!s.saved_file || project == nullptr) return std::nullopt;
  for (const Card& card : session.state().list) {
    if (project->node_rel_path(card.id) == *s.saved_file) return card.id;
  }
  return std::nullopt;
}

// True while the output's file is known and on disk but no listed card has its path. Once the file
// is deleted this turns false, and the next press may write a new card.
bool Ai::layout_awaits_tree() const {
  return state_.current && state_.current->saved_file && !saved_layout_card() && app().session().project() &&
         std::filesystem::exists(app().session().project()->root() / *state_.current->saved_file);
}

void Ai::save_typeset_as_card(const std::string& source) {
  session::Session& session = app().session();
  // A second press on the same output selects the card it already has instead of writing another.
  // A value here also implies that state_.current is set, which the next line relies on.
  if (const std::optional<std::string> saved = saved_layout_card()) {
    state_.current->saved_card = saved;
    app().studio().select(*saved);
    changed();
    return;
  }
  // The card of this output was written already; only the tree's record of it is missing.
  if (layout_awaits_tree()) return;
  if (utf8::is_blank(source)) {
    app().flash(i18n::tr("ai.typeset_empty"));
    changed();
    return;
  }
  // Without a current run, or with a blank title on it, the card's title is built from the default
  // card name.
  const std::string base = state_.current && !utf8::is_blank(state_.current->target_title)
                               ? state_.current->target_title
                               : std::string(i18n::tr("title.default_card"));
  const std::string title = i18n::trf("ai.typeset_card_title", {{"title", base}});
  // The new card goes beside the run's card, under the same parent. It goes to the top level when
  // the run has no card or that card is no longer in the session.
  std::optional<std::string> parent;
  if (state_.current && state_.current->target_card) {
    if (const Card* target = session.card(*state_.current->target_card)) parent = target->parent;
  }
  tessomar_project::Project* project = session.project();
  if (project == nullptr) {
    app().flash(i18n::tr("ai.typeset_no_project"));
    changed();
    return;
  }
  // Must be taken before the card is added: after a save that fails with its file written, the
  // difference from this set is what identifies the file.
  const std::set<std::string> before = card_files(*project, session.state().list);
  const tessomar_common::Result<std::string> made = project->add_card_fmt(parent, title, source, false, "typ");
  if (!made) {
    if (made.error().landed()) {
      // The card file is there though the record may not hold it, and the error names no card: the
      // card is the one whose file appeared. Remembering it keeps a second press from making another.
      const std::optional<std::string> appeared = typst_file_that_appeared(*project, parent, before);
      // The reload comes before the lookup below, since saved_layout_card searches the session's
      // list and could not find a card the list does not hold yet.
      session.reload();
      if (state_.current) {
        // May be none, when no new file or several were found. With a file but no listed card,
        // layout_awaits_tree then holds back further presses.
        state_.current->saved_file = appeared;
        state_.current->saved_card = saved_layout_card();
      }
      app().flash_err(i18n::trf("toast.created_but_not_recorded", {{"e", i18n::error_text(made.error())}}));
    } else {
      app().flash_err(i18n::trf("ai.typeset_save_failed", {{"e", i18n::error_text(made.error())}}));
    }
    changed();
    return;
  }
  const std::string id = made.value();
  // The session has to learn of the new card first: the unfolding and the selection below go by
  // its id.
  session.reload();
  app().cards().unfold_to(id);
  app().cards().persist_tree_state();
  // Later presses for this output find the card through this id, so the file path is not needed
  // after a plain success.
  if (state_.current) state_.current->saved_card = id;
  app().studio().select(id);
  app().flash(i18n::tr("ai.typeset_saved"));
  changed();
}

// The request itself travels as the input of the call, while the arguments carry just its slug and
// its shortened name.
void Ai::save_typeset_prompt() {
  const std::string request(utf8::trim(typeset_hint_input_->text()));
  if (request.empty()) {
    app().flash(i18n::tr("ts.save_empty"));
    changed();
    return;
  }
  write_prompt(save_prompt_args(prompt_slug(std::chrono::system_clock::now()), prompt_name(request)), request,
               "ts.saved");
}

void Ai::delete_typeset_prompt(const std::string& slug) { write_prompt(remove_prompt_args(slug), std::nullopt, "ts.removed"); }

// Shared by saving and deleting. `done_key` is kept as a bare pointer until the job ends, so it
// must outlive the call; both callers pass string literals.
void Ai::write_prompt(jobs::Args args, std::optional<std::string> input, const char* done_key) {
  // One write runs at a time. A press during it is dropped, not queued.
  if (state_.prompts.writing) return;
  state_.prompts.writing = true;
  changed();
  // The job gets its own copy of the call and takes over the arguments, so it does not reach into
  // this object while it runs.
  app().run_in_background(
      [call = call_prompts, args = std::move(args), input = std::move(input)] { return call(args, input); },
      [this, done_key](App& a, Fallible<jobs::Value> outcome) {
        // Cleared whatever the outcome, or one failed write would block the later ones.
        state_.prompts.writing = false;
        if (outcome.ok()) {
          a.flash(i18n::tr(done_key));
          // The rows on screen are not edited directly; they change when a new listing has been
          // read. A failed write starts no listing.
          refresh_typeset_prompts();
        } else {
          a.flash_err(outcome.error().message);
        }
        changed();
      });
}

// Listings do not overlap. Calls made while one is running are folded into a single further
// listing: three calls during it set the same flag and cause one more run, which sees the writes
// made meanwhile.
void Ai::refresh_typeset_prompts() {
  TypesetPrompts& p = state_.prompts;
  if (p.listing) {
    p.relist = true;
    return;
  }
  p.listing = true;
  // The job carries the number it was started with, so its answer can be told from that of a later
  // listing.
  const std::uint64_t generation = ++p.list_generation;
  app().run_in_background([call = call_prompts] { return call(list_prompt_args(), std::nullopt); },
                          [this, generation](App&, Fallible<jobs::Value> outcome) {
                            TypesetPrompts& q = state_.prompts;
                            // A listing dropped by an account change no longer owns the flag: the
                            // listing started since then does.
                            if (generation != q.list_generation) return;
                            q.listing = false;
                            if (outcome.ok()) {
                              // An answer that cannot be read leaves the rows as they were; a
                              // readable one without typesetting requests does empty them.
                              if (auto rows = pick_typeset_prompts(outcome.value())) q.rows = std::move(rows);
                            }
                            changed();
                            // The exchange clears the flag before the next listing starts; left
                            // set, it would make each finished listing start another. `listing`
                            // has to be false by now too, or the call would merely set the flag
                            // again.
                            if (std::exchange(q.relist, false)) refresh_typeset_prompts();
                          });
}

}  // namespace tessomar_desktop::ai
