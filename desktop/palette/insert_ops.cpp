// The insert palette: its rows for the query, the matching of the cards' texts on the pool (which the
// jump list asks for too), its keys, and the quotations of other cards it inserts at the caret.

#include <algorithm>
#include <iterator>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/palette/quotation.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/search/search.h"
#include "desktop/session/session.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::palette {

namespace utf8 = tessomar_common::utf8;

// Both ways of inserting start here. The overlay is closed before the check, so a refusal leaves
// the palette closed too, with the message as the only answer.
bool Palette::can_insert_here() {
  app().frame().close_overlay();
  if (app().studio().writing_file_card()) return true;
  app().flash(i18n::tr("toast.insert_need_card"));
  return false;
}

void Palette::insert_from(const std::string& id) {
  if (!can_insert_here()) return;
  const Card* quoted = app().session().card(id);
  // The card may have left the list since the row was worked out; then nothing is inserted.
  if (quoted == nullptr) return;
  app().studio().insert_into_editor(quotation_text(studio::has_name(quoted->title), app().session().text_of(*quoted)));
  app().flash(i18n::tr("toast.inserted_at_cursor"));
}

void Palette::insert_from_corpus(const std::string& root, const std::string& id) {
  if (!can_insert_here()) return;
  // The generation and the edited card are noted before the work starts, because either may change
  // while the other project is being read. The callback compares them with the state it finds.
  const Generation generation = app().session().state().open_generation;
  const std::optional<std::string> chosen_for = app().save().state().editing_id;
  // The job captures copies of the root and the id, as the caller's strings may be gone by the
  // time it runs, and it touches none of the window's state.
  app().run_in_background(
      [root, id]() -> std::optional<std::string> {
        // Read-only: quoting never writes into the other project.
        auto other = Project::open_impl(root, true);
        // A project that does not open and a card that is not there both come back as no
        // quotation, and share one message below.
        if (!other) return std::nullopt;
        auto quoted = other->get_card(id);
        if (!quoted) return std::nullopt;
        return quotation_text(studio::has_name(quoted->title), quoted->body);
      },
      [this, generation, chosen_for](App& a, std::optional<std::string> quotation) {
        // A quotation never lands in another project's card, outside the editor, or in a card
        // other than the one it was chosen for.
        if (a.session().state().open_generation != generation || !a.studio().writing_file_card()) return;
        // A change of project or leaving the editor ends silently above, while a change of card is
        // told to the author. A failed read is reported only after both checks, when it still
        // concerns the card being written.
        if (a.save().state().editing_id != chosen_for) {
          a.flash(i18n::tr("toast.quote_card_changed"));
          return;
        }
        if (!quotation) {
          a.flash_err(i18n::tr("toast.card_unreadable_short"));
          return;
        }
        a.studio().insert_into_editor(*quotation);
        a.flash(i18n::tr("toast.inserted_corpus_at_cursor"));
      });
}

// Asked for on each render, refill, key and choice, so the rows are kept and worked out again only
// when their key changes. The reference is to that kept list, which a later call may replace: copy
// a target before doing anything that could lead back here.
const InsertRows& Palette::palette_targets() const {
  const App& a = app();
  const TextFor text{matching_query(state_.palette_query), a.save().state().editing_id, a.session().state().list_revision,
                     a.session().state().open_generation};
  // This key holds all that the rows depend on, including the revision of the text matches, so an
  // answer to those alone renews the rows.
  TargetsFor now{state_.palette_query, text.editing, text.list_revision, text.open_generation, state_.palette_hits_revision,
                 a.session().holders_revision()};
  if (targets_for_ == now) return targets_;
  const std::vector<Card>& list = a.session().state().list;
  // Title matching goes over the whole list, so it has its own narrower key: new corpus hits or
  // text matches reuse the earlier result.
  if (titled_for_ != text) {
    titled_ = title_targets(list, text.editing, text.query);
    titled_for_ = text;
  }
  const std::optional<std::vector<std::uint32_t>> by_text = found_by_text(text, &titled_);
  // The author's highlight stays on the row it is on when rows come in for the same query,
  // wherever the new rows put it.
  std::optional<InsertTarget> lit;
  // `targets_for_` and `targets_` still describe the previous rows here, so this must come before
  // both are replaced. After a new query or new hits the highlight is not carried over;
  // show_palette_hits has already put it on the first row.
  if (targets_for_ && targets_for_->query == now.query && targets_for_->hits_revision == now.hits_revision &&
      state_.palette_cursor < targets_.size()) {
    lit = targets_[state_.palette_cursor];
  }
  std::vector<std::string> roots;
  if (a.session().project()) roots = {utf8::lossy(a.session().project()->root().native()), a.session().state().canonical_root};
  // While the text matches are not at hand an empty list stands in for them, so title matches and
  // hits show without waiting.
  targets_ = insert_targets(list, titled_, now.query, by_text.value_or(std::vector<std::uint32_t>{}), state_.palette_hits, roots);
  targets_for_ = std::move(now);
  if (lit) {
    // If two rows come in above a lit row 3, the cursor moves to 5 and a scroll request follows
    // it. If the lit row is gone, the cursor keeps its number, which the users of it check against
    // the size.
    const std::optional<std::size_t> index = targets_.row_of(*lit);
    if (index && *index != state_.palette_cursor) {
      // Keeping the highlight is part of working the rows out, as keeping them is.
      PaletteState& state = const_cast<Palette*>(this)->state_;
      state.palette_cursor = *index;
      state.palette_scroll = {state.palette_scroll.request + 1, *index};
    }
  }
  return targets_;
}

// No value means there is no answer, for a blank query or while the holders are not found; that
// differs from a search that matched no card.
std::optional<std::vector<std::uint32_t>> Palette::found_by_text(const TextFor& text, const std::vector<std::uint32_t>* titled,
                                                                 std::size_t most) const {
  if (text.query.empty()) return std::nullopt;
  const App& a = app();
  const session::Session::Holders holders = a.session().cards_holding(text.query);
  if (!holders.found) return std::nullopt;
  return text_matches(*holders.found, a.session().state().list, [&a](const std::string& id) { return a.session().card(id); },
                      text.editing, text.query, titled, most);
}

// True means the key was used up here; false leaves it to others, such as the query field for
// typed characters.
bool Palette::palette_key(int key, Qt::KeyboardModifiers modifiers) {
  if (app().frame().state().overlay != kInsertPalette) return false;
  // Only these four modifiers count. Qt also sets a keypad modifier, and without the mask Enter on
  // the numeric keypad would be turned away.
  const Qt::KeyboardModifiers held = modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
  if (held != Qt::NoModifier) return false;
  // The rows are brought up to date before the cursor is read, since doing so may move the cursor.
  const std::size_t n = palette_targets().size();
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
      state_.palette_cursor = studio::moved_highlight(state_.palette_cursor, n, key == Qt::Key_Down);
      if (n > 0) state_.palette_scroll = {state_.palette_scroll.request + 1, state_.palette_cursor};
      app().notify();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return is used up even when there is no row to choose.
      if (state_.palette_cursor < n) choose_palette_target(state_.palette_cursor);
      return true;
    default:
      return false;
  }
}

void Palette::choose_palette_target(std::size_t index) {
  const InsertRows& targets = palette_targets();
  if (index >= targets.size()) return;
  // Copied because inserting changes the state the rows are kept for, and `targets` refers to that
  // kept list.
  const InsertTarget target = targets[index];
  if (target.kind == InsertTarget::Kind::local) {
    insert_from(target.card_id);
    return;
  }
  // A corpus target holds only an index into the hits, so it is checked before use.
  if (target.hit >= state_.palette_hits.size()) return;
  const CorpusHit hit = state_.palette_hits[target.hit];
  insert_from_corpus(hit.project_path, hit.card_id);
}

void Palette::open_palette() {
  App& a = app();
  if (!a.studio().writing_file_card()) {
    a.flash(i18n::tr("toast.palette_need_card"));
    return;
  }
  // Unlike the command palette, a second press opens the palette afresh rather than closing it.
  a.frame().open_overlay(kInsertPalette);
  state_.palette_cursor = 0;
  state_.palette_query.clear();
  a.search().reset(SearchSlot::palette);
  palette_input_->clear();
  // A counter rather than a flag: the widget compares it with the last value it applied and so
  // takes the focus once for each opening.
  state_.palette_focus_request += 1;
  a.notify();
}

void Palette::show_palette_hits(std::vector<CorpusHit> hits) {
  state_.palette_hits = std::move(hits);
  // The revision must go up with each change of the hits: kept rows refer to them by index and
  // would otherwise point into the new list.
  state_.palette_hits_revision += 1;
  state_.palette_cursor = 0;
  state_.palette_scroll = {state_.palette_scroll.request + 1, 0};
}

void Palette::drop_palette_hits() {
  state_.palette_hits.clear();
  state_.palette_hits_revision += 1;
  state_.palette_cursor = 0;
}

}  // namespace tessomar_desktop::palette
