#pragma once
// The window state with its features: `App` on `window`, then each feature in its declared order
// (desktop/layers), each built after the features it uses. The one place that knows every feature.

#include <memory>

#include "desktop/app/app.h"

class QWidget;

namespace tessomar_desktop {

std::unique_ptr<App> build_app(QWidget* window, PrefGet prefs);

}  // namespace tessomar_desktop
