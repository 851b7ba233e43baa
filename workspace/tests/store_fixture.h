#pragma once
// A data root and home of the test's own, and a store opened on a path, failing the test when it
// does not open.

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "common/tests/support.h"
#include "workspace/store.h"

namespace tsm_workspace_test {

struct Roots {
  tsm_test::TempDir dir;
  tsm_test::EnvScope env{{"TESSOMAR_ROOT", (dir / "data").string()}, {"HOME", (dir / "home").string()}};
  std::filesystem::path data() const { return dir / "data"; }
  std::filesystem::path db() const { return dir / "data/profiles/default/tessomar.sqlite"; }
};

inline tessomar_workspace::Store open_ok(const std::filesystem::path& path) {
  tessomar_common::Result<tessomar_workspace::Store> s = tessomar_workspace::Store::open(path);
  if (!s) ADD_FAILURE() << s.error().to_string();
  return std::move(s).value();
}

}  // namespace tsm_workspace_test
