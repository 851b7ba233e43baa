#pragma once
// The web and mail links of a PDF as rectangles on its pages, read from the link annotations the
// typesetter writes (the page images carry none). Only objects outside compressed object streams
// are read, which is how the typesetter writes pages and annotations; links it cannot place are
// left out.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_standin {

struct PageLink {
  std::string url;
  std::size_t page = 0;  // 1 = the first page
  // Fractions of the page's width and height, from its top-left corner.
  double x = 0, y = 0, w = 0, h = 0;
};

// The links of every page in page order, each page's in annotation order.
std::vector<PageLink> pdf_links(std::string_view pdf);

}  // namespace tessomar_standin
