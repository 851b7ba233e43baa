#include "desktop/main/warm_up.h"

#include <QTimer>

#include <memory>

namespace tessomar_desktop {

namespace {

void run_from(QObject& context, std::shared_ptr<std::vector<WarmStep>> steps, std::size_t next) {
  if (next >= steps->size()) return;
  // A zero-time timer, not a posted call: posted calls chained one from another ran two or more
  // to a turn, and the window answered nothing in between.
  auto* timer = new QTimer(&context);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, &context, [&context, timer, steps = std::move(steps), next]() mutable {
    timer->deleteLater();
    (*steps)[next]();
    run_from(context, std::move(steps), next + 1);
  });
  timer->start(0);
}

}  // namespace

void run_one_per_turn(QObject& context, std::vector<WarmStep> steps) {
  run_from(context, std::make_shared<std::vector<WarmStep>>(std::move(steps)), 0);
}

}  // namespace tessomar_desktop
