#pragma once
// Small rounded labels (chips), the chip of the folder set as the work, and the colour of a card
// status.

#include <QLabel>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/components/colours.h"

namespace tessomar_desktop::ui {

// The colours of a chip: muted ink on the muted ground, or the accent's ink on its soft fill (the
// work chip).
enum class ChipTone : std::uint8_t { plain, work };

// A plain-text chip: corners 5 px; compact chips are 9.5 px text with 4 px side padding and do not
// shrink in a row; others 10.5 px with 5 px by 1 px padding.
QLabel* chip(QWidget* parent, const QString& text, ChipTone tone, bool compact);
// Restyles a chip made by `chip`.
void style_chip(QLabel* chip, ChipTone tone, bool compact);

// The work chip "work-chip-{id}", with its tooltip.
QLabel* work_chip(QWidget* parent, bool compact, std::string_view id);

// The colour of a card status: the palette colour of its tone (`theme::status_tone`).
Rgba status_color(const Palette& pal, const std::optional<std::string>& status);

}  // namespace tessomar_desktop::ui
