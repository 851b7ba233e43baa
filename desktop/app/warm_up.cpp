/*
 * Runs a list of steps one per event loop turn, each queuing the next when done.
 */
#include "desktop/app/warm_up.h"

#include <QTimer>

#include <memory>

namespace tessomar_desktop {

namespace {

void run_from(QObject& context, std::shared_ptr<std::vector<WarmStep>> steps, std::size_t next) {
  if (next >= steps->size()) return;
  // With context as the receiver, its destruction drops the pending step and so the rest.
  QTimer::singleShot(0, &context, [&context, steps = std::move(steps), next]() mutable {
    (*steps)[next]();
    run_from(context, std::move(steps), next + 1);
  });
}

}  // namespace

void run_one_per_turn(QObject& context, std::vector<WarmStep> steps) {
  run_from(context, std::make_shared<std::vector<WarmStep>>(std::move(steps)), 0);
}

}  // namespace tessomar_desktop
