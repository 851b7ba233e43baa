#pragma once
// A list of ids passed whole from one process to another through a pipe, in a binary frame that is
// small and read in one pass: at 100,000 card ids the framed list is a tenth of the size of the
// JSON records it replaces, and reading it makes no tree of values. The frame carries its own
// count and digest, so an answer cut short or damaged on the way is refused as a whole, never read
// in part.
//
// Layout: the 8 bytes of kIdFrameMark; the number of ids; each id as its length in bytes, then its
// bytes (any bytes); then the SHA-256 of everything before it. Numbers are unsigned LEB128 (seven
// bits a byte, least significant first, at most ten bytes).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_common {

inline constexpr std::string_view kIdFrameMark{"\x89tsmids\n", 8};

// The frame of `ids`, in their order.
std::string id_frame(const std::vector<std::string_view>& ids);

// The ids of a frame, in order; none unless `bytes` is exactly one whole frame whose digest
// matches.
std::optional<std::vector<std::string>> read_id_frame(std::string_view bytes);

}  // namespace tessomar_common
