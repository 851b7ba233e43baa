// Which addresses of typeset pages and card text the system opener may be given.

#include "common/link_gate.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/tests/support.h"

namespace {

namespace fs = std::filesystem;
using tessomar_common::link_gate::file_path;
using tessomar_common::link_gate::may_open;
using tessomar_common::link_gate::scheme_of;

// A scheme starts with a letter and goes on with letters, digits, plus, minus or dot up to the
// colon. With no colon, or nothing before it, the result is nullopt, as for "nothing" and ":x".
TEST(LinkGate, SchemesAreWellFormedAndLowered) {
  EXPECT_EQ(scheme_of("HTTPS://x.org"), "https");
  EXPECT_EQ(scheme_of("a1+b-c.d:x"), "a1+b-c.d");
  for (const char* bad : {"1http://x", "ht_tp://x", "ht tp://x", ":x", "nothing"}) EXPECT_EQ(scheme_of(bad), std::nullopt) << bad;
}

TEST(LinkGate, FileAddressesNameAnAbsoluteLocalPath) {
  struct Case {
    const char* address;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:/a/b.txt", "/a/b.txt"},
      {"file:///a/b.txt", "/a/b.txt"},
      {"FILE://LocalHost/a/b.txt", "/a/b.txt"},
      {"file:/", "/"},
      {"file:///%E7%AC%94%20%E8%AE%B0.md", "/\u7b14 \u8bb0.md"},
      {"file:///a.txt#part", "/a.txt"},
      {"file://host/a.txt", std::nullopt},
      {"file:////a.txt", std::nullopt},
      {"file:a/b.txt", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file:", std::nullopt},
      {"file:///a%2Fb", std::nullopt},
      {"file:///a%5cb", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a%00b", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<fs::path> got = file_path(c.address);
    if (c.path) {
      // Ends the test on nullopt, because the next line dereferences got.
      ASSERT_TRUE(got) << c.address;
      EXPECT_EQ(got->string(), *c.path) << c.address;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.address;
    }
  }
}

TEST(LinkGate, OnlyWebMailAndPlainFilesInsideTheAllowedFolders) {
  tsm_test::TempDir dir;
  const fs::path project = dir / "book";
  const fs::path outside = dir / "elsewhere";
  fs::create_directories(project / "sub");
  fs::create_directories(outside);
  tsm_test::write_file(project / "sub" / "\u7b14\u8bb0 1.md", "x");
  tsm_test::write_file(outside / "secret.txt", "x");
  tsm_test::write_file(project / "run.sh", "#!/bin/sh\n");
  ::chmod((project / "run.sh").c_str(), 0744);
  tsm_test::write_file(project / "app.desktop", "[Desktop Entry]\n");
  // The link's own path lies inside the project and its target outside, so a check of the
  // unresolved path would accept it.
  fs::create_symlink(outside / "secret.txt", project / "link.txt");
  const std::string p = "file://" + project.string();

  struct Case {
    std::string address;
    bool allowed;
  };
  // "/../elsewhere/secret.txt" begins with the project's own text yet resolves outside it, while
  // "/sub/../sub" resolves back inside, so comparing prefixes is not enough.
  const Case cases[] = {
      {"https://example.com/a?b", true},
      {"HTTP://example.com", true},
      {"MailTo:someone@example.com", true},
      {"http:example.com", false},
      {"https:///path", false},
      {"mailto:", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {p + "/sub/%E7%AC%94%E8%AE%B0%201.md", true},
      {p + "/sub/../sub/%E7%AC%94%E8%AE%B0%201.md", true},
      {p + "/../elsewhere/secret.txt", false},
      {p + "/link.txt", false},
      {p + "/run.sh", false},
      {p + "/app.desktop", false},
      {p + "/sub", false},
      {p + "/missing.md", false},
      {"file://" + outside.string() + "/secret.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(may_open(c.address, {project}), c.allowed) << c.address;
  // The address refused in the last row opens once its folder is listed too.
  EXPECT_TRUE(may_open("file://" + outside.string() + "/secret.txt", {project, outside}));
}

}  // namespace
