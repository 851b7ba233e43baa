#pragma once
// Seeding the demo projects over the real project model and the active profile's store.

#include <functional>

#include "desktop/demos/demos.h"
#include "project/project.h"

namespace tessomar_desktop::demos {

// An open project as seeding sees it.
class ProjectDemo final : public DemoProject {
 public:
  explicit ProjectDemo(tessomar_project::Project& project) : project_(project) {}
  std::optional<std::string> author() const override;
  std::optional<std::string> stored_card_format() const override;
  tessomar_common::Status set_author(const std::string& author) override;
  tessomar_common::Status set_default_card_format(std::string_view format) override;
  std::vector<CardSeen> list_cards() const override;
  tessomar_common::Result<std::string> add_card_fmt(const std::optional<std::string>& parent, std::string_view title,
                                                    std::string_view body, bool folder,
                                                    std::string_view format) override;
  fs::path root() const override;

 private:
  tessomar_project::Project& project_;
};

// Records a project in the active profile's project registry.
using RegisterProject = std::function<tessomar_common::Status(const fs::path& root)>;

// The active profile: demo projects opened or created through the project model, preferences of
// the profile's store, and registration through `register_project`.
class ProfileDemoHost final : public DemoHost {
 public:
  explicit ProfileDemoHost(RegisterProject register_project) : register_(std::move(register_project)) {}
  tessomar_common::Result<std::unique_ptr<DemoProject>> open_or_create_demo(const fs::path& parent,
                                                                            std::string_view name) override;
  tessomar_common::Status corpus_register(const fs::path& root) override;
  std::optional<std::string> pref_get(std::string_view key) override;
  tessomar_common::Status pref_set(std::string_view key, std::string_view value) override;

 private:
  RegisterProject register_;
};

}  // namespace tessomar_desktop::demos
