#pragma once
// The pinyin of a Chinese character: its most common reading, in lower-case letters without tone
// marks (ü stays ü), from a table generated at build time out of Unihan's kMandarin readings.

#include <optional>
#include <string_view>

namespace tessomar_stats {

std::optional<std::string_view> pinyin(char32_t c);

}  // namespace tessomar_stats
