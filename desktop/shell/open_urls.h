#pragma once
// Links and paths the system hands over (a `tessomar://join/…` link, a file or folder opened with
// the application), kept in one small process-wide queue until the interface takes them. The queue
// may be filled before the window exists and from any thread.

#include <optional>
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

// The items the handed-over URL texts give, in order. A file URL whose decoded path holds a NUL or
// another control character gives nothing: the path could not be passed on as it was meant.
std::vector<HandedItem> classify(const std::vector<std::string>& urls);
// Appends the items in order, keeping only the newest eight; an empty list changes nothing.
void enqueue_handed(const std::vector<HandedItem>& items);
// Puts a link back at the head of the queue (it becomes the oldest); beyond eight the newest go.
void put_link_back(const std::string& link);
// Empties the queue.
void forget_pending();
// Whether anything is queued.
bool has_pending();
// Takes the newest item and keeps, of the older ones, only the newest of the other kind.
std::optional<HandedItem> take_newest();
// The handler of handed-over URL texts: classifies them and queues what they give.
void install_handler(const std::vector<std::string>& urls);
// A copy of the queue, oldest first.
std::vector<HandedItem> pending();

}  // namespace open_urls
