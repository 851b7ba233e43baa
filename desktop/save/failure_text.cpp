/*
 * Turns the kind of failure met in reading a card into a sentence for the author, and looks up the
 * card path that the sentence can name.
 */
#include "desktop/save/failure_text.h"

#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

using Why = tessomar_project::format::BodyRead::Why;

std::string unreadable_text(const tessomar_project::format::BodyRead::Unreadable& u, std::string_view path) {
  // Outside English this returns early, so `path` is not added to the reason.
  if (!i18n::EN.load(std::memory_order_relaxed)) return u.reason;
  std::string text;
  // With no default, a kind lacking a case here would leave `text` empty.
  switch (u.why) {
    case Why::read_failed:
      text = i18n::trf("unreadable.read_failed", {{"e", i18n::system_reason(u.errnum)}});
      break;
    case Why::link_outside:
      text = i18n::tr("unreadable.link_outside");
      break;
    case Why::binary:
      text = i18n::tr("unreadable.binary");
      break;
    case Why::encoding:
      text = i18n::tr("unreadable.encoding");
      break;
    case Why::not_regular:
      text = i18n::tr("unreadable.not_regular");
      break;
    case Why::too_large:
      text = i18n::tr("unreadable.too_large");
      break;
    case Why::line_too_long:
      text = i18n::tr("unreadable.line_too_long");
      break;
  }
  // An empty path, as card_file gives for an unknown id, leaves the sentence without a file name.
  if (path.empty()) return text;
  return i18n::trf("error.in_file", {{"e", text}, {"path", path}});
}

std::string card_file(const tessomar_project::Project* project, const std::string& id) {
  if (!project) return {};
  // The returned string owns its characters, so it outlives the view into the project.
  return std::string(project->node_rel_path(id).value_or(std::string_view()));
}

}  // namespace tessomar_desktop
