#pragma once
// What the crash typist types, for it and for those who check what a crash left on the disk.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"

namespace tsm_crash {

// Typed over and over: Chinese and English, without white space (the stored form of a card drops
// white space at its end, and a restart would then not type it again).
inline constexpr std::string_view kText =
    "春眠不觉晓，处处闻啼鸟。Spring,sleep,knows,no,dawn;birds,sing,everywhere."
    "夜来风雨声，花落知多少。Night,brings,wind,and,rain;who,knows,how,many,petals,fell?";

// The characters of kText, each as its UTF-8 bytes.
inline const std::vector<std::string_view>& characters() {
  static const std::vector<std::string_view> split = [] {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < kText.size();) {
      const std::size_t start = at;
      tessomar_common::utf8::next(kText, at);
      out.push_back(kText.substr(start, at - start));
    }
    return out;
  }();
  return split;
}

// The `index`th character typed.
inline std::string_view typed_char(std::size_t index) { return characters()[index % characters().size()]; }

// The first `count` characters typed.
inline std::string typed_text(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += typed_char(i);
  return out;
}

// How many typed characters `text` holds after `base`, white space at its end aside; none when it
// is not `base` followed by the start of what was typed.
inline std::optional<std::size_t> typed_in(std::string_view text, std::string_view base) {
  text = tessomar_common::utf8::trim_end(text);
  base = tessomar_common::utf8::trim_end(base);
  if (!text.starts_with(base)) return std::nullopt;
  std::string_view rest = text.substr(base.size());
  std::size_t count = 0;
  while (!rest.empty()) {
    const std::string_view next = typed_char(count);
    if (!rest.starts_with(next)) return std::nullopt;
    rest.remove_prefix(next.size());
    ++count;
  }
  return count;
}

}  // namespace tsm_crash
