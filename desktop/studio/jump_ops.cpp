// The jump list: going to a card of the book by part of its title or prose, filtered by tab, with a
// hand-off to the find panel when no card matches.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/text.h"
#include "desktop/session/session.h"
#include "desktop/studio/overlay_lists.h"

namespace tessomar_desktop {

namespace {

namespace utf8 = tessomar_common::utf8;

// Moves the highlight to row 0 and asks for a scroll there. The request number goes up each time,
// so two requests for the same row in succession still differ in value.
void back_to_top(App& app) {
  app.studio.cmdk_cursor = 0;
  app.studio.cmdk_scroll = {app.studio.cmdk_scroll.request + 1, 0};
}

// Joins the groups in display order, so row numbers run on across group borders: with two title
// rows and three prose rows, row 2 is the first prose card. The highlight and open_jump_row both
// count this way.
std::vector<std::string> jump_rows(const App& app) {
  std::vector<std::string> out;
  for (const App::JumpGroup& group : app.jump_groups()) out.insert(out.end(), group.ids.begin(), group.ids.end());
  return out;
}

}  // namespace

void App::toggle_jump() {
  if (studio.overlay == StudioOverlay::jump_list) {
    close_overlay_return_keyboard();
    return;
  }
  open_studio_overlay(StudioOverlay::jump_list);
  studio.cmdk_query.clear();
  studio.jump_tab = 0;
  back_to_top(*this);
  inputs.cmdk_input->set_placeholder(ui::trq("jump.placeholder"));
  inputs.cmdk_input->clear();
  inputs.cmdk_input->editor_widget()->setFocus(Qt::OtherFocusReason);
  notify();
}

// Works the groups out afresh at each call from the query, the tab, the recent cards and the card
// being edited, so row numbers hold only as long as none of these change. A group left with no
// rows is dropped, heading included.
std::vector<App::JumpGroup> App::jump_groups() const {
  const studio::CardTiers tiers =
      studio::find_cards(session().state().list, studio.cmdk_query, nav.recent_ids, editor.editing_id, std::nullopt);
  const auto tab = static_cast<studio::JumpTab>(studio.jump_tab);
  // The tab narrows what the search has already returned. It looks for no further cards to replace
  // those it leaves out.
  const auto passing = [&](const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    for (const std::string& id : ids) {
      if (studio::jump_tab_passes(session().state().list, tab, nav.recent_ids, id)) out.push_back(id);
    }
    return out;
  };
  std::vector<JumpGroup> out;
  const bool blank = utf8::is_blank(studio.cmdk_query);
  if (std::vector<std::string> first = passing(tiers.titles); !first.empty()) {
    // With a blank query the first tier holds recently opened cards, not title matches, hence the
    // other heading.
    out.push_back({blank ? "cmdk.group_recent" : "jump.group_title", std::move(first)});
  }
  if (std::vector<std::string> prose = passing(tiers.prose); !prose.empty()) {
    out.push_back({"jump.group_body", std::move(prose)});
  }
  return out;
}

void App::set_jump_tab(std::uint8_t tab) {
  // The remainder keeps the tab within 0 to kJumpTabs - 1. Another tab means other rows, so the
  // old highlight is not carried over.
  studio.jump_tab = tab % studio::kJumpTabs;
  back_to_top(*this);
  notify();
}

// Answers true when the key was used up here. Only the four modifiers below count, so the keypad
// flag Qt sets on keypad keys does not stop Enter or the arrows there.
bool App::jump_key(int key, Qt::KeyboardModifiers modifiers) {
  if (studio.overlay != StudioOverlay::jump_list) return false;
  const Qt::KeyboardModifiers held = modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
  if (held == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    // Going left adds kJumpTabs - 1 instead of subtracting one, which keeps the sum from going
    // negative: from tab 0, (0 + 2) % 3 gives tab 2.
    set_jump_tab(static_cast<std::uint8_t>((studio.jump_tab + (key == Qt::Key_Right ? 1 : studio::kJumpTabs - 1)) %
                                           studio::kJumpTabs));
    return true;
  }
  if (held != Qt::NoModifier) return false;
  const std::size_t n = jump_rows(*this).size();
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
      studio.cmdk_cursor = studio::moved_highlight(studio.cmdk_cursor, n, key == Qt::Key_Down);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The list may have become shorter since the highlight was set, so it is held to the last
      // row. With no rows, Enter opens nothing but still counts as used.
      if (n > 0) open_jump_row(std::min<std::uint64_t>(studio.cmdk_cursor, n - 1));
      return true;
    default:
      return false;
  }
  studio.cmdk_scroll = {studio.cmdk_scroll.request + 1, studio.cmdk_cursor};
  notify();
  return true;
}

void App::open_jump_row(std::size_t row) {
  const std::vector<std::string> rows = jump_rows(*this);
  if (row >= rows.size()) return;
  select(rows[row]);
  notify();
}

void App::jump_to_find() {
  // Taken as a string of its own before the overlay closes, so the search does not depend on what
  // closing or opening a panel does to cmdk_query.
  const std::string query(utf8::trim(studio.cmdk_query));
  close_overlay_return_keyboard();
  open_find();
  studio.find_query = query;
  inputs.find_input->set_text(query);
  studio.find_cursor = 0;
  corpus_find_async(query, SearchSlot::find);
  notify();
}

}  // namespace tessomar_desktop
