#include "desktop/tray/hotkey_fallback.h"

#include <string_view>
#include <utility>

namespace tessomar_desktop::tray {

namespace {

class PortalElse : public HotkeyBackend {
 public:
  PortalElse(std::unique_ptr<HotkeyBackend> portal, std::unique_ptr<HotkeyBackend> second)
      : portal_(std::move(portal)), second_(std::move(second)) {}

  std::optional<Refusal> register_hotkey() override {
    std::optional<Refusal> refused = portal_->register_hotkey();
    if (!refused) return std::nullopt;
    return fall_back(std::move(*refused));
  }

  std::vector<bool> take_events() override { return active().take_events(); }

  std::optional<Refusal> take_refusal() override {
    if (on_second_) return second_->take_refusal();
    std::optional<Refusal> refused = portal_->take_refusal();
    if (!refused) return std::nullopt;
    return fall_back(std::move(*refused));
  }

  std::string take_activation_token() override { return active().take_activation_token(); }
  std::optional<std::uint32_t> take_press_time() override { return active().take_press_time(); }
  // Either way may carry the presses: each is told, so the one in use tells of its presses at once
  // rather than leaving them to the pump's next turn.
  void on_press(std::function<void()> pressed) override {
    portal_->on_press(pressed);
    if (second_) second_->on_press(std::move(pressed));
  }

 private:
  HotkeyBackend& active() { return on_second_ ? *second_ : *portal_; }

  // The portal has refused: the second way's answer counts, or the portal's when there is none.
  std::optional<Refusal> fall_back(Refusal portal_refusal) {
    if (!second_) return portal_refusal;
    on_second_ = true;
    return second_->register_hotkey();
  }

  std::unique_ptr<HotkeyBackend> portal_;
  std::unique_ptr<HotkeyBackend> second_;
  bool on_second_ = false;
};

}  // namespace

std::unique_ptr<HotkeyBackend> portal_else(std::unique_ptr<HotkeyBackend> portal, std::unique_ptr<HotkeyBackend> second) {
  return std::make_unique<PortalElse>(std::move(portal), std::move(second));
}

bool x11_session(const char* display, const char* wayland_display, const char* session_type) {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  return set(display) && !set(wayland_display) && !(session_type != nullptr && std::string_view(session_type) == "wayland");
}

}  // namespace tessomar_desktop::tray
