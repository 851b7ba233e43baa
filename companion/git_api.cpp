#include "companion/git_api.h"

#include <dlfcn.h>

#include <mutex>

namespace tessomar_standin {

Libgit2 libgit2;

tessomar_common::Status load_libgit2() {
  static std::once_flag once;
  static tessomar_common::Status loaded;
  std::call_once(once, [] {
    // By the exact name of the library the headers were built against, which fixes its interface.
    void* lib = ::dlopen(TSM_LIBGIT2_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = ::dlerror();
      loaded = tessomar_common::Error::msg(why ? why : TSM_LIBGIT2_SONAME).wrap("载入不了 libgit2，版本时间线用不了");
      return;
    }
#define TSM_LIBGIT2_RESOLVE(name)                                                                     \
  if (!(libgit2.name = reinterpret_cast<decltype(libgit2.name)>(::dlsym(lib, #name)))) {              \
    loaded = tessomar_common::Error::msg(#name).wrap("libgit2 缺少函数，版本时间线用不了");              \
    return;                                                                                           \
  }
    TSM_LIBGIT2_FUNCTIONS(TSM_LIBGIT2_RESOLVE)
#undef TSM_LIBGIT2_RESOLVE
  });
  return loaded;
}

}  // namespace tessomar_standin
