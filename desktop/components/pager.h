#pragma once
// The row of page buttons under a long paged list.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/components/colours.h"

namespace tessomar_desktop::ui {

// One place in the row of page numbers: a page (zero-based) or a gap shown as "…".
struct PagerEntry {
  bool gap = false;
  std::uint64_t page = 0;
  bool operator==(const PagerEntry&) const = default;
};

// The entries for `last` (the last page index) around `cur`: the first and last page and two on
// each side of the current one; a single hidden page is shown as its number, more as one gap.
std::vector<PagerEntry> pager_entries(std::uint64_t last, std::uint64_t cur);

// render_pager: hidden when `total` ≤ `page_size` (which must be at least 1); otherwise the step
// buttons "{prefix}-first", "-prev", the entries ("{prefix}-num-{n}"), "-next", "-last". A page
// past the end shows as the last page; the caller's page is never changed here. Clicks call
// `on_page` with the target page; the current page and disabled steps take no click.
class Pager : public QWidget {
  Q_OBJECT
 public:
  explicit Pager(QWidget* parent);
  void render(const std::string& prefix, std::uint64_t total, std::uint64_t page_size, std::uint64_t current,
              std::function<void(std::uint64_t)> on_page);
};

}  // namespace tessomar_desktop::ui
