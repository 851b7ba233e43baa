#include "desktop/components/window_activation.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "common/process.h"

namespace tessomar_desktop::ui {

namespace {

constexpr char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";

}  // namespace

std::string take_activation_token() {
  const char* token = std::getenv(kTokenVariable);
  std::string taken = token != nullptr ? token : "";
  ::unsetenv(kTokenVariable);
  return taken;
}

void activate_window(QWidget& window, std::string_view token) {
  if (!window.isVisible()) window.show();
  window.raise();
  const bool hand_over = !token.empty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (!hand_over) {
    window.activateWindow();
    return;
  }
  // The companion's children start on other threads meanwhile; they must not read the
  // environment while it changes.
  std::unique_lock<std::shared_mutex> changing(tessomar_common::process::environment_lock());
  qputenv(kTokenVariable, QByteArray(token.data(), static_cast<qsizetype>(token.size())));
  window.activateWindow();
  // Qt's Wayland platform took it when it used it; one it left must not reach a child process.
  qunsetenv(kTokenVariable);
}

}  // namespace tessomar_desktop::ui
