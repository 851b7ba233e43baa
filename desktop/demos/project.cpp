/*
 * Lets demo seeding work on a project through an abstract interface, and gives it preferences and
 * project registration. The adapter borrows a project and forwards to it, reducing each listed
 * card to its title and a folder flag. The host opens or creates the demo project, moves it into
 * an owning wrapper around that adapter and hands the wrapper to the caller. Preferences go to the
 * workspace store; registration runs the callback given at construction.
 */
#include "desktop/demos/project.h"

#include "workspace/store.h"

namespace tessomar_desktop::demos {

using tessomar_common::Result;
using tessomar_common::Status;

std::optional<std::string> ProjectDemo::author() const { return project_.author(); }

std::optional<std::string> ProjectDemo::stored_card_format() const { return project_.stored_card_format(); }

Status ProjectDemo::set_author(const std::string& author) { return project_.set_author(author); }

Status ProjectDemo::set_default_card_format(std::string_view format) {
  return project_.set_default_card_format(format);
}

std::vector<CardSeen> ProjectDemo::list_cards() const {
  std::vector<CardSeen> out;
  for (const auto& card : project_.list_cards())
    out.push_back({card.title, card.kind == tessomar_project::NodeKind::folder});
  return out;
}

Result<std::string> ProjectDemo::add_card_fmt(const std::optional<std::string>& parent, std::string_view title,
                                              std::string_view body, bool folder, std::string_view format) {
  return project_.add_card_fmt(parent, title, body, folder, format);
}

fs::path ProjectDemo::root() const { return project_.root(); }

namespace {

// Keeps the opened project alive for as long as seeding uses it.
class OwnedProjectDemo final : public DemoProject {
 public:
  // The view binds to the member, not to the parameter, which is moved from and gone once
  // construction ends.
  explicit OwnedProjectDemo(tessomar_project::Project project) : project_(std::move(project)), view_(project_) {}
  std::optional<std::string> author() const override { return view_.author(); }
  std::optional<std::string> stored_card_format() const override { return view_.stored_card_format(); }
  Status set_author(const std::string& a) override { return view_.set_author(a); }
  Status set_default_card_format(std::string_view f) override { return view_.set_default_card_format(f); }
  std::vector<CardSeen> list_cards() const override { return view_.list_cards(); }
  Result<std::string> add_card_fmt(const std::optional<std::string>& parent, std::string_view title,
                                   std::string_view body, bool folder, std::string_view format) override {
    return view_.add_card_fmt(parent, title, body, folder, format);
  }
  fs::path root() const override { return view_.root(); }

 private:
  // Must stay declared before the view: members are built in this order and destroyed in reverse,
  // so the view's reference never outlives the project.
  tessomar_project::Project project_;
  ProjectDemo view_;
};

}  // namespace

Result<std::unique_ptr<DemoProject>> ProfileDemoHost::open_or_create_demo(const fs::path& parent,
                                                                          std::string_view name) {
  auto opened = tessomar_project::Project::open_or_create_demo(parent, name);
  if (!opened) return opened.error();
  // The wrapper stays at one heap address while the pointer changes hands, so the view's reference
  // into it stays valid.
  return std::unique_ptr<DemoProject>(std::make_unique<OwnedProjectDemo>(std::move(opened->first)));
}

// An empty callback would throw std::bad_function_call here.
Status ProfileDemoHost::corpus_register(const fs::path& root) { return register_(root); }

std::optional<std::string> ProfileDemoHost::pref_get(std::string_view key) {
  return tessomar_workspace::pref_get(key);
}

Status ProfileDemoHost::pref_set(std::string_view key, std::string_view value) {
  return tessomar_workspace::pref_set(key, value);
}

}  // namespace tessomar_desktop::demos
