// Where the texts of a listed project's cards are read from, taken from the project beside its list.

#include "common/prefault.h"
#include "desktop/session/open_types.h"

namespace tessomar_desktop {

using tessomar_project::Project;
using tessomar_project::model::Card;

TextSources::TextSources(const Project& project, const std::vector<Card>& cards) : root_(project.root()) {
  const auto& resolved = project.built().resolved;
  const std::string_view root = root_.native();
  // Room for an id and a path of typical length each, mapped at once rather than page by page.
  text_.reserve(cards.size() * (root.size() + 96));
  tessomar_common::prefault(text_.data(), text_.capacity());
  starts_.reserve(cards.size());
  for (const Card& card : cards) {
    const auto id_at = static_cast<std::uint32_t>(text_.size());
    text_ += card.id;
    text_ += '\0';
    const auto path_at = static_cast<std::uint32_t>(text_.size());
    bool folder = false;
    if (const auto node = resolved.find(card.id); node != resolved.end()) {
      folder = node->second.is_dir;
      if (!folder) {
        text_ += node->second.abs(root);
      } else if (node->second.body_file) {
        text_ += *node->second.body_file;
      }
    }
    text_ += '\0';
    starts_.push_back({id_at, path_at, folder});
  }
}

}  // namespace tessomar_desktop
