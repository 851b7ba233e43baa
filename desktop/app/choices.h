#pragma once
// Storing what the author chose in the profile's store.

#include <string_view>

namespace tessomar_desktop {

class App;

// Stores an author's choice; when the store cannot be written the choice holds for this run and an
// error toast says it will not outlast a restart: `unstored` where the choice's own toast says so
// with its name, else `tell_choice_unstored`'s. False then.
bool store_choice(App& app, std::string_view key, std::string_view value);
bool store_choice(App& app, std::string_view key, std::string_view value, std::string_view unstored);

// Tells the author that a choice holds for this run only: the store could not be written. For a
// choice written off the window's thread, told once the write answered.
void tell_choice_unstored(App& app);

// Stores what the window keeps for itself between runs (the card last open, the folded folders, the
// settings page shown), written on clicks that are not choices in the author's eyes: a store that
// cannot be written is told with the same toast once, not on every click, until such a write
// succeeds again. False when not stored.
bool store_bookkeeping(App& app, std::string_view key, std::string_view value);

}  // namespace tessomar_desktop
