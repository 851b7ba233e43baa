// The jump list: going to a card of the book by part of its title or prose, filtered by tab, with a
// hand-off to the find panel when no card matches; and the command palette's opening and highlight,
// which share its input, query, highlight and list.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/palette/overlays.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/palette/insert_targets.h"
#include "desktop/palette/palette.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::palette {

namespace utf8 = tessomar_common::utf8;

void Palette::jump_back_to_top() {
  state_.cmdk_cursor = 0;
  state_.cmdk_scroll = {state_.cmdk_scroll.request + 1, 0};
}

std::vector<std::string> Palette::jump_rows() const {
  std::vector<std::string> out;
  for (const JumpGroup& group : jump_groups()) out.insert(out.end(), group.ids.begin(), group.ids.end());
  return out;
}

void Palette::open_cmdk(OverlayId which, std::string_view placeholder_key) {
  App& a = app();
  a.frame().open_overlay(which);
  state_.cmdk_query.clear();
  cmdk_input_->set_placeholder(ui::trq(placeholder_key));
  cmdk_input_->clear();
  cmdk_input_->editor_widget()->setFocus(Qt::OtherFocusReason);
  a.notify();
}

void Palette::toggle_jump() {
  if (app().frame().state().overlay == kJumpList) {
    app().frame().close_overlay_return_keyboard();
    return;
  }
  state_.jump_tab = 0;
  open_cmdk(kJumpList, "jump.placeholder");
  jump_back_to_top();
}

void Palette::set_cmdk_highlight(std::uint64_t row, std::uint64_t item) {
  state_.cmdk_cursor = row;
  state_.cmdk_scroll = {state_.cmdk_scroll.request + 1, item};
  app().notify();
}

Palette::TextFor Palette::jump_text_for(std::string_view query) const {
  const App& a = app();
  return {matching_query(query), a.save().state().editing_id, a.session().state().list_revision,
          a.session().state().open_generation};
}

bool Palette::jump_settled() const {
  jump_groups();
  return jump_settled_;
}

const std::vector<Palette::JumpGroup>& Palette::jump_groups() const {
  const App& a = app();
  const std::vector<Card>& list = a.session().state().list;
  const std::vector<std::string>& recent = a.cards().state().nav.recent_ids;
  const TextFor text = jump_text_for(state_.cmdk_query);
  JumpFor now{text, state_.jump_tab, recent, a.session().holders_revision()};
  if (jump_for_ == now) return jump_groups_;
  // Titles are matched here, on every key; the cards' texts are searched off the window's thread,
  // once a query.
  studio::CardTiers tiers{studio::find_titles(list, state_.cmdk_query, recent, text.editing, std::nullopt), {}};
  // A full title tier leaves no room for prose, so the texts are not searched at all.
  jump_settled_ = true;
  if (!text.query.empty() && tiers.titles.size() < studio::kTiersShown) {
    const session::Session::Holders holders = a.session().cards_holding(text.query);
    jump_settled_ = holders.current;
    const std::size_t room = studio::kTiersShown - tiers.titles.size();
    // The tier takes a few cards in tree order, each past one listed already: the holders after
    // those are never made ids. A recent card comes first wherever it lies among them.
    if (const std::optional<std::vector<std::uint32_t>> found = found_by_text(text, nullptr, room + tiers.titles.size() + 1)) {
      std::vector<std::string> by_text;
      for (const std::string& id : recent) {
        const Card* card = id == text.editing || !holders.found->holds(id) ? nullptr : a.session().card(id);
        if (card != nullptr && !data::title_holds(*card, text.query)) by_text.push_back(id);
      }
      for (const std::uint32_t place : *found) by_text.push_back(list[place].id);
      tiers.prose = studio::prose_tier(by_text, recent, tiers.titles, room);
    }
  }
  const auto tab = static_cast<studio::JumpTab>(state_.jump_tab);
  const auto passing = [&](const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    for (const std::string& id : ids) {
      if (studio::jump_tab_passes(list, tab, recent, id)) out.push_back(id);
    }
    return out;
  };
  jump_groups_.clear();
  if (std::vector<std::string> first = passing(tiers.titles); !first.empty()) {
    jump_groups_.push_back({text.query.empty() ? "cmdk.group_recent" : "jump.group_title", std::move(first)});
  }
  if (std::vector<std::string> prose = passing(tiers.prose); !prose.empty()) {
    jump_groups_.push_back({"jump.group_body", std::move(prose)});
  }
  jump_for_ = std::move(now);
  return jump_groups_;
}

void Palette::set_jump_tab(std::uint8_t tab) {
  state_.jump_tab = tab % studio::kJumpTabs;
  jump_back_to_top();
  app().notify();
}

bool Palette::jump_key(int key, Qt::KeyboardModifiers modifiers) {
  if (app().frame().state().overlay != kJumpList) return false;
  const Qt::KeyboardModifiers held = modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
  if (held == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    set_jump_tab(static_cast<std::uint8_t>((state_.jump_tab + (key == Qt::Key_Right ? 1 : studio::kJumpTabs - 1)) %
                                           studio::kJumpTabs));
    return true;
  }
  if (held != Qt::NoModifier) return false;
  const std::size_t n = jump_rows().size();
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
      state_.cmdk_cursor = studio::moved_highlight(state_.cmdk_cursor, n, key == Qt::Key_Down);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (n > 0) open_jump_row(std::min<std::uint64_t>(state_.cmdk_cursor, n - 1));
      return true;
    default:
      return false;
  }
  state_.cmdk_scroll = {state_.cmdk_scroll.request + 1, state_.cmdk_cursor};
  app().notify();
  return true;
}

void Palette::open_jump_row(std::size_t row) {
  const std::vector<std::string> rows = jump_rows();
  if (row >= rows.size()) return;
  // The list's input goes away with the list: the keyboard goes to the card it opened.
  if (app().studio().select(rows[row])) {
    app().shell().take_focus();
    app().frame().return_focus_to_writing();
  }
  app().notify();
}

void Palette::jump_to_find() {
  const std::string query(utf8::trim(state_.cmdk_query));
  app().frame().close_overlay_return_keyboard();
  app().studio().open_find_for(query);
}

}  // namespace tessomar_desktop::palette
