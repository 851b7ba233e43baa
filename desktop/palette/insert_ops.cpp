// The insert palette: its rows for the query, the matching of the cards' texts on the pool (which the
// jump list asks for too), its keys, and the quotations of other cards it inserts at the caret.

#include <algorithm>
#include <iterator>

#include "common/parallel.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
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
using studio::insert_targets;
using studio::InsertTarget;
using studio::matching_query;
using studio::text_matches;
using studio::title_targets;

bool Palette::can_insert_here() {
  app().studio().close_overlay();
  if (app().studio().writing_file_card()) return true;
  app().flash(i18n::tr("toast.insert_need_card"));
  return false;
}

void Palette::insert_from(const std::string& id) {
  if (!can_insert_here()) return;
  const Card* quoted = app().session().card(id);
  if (quoted == nullptr) return;
  app().studio().insert_into_editor(studio::quotation_text(studio::has_name(quoted->title), app().session().text_of(*quoted)));
  app().flash(i18n::tr("toast.inserted_at_cursor"));
}

void Palette::insert_from_corpus(const std::string& root, const std::string& id) {
  if (!can_insert_here()) return;
  const Generation generation = app().session().state().open_generation;
  const std::optional<std::string> chosen_for = app().save().state().editing_id;
  app().run_in_background(
      [root, id]() -> std::optional<std::string> {
        // Read-only: quoting never writes into the other project.
        auto other = Project::open_impl(root, true);
        if (!other) return std::nullopt;
        auto quoted = other->get_card(id);
        if (!quoted) return std::nullopt;
        return studio::quotation_text(studio::has_name(quoted->title), quoted->body);
      },
      [this, generation, chosen_for](App& a, std::optional<std::string> quotation) {
        // A quotation never lands in another project's card, outside the editor, or in a card
        // other than the one it was chosen for.
        if (a.session().state().open_generation != generation || !a.studio().writing_file_card()) return;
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

const std::vector<InsertTarget>& Palette::palette_targets() const {
  const App& a = app();
  const TextFor text{matching_query(state_.palette_query), a.save().state().editing_id, a.session().state().list_revision,
                     a.session().state().open_generation};
  if (!text.query.empty() && text_.asked != text) {
    // The rows are asked for from const code; asking for their costly part is part of working
    // them out, as keeping them is.
    const_cast<Palette*>(this)->ask_text_matches(text);
  }
  TargetsFor now{state_.palette_query, text.editing, text.list_revision, text.open_generation, state_.palette_hits_revision,
                 text_.revision};
  if (targets_for_ == now) return targets_;
  static const std::vector<std::string> kNone;
  const std::vector<std::string>& by_text = text_.in && text_.asked == text ? text_.found : kNone;
  std::vector<std::string> roots;
  if (a.session().project()) roots = {utf8::lossy(a.session().project()->root().native()), a.session().state().canonical_root};
  if (titled_for_ != text) {
    targets_ = title_targets(a.session().state().list, text.editing, text.query);
    titled_ = targets_.size();
    titled_for_ = text;
  } else {
    targets_.resize(titled_);
  }
  targets_ = insert_targets(std::move(targets_), now.query, by_text, state_.palette_hits, roots);
  targets_for_ = std::move(now);
  return targets_;
}

namespace {

// Below this many cards the texts are matched in one part; above, in at most four side by side,
// which leaves the UI thread a processor while the author types on.
constexpr std::size_t kTextPartsFrom = 2000;
constexpr std::size_t kTextParts = 4;

}  // namespace

void Palette::ask_text_matches(const TextFor& now) {
  App& a = app();
  const Generation ask = text_.newest->load() + 1;
  text_.newest->store(ask);
  text_.asked = now;
  text_.in = false;
  text_.found.clear();
  const std::vector<Card>& list = a.session().state().list;
  const std::size_t parts =
      list.size() < kTextPartsFrom ? 1 : std::clamp<std::size_t>(tessomar_common::usable_cores() / 2, 1, kTextParts);
  text_.parts.assign(parts, {});
  text_.parts_left = parts;
  const std::shared_ptr<data::ListReaders> readers = a.session().state().list_readers;
  const std::uint64_t asked_at = readers->changes();
  for (std::size_t k = 0; k < parts; ++k) {
    const std::size_t from = list.size() * k / parts;
    const std::size_t to = list.size() * (k + 1) / parts;
    a.run_in_background(
        [readers, asked_at, newest = text_.newest, ask, cards = &list, from, to, editing = now.editing, query = now.query] {
          const data::ListReaders::Read read(*readers, asked_at);
          return text_matches(*cards, from, to, editing, query, [&] { return read.still() && newest->load() == ask; });
        },
        [this, ask, k](App&, std::optional<std::vector<std::string>> found) { take_text_part(ask, k, std::move(found)); });
  }
}

void Palette::take_text_part(Generation ask, std::size_t part, std::optional<std::vector<std::string>> found) {
  if (ask != text_.newest->load() || part >= text_.parts.size()) return;
  if (!found) {
    // The list changed under the matching: the next pass asks again for the list as it is now.
    drop_text_matches();
    app().notify();
    return;
  }
  text_.parts[part] = std::move(*found);
  if (--text_.parts_left > 0) return;
  const auto take_found = [this] {
    for (std::vector<std::string>& ids : text_.parts) {
      text_.found.insert(text_.found.end(), std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
    }
    text_.parts.clear();
    text_.in = true;
    text_.revision += 1;
  };
  // The author's highlight stays on the row it is on, wherever the new rows put it. The jump list
  // adds them after its title tier, so its rows keep their places.
  if (app().studio().state().overlay == StudioOverlay::jump_list) {
    take_found();
  } else {
    const std::vector<InsertTarget>& before = palette_targets();
    std::optional<InsertTarget> lit;
    if (state_.palette_cursor < before.size()) lit = before[state_.palette_cursor];
    take_found();
    if (lit) {
      const std::vector<InsertTarget>& after = palette_targets();
      const auto at = std::find(after.begin(), after.end(), *lit);
      const auto index = static_cast<std::uint64_t>(at - after.begin());
      if (at != after.end() && index != state_.palette_cursor) {
        state_.palette_cursor = index;
        state_.palette_scroll = {state_.palette_scroll.request + 1, index};
      }
    }
  }
  app().notify();
}

void Palette::drop_text_matches() {
  text_.newest->fetch_add(1);
  text_.asked.reset();
  text_.parts.clear();
  text_.parts_left = 0;
  text_.found.clear();
  text_.in = false;
  text_.revision += 1;
}

bool Palette::palette_key(int key, Qt::KeyboardModifiers modifiers) {
  if (app().studio().state().overlay != StudioOverlay::insert_palette) return false;
  const Qt::KeyboardModifiers held = modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
  if (held != Qt::NoModifier) return false;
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
      if (state_.palette_cursor < n) choose_palette_target(state_.palette_cursor);
      return true;
    default:
      return false;
  }
}

void Palette::choose_palette_target(std::size_t index) {
  const std::vector<InsertTarget>& targets = palette_targets();
  if (index >= targets.size()) return;
  const InsertTarget target = targets[index];
  if (target.kind == InsertTarget::Kind::local) {
    insert_from(target.card_id);
    return;
  }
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
  a.studio().open_overlay(StudioOverlay::insert_palette);
  state_.palette_cursor = 0;
  state_.palette_query.clear();
  drop_text_matches();
  a.search().reset(SearchSlot::palette);
  palette_input_->clear();
  state_.palette_focus_request += 1;
  a.notify();
}

void Palette::show_palette_hits(std::vector<CorpusHit> hits) {
  state_.palette_hits = std::move(hits);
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
