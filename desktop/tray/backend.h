#pragma once
// The two platform seams of the tray: the status item with its menu, and the system-wide hotkey.
// Both report what happened into queues that the tray pump empties on the UI thread; tests put
// fakes in their place (desktop hosts without a tray, and the offscreen platform, have none).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/tray/tray_menu.h"

namespace tessomar_desktop::tray {

class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  // Shows the status item with `menu` and `tooltip`; false when the desktop has no tray host or
  // the item could not be made (nothing is shown then).
  virtual bool build(const TrayMenu& menu, const std::string& tooltip) = 0;
  // Brings the labels and enabled states of the built menu to `menu`. The recent submenu's entries
  // are made anew only when `recent_changed`, so a menu the author holds open keeps its items.
  virtual void update(const TrayMenu& menu, bool recent_changed) = 0;
  virtual void set_tooltip(const std::string& tooltip) = 0;
  // Whether the status item is shown on a tray host now.
  virtual bool shown() const = 0;
  // The ids of the items clicked since the last call, in order.
  virtual std::vector<std::string> take_clicks() = 0;
};

class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;
  enum class Failure { no_manager, taken };
  struct Refusal {
    Failure failure;
    std::string reason;
  };
  // Registers Ctrl+Alt+N; none when it is registered, or asked for where the desktop answers later.
  virtual std::optional<Refusal> register_hotkey() = 0;
  // The hotkey's events since the last call, in order: true for a press, false for a release.
  virtual std::vector<bool> take_events() = 0;
  // A refusal that came after `register_hotkey` answered, once; the hotkey is gone then.
  virtual std::optional<Refusal> take_refusal() { return std::nullopt; }
  // Asks to be told of each press at once, from the event that carries it, so that the keys typed
  // after it are seen after it; a backend that cannot leaves its presses to `take_events`.
  virtual void on_press(std::function<void()> /*pressed*/) {}
  // The activation token that came with the latest press (Wayland gives the focus to a window
  // raised with it), once; empty when none came.
  virtual std::string take_activation_token() { return {}; }
  // The X server's time of the latest press's key event, once; none where the desktop gives none.
  // The keys typed after the press by that clock are the quick note's.
  virtual std::optional<std::uint32_t> take_press_time() { return std::nullopt; }
};

// The platform's own: the system tray icon, and the hotkey through the desktop's global-shortcuts
// portal where it exists, else by a key grab in a real X11 session.
std::unique_ptr<TrayBackend> system_tray();
std::unique_ptr<HotkeyBackend> system_hotkey();

}  // namespace tessomar_desktop::tray
