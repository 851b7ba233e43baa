/*
 * Fills the shared table of libgit2 function pointers, resolving the listed names in order and
 * stopping at the first failure.
 */
#include "companion/git_api.h"

#include "companion/loaded_library.h"

namespace tessomar_standin {

Libgit2 libgit2;

tessomar_common::Status load_libgit2() {
  // The static runs the lambda once even when threads race, so a failure is kept and not retried.
  static const tessomar_common::Status loaded = []() -> tessomar_common::Status {
    LoadedLibrary lib("libgit2", "版本时间线用不了");
    if (tessomar_common::Status opened = lib.open(TSM_LIBGIT2_SONAME); !opened) return opened;
#define TSM_LIBGIT2_RESOLVE(name) \
  if (tessomar_common::Status found = lib.resolve(#name, libgit2.name); !found) return found;
    TSM_LIBGIT2_FUNCTIONS(TSM_LIBGIT2_RESOLVE)
#undef TSM_LIBGIT2_RESOLVE
    return {};
  }();
  return loaded;
}

}  // namespace tessomar_standin
