#pragma once
// Ctrl+Alt+N through the desktop's global-shortcuts portal (org.freedesktop.portal.GlobalShortcuts
// on the session bus): the way to a system-wide key where the desktop refuses key grabs, as every
// Wayland desktop does. The portal answers later than the registration asks, so a refusal can come
// after `register_hotkey` (HotkeyBackend::take_refusal).

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <string_view>

#include "desktop/tray/backend.h"

namespace tessomar_desktop::tray {

inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
// The shortcut's id with the portal.
inline constexpr char kPortalShortcutId[] = "quicknote";
// A keystroke of the key tables in the portal's trigger notation: "cmd-alt-n" is "CTRL+ALT+n".
QString portal_trigger(std::string_view keystroke);

// One shortcut as the portal takes and answers it (D-Bus "(sa{sv})"): its id and its options.
struct PortalShortcut {
  QString id;
  QVariantMap options;
};
using PortalShortcuts = QList<PortalShortcut>;
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut);
// Makes the shortcut types known to Qt D-Bus; calling it again does nothing more.
void register_portal_types();

// The hotkey through the portal on `bus`.
std::unique_ptr<HotkeyBackend> portal_hotkey(QDBusConnection bus);

}  // namespace tessomar_desktop::tray

Q_DECLARE_METATYPE(tessomar_desktop::tray::PortalShortcut)
