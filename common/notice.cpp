#include "common/notice.h"

#include <mutex>
#include <utility>

namespace tessomar_common::notice {

namespace {

std::mutex& guard() {
  static std::mutex mutex;
  return mutex;
}

Receiver& current() {
  static Receiver receiver;
  return receiver;
}

}  // namespace

Receiver set_receiver(Receiver receiver) {
  std::lock_guard lock(guard());
  return std::exchange(current(), std::move(receiver));
}

void post(std::string_view line) {
  // Notes from several threads arrive whole and one at a time, so a receiver need not lock.
  std::lock_guard lock(guard());
  if (current()) current()(line);
}

}  // namespace tessomar_common::notice
