#include "companion/loaded_library.h"

#include <dlfcn.h>

#include <string>

namespace tessomar_standin {

tessomar_common::Status LoadedLibrary::open(const char* soname) {
  // Kept open for the life of the process: the pointers taken from it are used until the end.
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_) return {};
  const char* why = ::dlerror();
  return tessomar_common::Error::msg(why ? why : soname)
      .wrap("载入不了 " + std::string(library_) + "，" + std::string(without_));
}

tessomar_common::Status LoadedLibrary::lookup(const char* name, void*& found) {
  found = ::dlsym(handle_, name);
  if (found) return {};
  return tessomar_common::Error::msg(name).wrap(std::string(library_) + " 缺少函数，" + std::string(without_));
}

}  // namespace tessomar_standin
