#pragma once
// The self-update's work and its way out, stood in for by a window test: answers given at once, and
// a log of what the relaunch did, in order.

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/update/update.h"

namespace tsm_update_test {

struct FakeUpdate {
  tessomar_desktop::Fallible<tessomar_desktop::updater::CheckOutcome> check_answer =
      tessomar_desktop::updater::CheckOutcome{tessomar_desktop::updater::UpToDate{}};
  tessomar_desktop::Fallible<std::filesystem::path> download_answer = std::filesystem::path("/staged/archive");
  tessomar_desktop::Fallible<std::filesystem::path> install_answer = std::filesystem::path("/opt/tessomar");
  std::optional<std::string> launch_failure;
  int checks = 0;
  // "socket:false", "launch:<program>", "socket:true", "quit", "download", "install".
  std::vector<std::string> log;

  // A release whose manifest names a size the loop fetches by itself, unless told otherwise.
  static tessomar_desktop::updater::Release release(std::string version = "0.9.0",
                                                    std::optional<std::uint64_t> size = std::uint64_t{40} << 20) {
    return {std::move(version), "https://updates.example/tessomar.tar.gz", std::nullopt, std::nullopt, size};
  }

  // Puts the stand-ins on `update`; the answers are read when the work runs.
  void install_on(tessomar_desktop::update::Update& update) {
    update.works.check = [this](const std::string&) {
      ++checks;
      return check_answer;
    };
    update.works.download = [this](const tessomar_desktop::updater::Release&, const std::filesystem::path&) {
      log.push_back("download");
      return download_answer;
    };
    update.works.install = [this](const std::filesystem::path&, const std::optional<std::filesystem::path>&) {
      log.push_back("install");
      return install_answer;
    };
    update.launch = [this](const std::filesystem::path& program) -> tessomar_desktop::Fallible<void> {
      log.push_back("launch:" + program.string());
      if (launch_failure) return tessomar_desktop::Failure::of(tessomar_desktop::FailureKind::not_started, *launch_failure);
      return {};
    };
    update.quit = [this] { log.push_back("quit"); };
    update.instance_socket = [this](bool listen) { log.push_back(listen ? "socket:true" : "socket:false"); };
  }
};

}  // namespace tsm_update_test
