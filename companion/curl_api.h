#pragma once
// libcurl, loaded when the local AI engine is first asked rather than linked: libcurl brings some
// thirty libraries of its own (TLS, SSH, LDAP, Kerberos, IDN), and loading them at every start
// would cost each command of the companion more time than most of them take. Code inside the
// companion's namespace calls the functions by their usual names, which here are pointers filled
// by `load_libcurl`; no other command pays for them.

#include <curl/curl.h>

#include "common/result.h"

// Every libcurl function the companion calls.
#define TSM_LIBCURL_FUNCTIONS(X)                                                                    \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_perform) \
  X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)

namespace tessomar_standin {

struct Libcurl {
#define TSM_LIBCURL_POINTER(name) decltype(&::name) name = nullptr;
  TSM_LIBCURL_FUNCTIONS(TSM_LIBCURL_POINTER)
#undef TSM_LIBCURL_POINTER
};
extern Libcurl libcurl;

// Loads libcurl, fills `libcurl` and sets the library up, once; later calls answer how the first
// went. Safe to call from any thread.
tessomar_common::Status load_libcurl();

// The names the companion calls: being variables, they hide the library's own declarations, so a
// call cannot reach the library's symbol (and the program does not link it).
#define TSM_LIBCURL_NAME(name) inline constexpr auto& name = libcurl.name;
TSM_LIBCURL_FUNCTIONS(TSM_LIBCURL_NAME)
#undef TSM_LIBCURL_NAME

}  // namespace tessomar_standin
