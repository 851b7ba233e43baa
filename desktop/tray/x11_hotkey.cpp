// Ctrl+Alt+N on an X11 desktop: a passive grab of the key on the root window, read back through
// the toolkit's own event stream. Only in an X11 session (hotkey_fallback.h): under XWayland a grab
// on the root window sees keys only while an X11 client has the focus, so a Wayland session asks
// the desktop's portal instead.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "desktop/i18n/i18n.h"
#include "desktop/keys/key_tables.h"
#include "desktop/tray/backend.h"
#include "desktop/tray/hotkey_fallback.h"
#include "desktop/tray/portal_hotkey.h"

// Last: Xlib defines names such as Status and None as macros.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace tessomar_desktop::tray {

namespace {

// The grab is made once for each state of Caps Lock and Num Lock, which X counts as modifiers.
constexpr unsigned kIgnored[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// The quick-note keystroke's modifiers as X names them ("cmd" is Ctrl, "ctrl" is Super).
unsigned quick_note_modifiers() {
  const keys::KeystrokeParts parts = keys::split_keystroke(keys::kQuickNoteKeystroke);
  return (parts.cmd ? ControlMask : 0U) | (parts.ctrl ? Mod4Mask : 0U) | (parts.alt ? Mod1Mask : 0U) |
         (parts.shift ? ShiftMask : 0U);
}
const unsigned kModifiers = quick_note_modifiers();

bool g_grab_refused = false;

int note_refusal(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) g_grab_refused = true;
  return 0;
}

bool real_x11_session() {
  return x11_session(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")) &&
         QGuiApplication::platformName() == QStringLiteral("xcb");
}

class X11Hotkey : public HotkeyBackend, public QAbstractNativeEventFilter {
 public:
  ~X11Hotkey() override {
    if (display_ == nullptr) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (unsigned ignored : kIgnored) XUngrabKey(display_, keycode_, kModifiers | ignored, DefaultRootWindow(display_));
    XFlush(display_);
  }

  std::optional<Refusal> register_hotkey() override {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 != nullptr && real_x11_session() ? x11->display() : nullptr;
    if (display == nullptr) return Refusal{Failure::no_manager, std::string(i18n::tr("tray.hotkey_no_x11"))};
    const std::string key(keys::split_keystroke(keys::kQuickNoteKeystroke).key);
    const KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
    const Window root = DefaultRootWindow(display);
    g_grab_refused = false;
    XErrorHandler before = XSetErrorHandler(note_refusal);
    for (unsigned ignored : kIgnored) XGrabKey(display, keycode, kModifiers | ignored, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(before);
    if (g_grab_refused) {
      for (unsigned ignored : kIgnored) XUngrabKey(display, keycode, kModifiers | ignored, root);
      XFlush(display);
      return Refusal{Failure::taken, "BadAccess"};
    }
    display_ = display;
    keycode_ = keycode;
    QCoreApplication::instance()->installNativeEventFilter(this);
    return std::nullopt;
  }

  std::vector<bool> take_events() override { return std::exchange(events_, {}); }
  void on_press(std::function<void()> pressed) override { pressed_ = std::move(pressed); }
  std::optional<std::uint32_t> take_press_time() override { return std::exchange(press_time_, std::nullopt); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    auto* key = static_cast<xcb_key_press_event_t*>(message);
    if (key->detail != keycode_ || (key->state & kModifiers) != kModifiers) return false;
    // Told at once, the press is carried out before the toolkit hands on the keys that follow it.
    if (kind == XCB_KEY_PRESS) press_time_ = key->time;
    if (pressed_ && kind == XCB_KEY_PRESS) {
      pressed_();
    } else {
      events_.push_back(kind == XCB_KEY_PRESS);
    }
    return true;
  }

 private:
  Display* display_ = nullptr;
  KeyCode keycode_ = 0;
  std::vector<bool> events_;
  std::function<void()> pressed_;
  std::optional<std::uint32_t> press_time_;
};

}  // namespace

std::unique_ptr<HotkeyBackend> system_hotkey() {
  std::unique_ptr<HotkeyBackend> grab;
  if (real_x11_session()) grab = std::make_unique<X11Hotkey>();
  return portal_else(portal_hotkey(QDBusConnection::sessionBus()), std::move(grab));
}

}  // namespace tessomar_desktop::tray
