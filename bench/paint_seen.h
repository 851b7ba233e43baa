#pragma once
// A watch on one widget's paints, for the window benchmarks that time a change to the screen.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

namespace tsm_bench {

// Calls `seen` at each paint of `watched`, before the paint itself: the loop turn that called it
// ends only once the whole window's paint is done.
class PaintSeen : public QObject {
 public:
  PaintSeen(QWidget* watched, std::function<void()> seen) : watched_(watched), seen_(std::move(seen)) {
    watched_->installEventFilter(this);
  }
  ~PaintSeen() override { watched_->removeEventFilter(this); }
  PaintSeen(const PaintSeen&) = delete;
  PaintSeen& operator=(const PaintSeen&) = delete;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) seen_();
    return false;
  }

 private:
  QWidget* watched_;
  std::function<void()> seen_;
};

}  // namespace tsm_bench
