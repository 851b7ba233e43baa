#pragma once
// The texts of the content header that the wall and the stitch view share.

#include <optional>
#include <string>
#include <vector>

namespace tessomar_desktop::studio {

// `text` unchanged when it holds anything but white space, else the text of "title.untitled".
std::string has_name(const std::string& text);

struct HeaderText {
  std::optional<std::string> crumb;
  std::string title;
  bool operator==(const HeaderText&) const = default;
};

// The wall's header: at the top level the project's title and no crumb; inside a folder the
// folder's title under a crumb of the project title and the folders above it, top down.
HeaderText wall_header_text(const std::string& project_title, const std::vector<std::string>& ancestors,
                            const std::optional<std::string>& folder_title);

}  // namespace tessomar_desktop::studio
