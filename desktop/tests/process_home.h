#pragma once
// A home, a data root and a private runtime folder for a window process a test starts offscreen,
// so that what the process writes and the signals it takes stay inside one temporary folder.

#include <sys/stat.h>

#include <filesystem>

#include "common/tests/support.h"

namespace tsm_test {

struct ProcessHome {
  TempDir tmp;
  EnvScope env{{"HOME", (tmp / "home").string()},
               {"TESSOMAR_ROOT", (tmp / "root").string()},
               {"XDG_RUNTIME_DIR", (tmp / "run").string()},
               {"QT_QPA_PLATFORM", "offscreen"}};

  ProcessHome() {
    std::filesystem::create_directories(tmp / "home");
    std::filesystem::create_directories(tmp / "run");
    ::chmod((tmp / "run").c_str(), 0700);
  }
};

}  // namespace tsm_test
