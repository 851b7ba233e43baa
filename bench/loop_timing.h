#pragma once
// A stretch of the window's event loop timed by wall and CPU clock, with the longest time the loop
// went without a turn: what an author feels as a freeze.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "bench/support.h"

namespace tsm_bench {

struct Sample {
  double wall = 0;
  double cpu = 0;
  double gap = 0;  // the longest time between two turns of the UI thread's event loop
};

// Turns the event loop until `done` holds, timing from `start` on.
template <class Start, class Done>
Sample timed_until(Start start, Done done) {
  QElapsedTimer turn;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  double gap = 0;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    gap = std::max(gap, static_cast<double>(turn.nsecsElapsed()) / 1e9);
    turn.restart();
  });
  const double c0 = self_cpu();
  const auto t0 = std::chrono::steady_clock::now();
  turn.start();
  ticker.start(1);
  start();
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  Sample s{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), self_cpu() - c0, 0};
  ticker.stop();
  s.gap = std::max(gap, static_cast<double>(turn.nsecsElapsed()) / 1e9);
  return s;
}

}  // namespace tsm_bench
