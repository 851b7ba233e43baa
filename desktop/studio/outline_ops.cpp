// The outline of the card in the editor: its headings, the one holding the caret, and going to one.

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/studio/overlay_lists.h"

namespace tessomar_desktop {

namespace outline = tessomar_project::outline;

std::vector<outline::Section> App::current_outline() const {
  if (!editor.editing_id) return {};
  const Card* open = session().card(*editor.editing_id);
  if (open == nullptr) return {};
  return outline::sections(inputs.editor->text(), open->format);
}

std::optional<std::size_t> App::caret_section() const {
  const std::string text = inputs.editor->text();
  return outline::section_at(current_outline(), tessomar_common::utf8::char_to_byte(text, inputs.editor->caret_char()));
}

void App::toggle_outline() {
  if (studio.overlay == StudioOverlay::outline) {
    close_overlay_return_keyboard();
    return;
  }
  if (current_outline().empty()) {
    const Card* open = editor.editing_id ? session().card(*editor.editing_id) : nullptr;
    const bool has_headings = open != nullptr && (open->format == "md" || open->format == "markdown" || open->format == "typ");
    flash(i18n::tr(has_headings ? "outline.none_yet" : "outline.no_sections"));
    return;
  }
  open_studio_overlay(StudioOverlay::outline);
  studio.outline_cursor = caret_section().value_or(0);
}

bool App::outline_key(int key, Qt::KeyboardModifiers modifiers) {
  if (studio.overlay != StudioOverlay::outline) return false;
  if ((modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier)) != Qt::NoModifier) {
    return false;
  }
  const std::size_t n = current_outline().size();
  if (n == 0) return false;
  studio.outline_cursor = std::min<std::uint64_t>(studio.outline_cursor, n - 1);
  switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
      studio.outline_cursor = studio::moved_highlight(studio.outline_cursor, n, key == Qt::Key_Down);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      go_to_section(studio.outline_cursor);
      return true;
    default:
      return false;
  }
  notify();
  return true;
}

void App::go_to_section(std::size_t index) {
  const std::vector<outline::Section> sections = current_outline();
  close_overlay_return_keyboard();
  if (index >= sections.size()) return;
  const std::string text = inputs.editor->text();
  inputs.editor->move_caret_to_char(studio::caret_for_line_of(text, sections[index].offset));
  notify();
}

}  // namespace tessomar_desktop
