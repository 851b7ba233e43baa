#pragma once
// A data root, a home and the default projects root of the test's own, with helpers to make
// projects and read the registry.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/tests/support.h"
#include "workspace/store.h"
#include "workspace/templates.h"

namespace tsm_test {

class Library : public ::testing::Test {
 protected:
  TempDir dir;
  EnvScope env{{"TESSOMAR_ROOT", (dir / "data").string()}, {"HOME", (dir / "home").string()}};

  fs::path data() const { return dir / "data"; }
  // The default projects root, made canonical so registry texts compare as they are stored.
  fs::path lib() const {
    fs::create_directories(dir / "home/tessomar");
    return fs::canonical(dir / "home/tessomar");
  }
  fs::path make(const std::string& title, const std::string& tmpl = "blank") { return make_in(lib(), title, tmpl); }
  fs::path make_in(const fs::path& where, const std::string& title, const std::string& tmpl = "blank") {
    auto made = tessomar_workspace::create_project_unique_at(data(), where, title, tmpl);
    if (!made) ADD_FAILURE() << made.error().to_string();
    return made ? *made : fs::path();
  }
  tessomar_workspace::Store store() {
    auto s = tessomar_workspace::open_active_at(data());
    if (!s) ADD_FAILURE() << s.error().to_string();
    return std::move(s).value();
  }
  std::vector<std::string> registered() { return store().projects(); }
  // Makes the store impossible to open: a folder where its file belongs.
  void break_store() {
    fs::remove_all(data() / "profiles/default");
    fs::create_directories(data() / "profiles/default/tessomar.sqlite");
  }
};

}  // namespace tsm_test
