// The marks of a backup status projected onto the library's projects.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "desktop/library/cloud_flags.h"

namespace tessomar_desktop::library {
namespace {

using tessomar_workspace::projects::ProjectMeta;

ProjectMeta project(const std::string& root) {
  ProjectMeta p;
  p.root = root;
  return p;
}

TEST(CloudFlags, OneFlagPerProjectOrTheFirstContradiction) {
  const std::vector<ProjectMeta> library{project("/p/on"), project("/p/link"), project("/p/off"), project("/p/none"),
                                         project("/p/odd"), project("/p/skip"), project("/p/both")};
  const std::vector<std::string> canonical{"/p/on", "/real/on", "/p/off", "/p/none", "/p/odd", "/p/skip", "/p/on"};
  BackupMarks s;
  s.enabled = true;
  s.books = {{"On", "/p/on", CloudFlag::on, 2}, {"Real", "/real/on", CloudFlag::on, std::nullopt},
             {"Off", "/p/off", CloudFlag::off, std::nullopt}, {"Odd", "/p/odd", CloudFlag::unknown, std::nullopt}};
  s.off = {"/p/off"};
  s.skipped = {"/p/skip"};
  auto flags = project_flags(library, canonical, s);
  ASSERT_TRUE(std::holds_alternative<ProjectFlags>(flags)) << std::get<std::string>(flags);
  const ProjectFlags want{{"/p/on", {CloudFlag::on, 2}},         {"/p/link", {CloudFlag::on, std::nullopt}},
                          {"/p/off", {CloudFlag::off, std::nullopt}}, {"/p/none", {CloudFlag::unknown, std::nullopt}},
                          {"/p/odd", {CloudFlag::unknown, std::nullopt}}, {"/p/skip", {CloudFlag::skipped, std::nullopt}},
                          {"/p/both", {CloudFlag::on, 2}}};
  EXPECT_EQ(std::get<ProjectFlags>(flags), want);

  // Root and canonical root matching two different rows, a row on that is also skipped, an
  // undetermined row that is also not backed up: each is a contradiction.
  for (const auto& [canon, extra_off, extra_skipped, root] :
       std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {"/real/on", "", "", "/p/on"}, {"/p/on", "", "/p/on", "/p/on"}, {"/p/on", "/p/odd", "", "/p/odd"}}) {
    std::vector<std::string> c = canonical;
    c[0] = canon;
    BackupMarks t = s;
    if (!extra_off.empty()) t.off.push_back(extra_off);
    if (!extra_skipped.empty()) t.skipped.push_back(extra_skipped);
    auto failed = project_flags(library, c, t);
    ASSERT_TRUE(std::holds_alternative<std::string>(failed)) << root;
    EXPECT_EQ(std::get<std::string>(failed), root);
  }

  // Backup off for the account: every project is off, whatever the rows say.
  s.enabled = false;
  const auto all_off = project_flags(library, canonical, s);
  for (const auto& [root, flag] : std::get<ProjectFlags>(all_off)) {
    EXPECT_EQ(flag.flag, CloudFlag::off) << root;
  }
  EXPECT_TRUE(std::get<ProjectFlags>(project_flags({}, {}, s)).empty());
}

}  // namespace
}  // namespace tessomar_desktop::library
