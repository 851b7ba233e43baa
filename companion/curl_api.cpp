/*
 * Fills the table of libcurl function pointers at run time and initialises the library, so
 * load_libcurl must succeed before any call is made through that table.
 */
#include "companion/curl_api.h"

#include "companion/loaded_library.h"

namespace tessomar_standin {

Libcurl libcurl;

tessomar_common::Status load_libcurl() {
  // The initialiser of a local static runs once even with concurrent callers, so a failed load is
  // remembered and not retried.
  static const tessomar_common::Status loaded = []() -> tessomar_common::Status {
    LoadedLibrary lib("libcurl", "连不上本机 AI 引擎");
    if (tessomar_common::Status opened = lib.open(TSM_LIBCURL_SONAME); !opened) return opened;
#define TSM_LIBCURL_RESOLVE(name) \
  if (tessomar_common::Status found = lib.resolve(#name, libcurl.name); !found) return found;
    TSM_LIBCURL_FUNCTIONS(TSM_LIBCURL_RESOLVE)
#undef TSM_LIBCURL_RESOLVE
    // Nothing else in the process uses libcurl, and this runs once before any transfer.
    if (const CURLcode rc = libcurl.curl_global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
      return tessomar_common::Error::msg(libcurl.curl_easy_strerror(rc)).wrap("libcurl 起不来，连不上本机 AI 引擎");
    return {};
  }();
  return loaded;
}

}  // namespace tessomar_standin
