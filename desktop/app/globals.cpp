/*
 * Holds the one `AppGlobals`, built on the first call to `globals()`.
 */
#include "desktop/app/globals.h"

namespace tessomar_desktop {

AppGlobals& globals() {
  static AppGlobals g;
  return g;
}

}  // namespace tessomar_desktop
