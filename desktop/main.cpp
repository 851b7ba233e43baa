#include <optional>
#include <string>
#include <string_view>

#include "desktop/startup.h"

int main(int argc, char** argv) {
  // The preference store is not part of the application yet; every preference reads as absent,
  // which gives each setting its default.
  return tessomar_desktop::run_application(
      argc, argv, [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
}
