#pragma once
// What a view's widgets built afresh were drawn from: the revisions of the features they show and
// what they read from elsewhere (the language, the palette, the day, the store). The view builds
// them again when any of it differs from the last drawing, and keeps them through any other pass.

#include <cstdint>
#include <string>
#include <vector>

namespace tessomar_desktop::ui {

struct DrawnFrom {
  std::vector<std::uint64_t> numbers;
  std::vector<std::string> texts;
  bool operator==(const DrawnFrom&) const = default;
};

}  // namespace tessomar_desktop::ui
