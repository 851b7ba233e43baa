#pragma once
// The application's version string, as written into the diagnostic logs.

namespace tessomar_desktop {

inline constexpr const char* kAppVersion = "0.1.0";

}  // namespace tessomar_desktop
