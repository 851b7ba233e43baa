/*
 * Lays out the page buttons under a paged list. `pager_entries` works out which numbers and gaps
 * appear, with no widgets involved; `render` clamps its inputs, empties the row and fills it again
 * from those entries, with two step buttons at each end. The current page is not stored between
 * passes: a click only reports its target through `on_page`, and the row changes when `render` is
 * called again.
 */
#include "desktop/components/pager.h"

#include <QHBoxLayout>

#include <algorithm>

#include "desktop/components/click_label.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"

namespace tessomar_desktop::ui {

// Keeps pages by one test, then fills the space between kept neighbours. With `last` 9 and `cur` 5
// it keeps 0, 3 to 7 and 9: between 0 and 3 two pages are hidden, so a gap goes in; between 7 and
// 9 only page 8 is, so it is pushed itself.
std::vector<PagerEntry> pager_entries(std::uint64_t last, std::uint64_t cur) {
  std::vector<PagerEntry> out;
  // Unsigned: `cur - 2` would wrap round for pages 0 and 1.
  const std::uint64_t low = cur < 2 ? 0 : cur - 2;
  std::optional<std::uint64_t> prev;
  for (std::uint64_t j = 0; j <= last; ++j) {
    if (!(j == 0 || j == last || (j >= low && j <= cur + 2))) continue;
    if (prev) {
      if (j == *prev + 2) out.push_back({false, *prev + 1});
      if (j > *prev + 2) out.push_back({true, 0});
    }
    out.push_back({false, j});
    prev = j;
  }
  return out;
}

Pager::Pager(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 8);
  row->setSpacing(6);
  row->setAlignment(Qt::AlignCenter);
}

void Pager::render(const std::string& prefix, std::uint64_t total, std::uint64_t page_size,
                   std::uint64_t current, std::function<void(std::uint64_t)> on_page) {
  // Keeps the division below from dividing by zero.
  page_size = std::max<std::uint64_t>(page_size, 1);
  if (total <= page_size) {
    hide();
    return;
  }
  // The index of the last page: 41 items at 20 a page give 2, 40 give 1.
  const std::uint64_t last = (total - 1) / page_size;
  const std::uint64_t cur = std::min(current, last);

  // The row is small (at most eleven items); it is built afresh for each pass.
  auto* row = static_cast<QHBoxLayout*>(layout());
  while (QLayoutItem* item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QString id = QString::fromStdString(prefix);
  // A step or a page number; one that goes nowhere is drawn faint and takes no click.
  auto button = [&](const QString& name, const QString& label, std::optional<std::uint64_t> target, bool step) {
    auto* b = new ClickLabel(this);
    b->setObjectName(name);
    b->setText(label);
    b->setAlignment(Qt::AlignCenter);
    if (target) {
      b->setCursor(Qt::PointingHandCursor);
      set_role(b, step ? "kit-pager-step" : "kit-pager-num");
      b->on_click([on_page, page = *target] { on_page(page); });
    } else {
      set_role(b, "kit-pager-step-off");
    }
    row->addWidget(b);
    return b;
  };
  auto step = [&](const char* suffix, const char* key, std::uint64_t target, bool enabled) {
    button(id + "-" + suffix, trq(key), enabled ? std::optional(target) : std::nullopt, true);
  };
  step("first", "page.first", 0, cur > 0);
  step("prev", "page.prev", cur == 0 ? 0 : cur - 1, cur > 0);
  for (const PagerEntry& e : pager_entries(last, cur)) {
    if (e.gap) {
      auto* gap = new QLabel("…", this);
      gap->setTextFormat(Qt::PlainText);
      set_role(gap, "kit-pager-gap");
      row->addWidget(gap);
      continue;
    }
    const QString name = id + "-num-" + QString::number(e.page);
    const QString label = QString::number(e.page + 1);
    if (e.page == cur) {
      auto* b = button(name, label, std::nullopt, false);
      // Replaces the faint role that a button without a target is given.
      set_role(b, "kit-pager-current");
      b->setMinimumWidth(30);
    } else {
      button(name, label, e.page, false)->setMinimumWidth(30);
    }
  }
  step("next", "page.next", cur + 1, cur < last);
  step("last", "page.last", last, cur < last);
  show();
}

}  // namespace tessomar_desktop::ui
