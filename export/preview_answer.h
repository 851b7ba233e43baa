#pragma once
// The answer of a typeset preview as the companion prints it, read for the window: the page
// images it wrote, the character count, the cards it left out, the link areas, the page size and
// whether it stopped early. The book and the card preview read it by slightly different rules.
// Pure but for looking at the page images in the answer's folder; any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace exporter::preview {

// A clickable area of a typeset page: its address and page (1 = the first), and its left and top
// edge, width and height as fractions of the page's width and height from its top-left corner.
struct PageLink {
  std::string url;
  std::uint64_t page = 0;
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PageLink&) const = default;
};
// A page's links in the order of the answer, by page number; pages without links have no entry.
using LinksByPage = std::map<std::uint64_t, std::vector<PageLink>>;
LinksByPage group_by_page(const std::vector<PageLink>& links);

enum class Rules : std::uint8_t { book, card };

struct Answer {
  std::vector<std::filesystem::path> pages;  // page n at index n - 1
  std::uint64_t words = 0;                   // book only
  std::vector<std::pair<std::string, std::string>> skipped;  // (title, why), book only
  std::vector<PageLink> links;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> page_size;
  bool truncated = false;
};

// The answer read through the strict reader. It fails when the answer is no object or repeats a
// field, when "pages" is not a non-negative integer (3.0 is not), or when one of the images
// "page-1.png" … "page-<pages>.png" is not a regular file in `folder`, so a count larger than the
// images that exist never makes pages out of nothing. Malformed links are left out; any other field
// absent or of another type takes its default, and "truncated" so is true for a book and false for
// a card.
tessomar_common::Result<Answer> read_answer(const tessomar_common::strict_json::Value& answer, const std::filesystem::path& folder,
                                  Rules rules);

// One link object, or none when it is no object, repeats a field, misses one or has one of another type, the page is 0, the area
// lies outside the page (edges within 0 … 1, sizes above 0, edge plus size at most 1.001, in
// 32-bit floats) or the address is empty.
std::optional<PageLink> read_link(const tessomar_common::strict_json::Value& link);

// The title of an element of "unreadable": its "title" trimmed, else "(无标题·" with the last 8 bytes
// of its "id" ("?" without one) and ")".
std::string skipped_title(const tessomar_common::strict_json::Value& element);

// The arguments that ask for pages `width` device pixels wide; none without a width.
std::vector<std::string> page_width_args(std::optional<std::uint32_t> width);

}  // namespace exporter::preview
