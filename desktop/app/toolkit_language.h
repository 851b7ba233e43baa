#pragma once
// The toolkit's own words (its file dialog's labels and buttons, the standard context menu of a
// text field) in the interface language: Chinese comes from the toolkit's translation installed
// beside it, English is its own.

namespace tessomar_desktop {

// Follows the current interface language; called at start and after each language switch. Without
// the toolkit's Chinese translation on the machine its words stay English.
void follow_toolkit_language();

}  // namespace tessomar_desktop
