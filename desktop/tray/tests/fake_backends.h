#pragma once
// Stand-ins for the status item and the hotkey: what the tray drew and asked, and events a test
// pushes as the platform would.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/tray/backend.h"

namespace tsm_tray_test {

using namespace tessomar_desktop::tray;

struct TrayLog {
  // Whether a tray host is there to show the item.
  bool host = true;
  TrayMenu menu;
  std::string tooltip;
  int submenu_builds = 0;
  int updates = 0;
  std::vector<std::string> clicks;
};

class FakeTray : public TrayBackend {
 public:
  explicit FakeTray(std::shared_ptr<TrayLog> log) : log_(std::move(log)) {}
  bool build(const TrayMenu& menu, const std::string& tooltip) override {
    if (!log_->host) return false;
    log_->menu = menu;
    log_->tooltip = tooltip;
    return true;
  }
  void update(const TrayMenu& menu, bool recent_changed) override {
    log_->updates += 1;
    if (recent_changed) log_->submenu_builds += 1;
    log_->menu = menu;
  }
  void set_tooltip(const std::string& tooltip) override { log_->tooltip = tooltip; }
  bool shown() const override { return log_->host; }
  std::vector<std::string> take_clicks() override { return std::exchange(log_->clicks, {}); }

 private:
  std::shared_ptr<TrayLog> log_;
};

struct HotkeyLog {
  std::optional<HotkeyBackend::Refusal> refusal;
  // A refusal the desktop sends after the registration answered.
  std::optional<HotkeyBackend::Refusal> late_refusal;
  bool registered = false;
  std::vector<bool> events;
  std::string activation_token;
  // The X server's time the next press reports.
  std::optional<std::uint32_t> press_time;
  // What the tray asked to be told of a press at once with; the test presses through it.
  std::function<void()> pressed;
};

class FakeHotkey : public HotkeyBackend {
 public:
  explicit FakeHotkey(std::shared_ptr<HotkeyLog> log) : log_(std::move(log)) {}
  std::optional<Refusal> register_hotkey() override {
    log_->registered = !log_->refusal;
    return log_->refusal;
  }
  std::vector<bool> take_events() override { return std::exchange(log_->events, {}); }
  std::optional<Refusal> take_refusal() override { return std::exchange(log_->late_refusal, std::nullopt); }
  std::string take_activation_token() override { return std::exchange(log_->activation_token, {}); }
  void on_press(std::function<void()> pressed) override { log_->pressed = std::move(pressed); }
  std::optional<std::uint32_t> take_press_time() override { return std::exchange(log_->press_time, std::nullopt); }

 private:
  std::shared_ptr<HotkeyLog> log_;
};

}  // namespace tsm_tray_test
