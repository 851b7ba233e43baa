// The outline of the card in the editor: its headings, the one holding the caret, and going to one.

#include "common/card_format.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

namespace outline = tessomar_project::outline;

// Parses the editor's live text, so unsaved typing counts; the session's card supplies only the
// format. The result is empty when no card is being edited or the session does not find its id. An
// index into it is good only until the text changes.
std::vector<outline::Section> Studio::current_outline() const {
  const App& a = app();
  if (!a.save().state().editing_id) return {};
  const Card* open = a.session().card(*a.save().state().editing_id);
  if (open == nullptr) return {};
  return outline::sections(a.editor()->text(), open->format);
}

// The editor counts characters while sections are placed by byte, so the caret is converted first:
// after a single "é", character 1 is byte 2 in UTF-8.
std::optional<std::size_t> Studio::caret_section() const {
  const App& a = app();
  const std::string text = a.editor()->text();
  return outline::section_at(current_outline(), tessomar_common::utf8::char_to_byte(text, a.editor()->caret_char()));
}

void Studio::toggle_outline() {
  if (app().frame().state().overlay == kOutline) {
    app().frame().close_overlay_return_keyboard();
    return;
  }
  // With nothing to list, the overlay stays shut and a notice says why: either the format can have
  // headings and the text has none yet, or it has no sections at all. An unknown card or format
  // gets the second notice.
  if (current_outline().empty()) {
    const App& a = app();
    const Card* open = a.save().state().editing_id ? a.session().card(*a.save().state().editing_id) : nullptr;
    const std::optional<tessomar_common::CardFormat> format =
        open != nullptr ? tessomar_common::card_format(open->format) : std::nullopt;
    const bool has_headings = format && tessomar_common::has_headings(*format);
    app().flash(i18n::tr(has_headings ? "outline.none_yet" : "outline.no_sections"));
    return;
  }
  app().frame().open_overlay(kOutline);
  // The highlight starts on the section being written, or on the first when the caret lies in
  // none.
  state_.outline_cursor = caret_section().value_or(0);
}

bool Studio::outline_key(int key, Qt::KeyboardModifiers modifiers) {
  if (app().frame().state().overlay != kOutline) return false;
  if ((modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier)) != Qt::NoModifier) {
    return false;
  }
  const std::size_t n = current_outline().size();
  if (n == 0) return false;
  // The text can change while the outline is open, so the highlight may point past the last
  // heading. It is brought back in range before either the arrows or Enter use it.
  state_.outline_cursor = std::min<std::uint64_t>(state_.outline_cursor, n - 1);
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
      state_.outline_cursor = studio::moved_highlight(state_.outline_cursor, n, key == Qt::Key_Down);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // No notify is needed on this path, as go_to_section does it for a valid index, and the line
      // above guarantees one.
      go_to_section(state_.outline_cursor);
      return true;
    default:
      return false;
  }
  app().notify();
  return true;
}

// Closes the overlay even when the index is out of range; only the caret move is skipped then.
void Studio::go_to_section(std::size_t index) {
  const std::vector<outline::Section> sections = current_outline();
  app().frame().close_overlay_return_keyboard();
  if (index >= sections.size()) return;
  App& a = app();
  const std::string text = a.editor()->text();
  // The section's offset is a byte position, while the editor wants characters. caret_for_line_of
  // converts it and goes back to the start of the heading's line.
  a.editor()->move_caret_to_char(studio::caret_for_line_of(text, sections[index].offset));
  a.notify();
}

}  // namespace tessomar_desktop::studio
