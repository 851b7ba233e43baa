#pragma once
// Links and paths the system hands over (a `tessomar://join/…` link, a file or folder opened with
// the application), kept in one small process-wide queue until the interface takes them. The queue
// may be filled before the window exists and from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace open_urls {

// One handed-over item: an absolute path decoded from a file:// URL, or a whole invitation link.
struct HandedItem {
  enum class Kind { path, link };
  Kind kind;
  std::string text;
  bool operator==(const HandedItem&) const = default;
};

inline constexpr std::size_t kKeep = 8;

// The item a handed-over URL text gives, if any.
std::vector<HandedItem> classify(const std::vector<std::string>& urls);
// Appends the items in order, keeping only the newest eight; an empty list changes nothing.
void enqueue_handed(const std::vector<HandedItem>& items);
// The handler of handed-over URL texts: classifies them and queues what they give.
void install_handler(const std::vector<std::string>& urls);
// A copy of the queue, oldest first.
std::vector<HandedItem> pending();

}  // namespace open_urls
