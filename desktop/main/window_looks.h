#pragma once
// The window's families of style rules: each feature's screens' rules, kept in the feature's folder,
// and the widget kit's.

namespace tessomar_desktop {

// Hands the window's families to the sheet (theme::use_sheet_families): called once by each program
// that makes the window, first thing in its main, before the sheet is installed.
void hand_window_looks();

}  // namespace tessomar_desktop
