#pragma once
// The colour a card's status is drawn in. Every status falls in one of a few tones, so the
// window sheet holds a rule per tone and a view names its status marks by the tone.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/look/theme.h"

namespace tessomar_desktop::theme {

inline constexpr NamedInk kStatusTones[] = {{"ok", &Palette::ok},           {"faint", &Palette::ink_faint},
                                            {"soft", &Palette::ink_soft},   {"accent", &Palette::accent},
                                            {"warn", &Palette::warn}};

// The tone of a card status, by the first of these case-sensitive containment rules: no status
// amber (warn); "定", "final" or "done" green (ok); "归档" or "archive" faint; "待写" or "todo"
// muted (soft); "修改" or "wip" accent; anything else amber.
inline const NamedInk& status_tone(const std::optional<std::string>& status) {
  const auto& [ok, faint, soft, accent, warn] = kStatusTones;
  if (!status) return warn;
  const auto has = [&](std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) {
      if (status->find(w) != std::string::npos) return true;
    }
    return false;
  };
  if (has({"定", "final", "done"})) return ok;
  if (has({"归档", "archive"})) return faint;
  if (has({"待写", "todo"})) return soft;
  if (has({"修改", "wip"})) return accent;
  return warn;
}

}  // namespace tessomar_desktop::theme
