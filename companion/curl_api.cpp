#include "companion/curl_api.h"

#include <dlfcn.h>

#include <mutex>

namespace tessomar_standin {

Libcurl libcurl;

tessomar_common::Status load_libcurl() {
  static std::once_flag once;
  static tessomar_common::Status loaded;
  std::call_once(once, [] {
    // By the exact name of the library the headers were built against, which fixes its interface.
    void* lib = ::dlopen(TSM_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = ::dlerror();
      loaded = tessomar_common::Error::msg(why ? why : TSM_LIBCURL_SONAME).wrap("载入不了 libcurl，连不上本机 AI 引擎");
      return;
    }
#define TSM_LIBCURL_RESOLVE(name)                                                                     \
  if (!(libcurl.name = reinterpret_cast<decltype(libcurl.name)>(::dlsym(lib, #name)))) {              \
    loaded = tessomar_common::Error::msg(#name).wrap("libcurl 缺少函数，连不上本机 AI 引擎");            \
    return;                                                                                           \
  }
    TSM_LIBCURL_FUNCTIONS(TSM_LIBCURL_RESOLVE)
#undef TSM_LIBCURL_RESOLVE
    // Nothing else in the process uses libcurl, and this runs once before any transfer.
    if (const CURLcode rc = libcurl.curl_global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
      loaded = tessomar_common::Error::msg(libcurl.curl_easy_strerror(rc)).wrap("libcurl 起不来，连不上本机 AI 引擎");
  });
  return loaded;
}

}  // namespace tessomar_standin
