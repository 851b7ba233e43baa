#pragma once
// Storing what the author chose in the profile's store.

#include <string_view>

namespace tessomar_desktop {

class App;

// Stores an author's choice; when the store cannot be written the choice holds for this run and an
// error toast says it will not outlast a restart. False then.
bool store_choice(App& app, std::string_view key, std::string_view value);

}  // namespace tessomar_desktop
