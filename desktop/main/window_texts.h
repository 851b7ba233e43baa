#pragma once
// The window's own text tables: each feature's screens' texts, kept in the feature's folder.

#include <span>

#include "desktop/i18n/table.h"

namespace tessomar_desktop {

// The window's tables, in the order the lookup asks them after the built-in ones.
std::span<const i18n::Table> window_tables() noexcept;

// Hands the window's tables to the lookup (i18n::use_window_tables): called once by each program
// that makes the window, first thing in its main, before any window, thread or lookup.
void hand_window_texts() noexcept;

}  // namespace tessomar_desktop
