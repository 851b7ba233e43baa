#pragma once
// A scrolling column of typeset page images, each with invisible clickable areas over its links.
// A page's image is read when the page is first painted (through the shared pixmap cache), so a
// long book costs only the pages in view. The link area of page n's link i is named "pglink-n-i".

#include <QScrollArea>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "export/preview_answer.h"

namespace tessomar_desktop::ui {

class TypesetPages : public QScrollArea {
  Q_OBJECT
 public:
  TypesetPages(QWidget* parent, const char* id);
  // The handler of a click on a link area, given the link's address.
  void on_link(std::function<void(const std::string&)> handler) { on_link_ = std::move(handler); }
  // Shows `pages` (page n at index n - 1) at `shown` logical pixels each, `gap` pixels apart, with
  // the links of each page; rebuilds only when something changed.
  void show_pages(const std::vector<std::string>& pages, const exporter::preview::LinksByPage& links, QSize shown, int gap);
  // Scrolls so that the page at `index` is at the top.
  void scroll_to_page(std::size_t index);
  std::size_t page_count() const { return pages_.size(); }

 private:
  std::function<void(const std::string&)> on_link_;
  std::vector<std::string> pages_;
  exporter::preview::LinksByPage links_;
  QSize shown_;
  int gap_ = 0;
  std::vector<QWidget*> boxes_;
};

}  // namespace tessomar_desktop::ui
