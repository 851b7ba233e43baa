/*
 * Shows page images in one centred, scrolling column and reports clicks on the links drawn in
 * them. New input rebuilds the column: one fixed-size box per page, with transparent child widgets
 * laid over its links, while the images themselves wait until a box is painted. The layout is then
 * settled at once, so a scroll to a page may follow directly. Boxes, pages and gap describe the
 * same build and change together.
 */
#include "desktop/components/typeset_pages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tessomar_desktop::ui {

namespace {

// One clickable link area: no fill, border or text of its own.
class LinkArea : public QWidget {
 public:
  LinkArea(QWidget* parent, std::function<void()> click) : QWidget(parent), click_(std::move(click)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A click needs the left button pressed and released inside the area. Qt sends the release to
    // the widget that was pressed even when the pointer has left it, hence the test against
    // rect().
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click && click_) click_();
  }

 private:
  std::function<void()> click_;
  bool pressed_ = false;
};

// A page: white, its image filling it, its link areas placed by their fractions of its size.
class PageBox : public QWidget {
 public:
  PageBox(QWidget* parent, std::string image, std::vector<exporter::preview::PageLink> links)
      : QWidget(parent), image_(std::move(image)), links_(std::move(links)) {}
  void add_area(QWidget* area) { areas_.push_back(area); }
  void place_areas() {
    for (std::size_t i = 0; i < areas_.size() && i < links_.size(); ++i) {
      const exporter::preview::PageLink& link = links_[i];
      // Links are fractions of the page, so x = 0.25 on a page 600 wide puts the area at 150.
      areas_[i]->setGeometry(qRound(link.x * width()), qRound(link.y * height()), qRound(link.w * width()),
                             qRound(link.h * height()));
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QString key = QString::fromStdString(image_);
    QPixmap pixmap;
    // The image path is the cache key. A failed load is not cached: the page stays white and the
    // next paint tries again.
    if (!QPixmapCache::find(key, &pixmap)) {
      pixmap.load(key);
      if (!pixmap.isNull()) QPixmapCache::insert(key, pixmap);
    }
    if (!pixmap.isNull()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawPixmap(rect(), pixmap);
    }
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place_areas();
  }

 private:
  std::string image_;
  std::vector<exporter::preview::PageLink> links_;
  std::vector<QWidget*> areas_;
};

}  // namespace

TypesetPages::TypesetPages(QWidget* parent, const char* id) : QScrollArea(parent) {
  if (id != nullptr) setObjectName(id);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* column = new QWidget(this);
  column->setObjectName("typeset-pages-column");
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setWidget(column);
}

void TypesetPages::show_pages(const std::vector<std::string>& pages, const exporter::preview::LinksByPage& links,
                              QSize shown, int gap) {
  // Unchanged input keeps the boxes, and with them the scroll position.
  if (pages == pages_ && links == links_ && shown == shown_ && gap == gap_) return;
  pages_ = pages;
  links_ = links;
  shown_ = shown;
  gap_ = gap;
  // Deleted at once, not later, so that the old boxes have left the layout before new ones join
  // it. Their link areas are children and go with them.
  for (QWidget* box : boxes_) delete box;
  boxes_.clear();
  auto* layout = static_cast<QVBoxLayout*>(widget()->layout());
  layout->setSpacing(gap);
  layout->setContentsMargins(0, gap, 0, 4);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::uint64_t n = i + 1;
    const auto found = links.find(n);
    std::vector<exporter::preview::PageLink> page_links = found == links.end() ? std::vector<exporter::preview::PageLink>{}
                                                                               : found->second;
    auto* box = new PageBox(widget(), pages[i], page_links);
    box->setObjectName(QString("typeset-page-%1").arg(n));
    box->setFixedSize(shown);
    for (std::size_t j = 0; j < page_links.size(); ++j) {
      // on_link_ is read at the click, so a handler set after the pages were built still applies.
      auto* area = new LinkArea(box, [this, url = page_links[j].url] {
        if (on_link_) on_link_(url);
      });
      area->setObjectName(QString("pglink-%1-%2").arg(n).arg(j));
      box->add_area(area);
    }
    // The box got its size before it had areas, so they are placed here without waiting for a
    // resize.
    box->place_areas();
    layout->addWidget(box, 0, Qt::AlignHCenter);
    boxes_.push_back(box);
  }
  // The scroll area sizes its column and its range when the column's layout request arrives, which
  // is posted; asked now, a jump to a page right after new pages finds them in range.
  layout->activate();
  QEvent request(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(this, &request);
}

void TypesetPages::scroll_to_page(std::size_t index) {
  // An index past the end, or any index when there are no pages, goes to the top.
  if (index >= boxes_.size()) {
    verticalScrollBar()->setValue(0);
    return;
  }
  widget()->layout()->activate();
  // The gap above the page stays in view. With a gap of 12 and pages 800 high, the second box lies
  // at 12 + 800 + 12 = 824 and the bar is set to 812. The bar limits the value to its range, so a
  // last short stretch may not reach the top.
  verticalScrollBar()->setValue(boxes_[index]->y() - gap_);
}

}  // namespace tessomar_desktop::ui
