#pragma once
// The HTTPS client of the self-update: one GET with an overall time limit and a size cap, its body
// kept in memory (small texts) or handed on piece by piece as it arrives (the build archive). Only
// https is spoken, redirects included; certificates are checked against the system's roots.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessomar_desktop::updater {

// The answer of one GET.
struct Fetched {
  enum class Failure {
    none,
    // No answer: no connection, TLS, a refused protocol, an HTTP status of 400 or above, the time
    // limit before the body began.
    request,
    // The body broke off (the connection or the time limit ended it).
    read,
    // The body grew past the cap; reading stopped there.
    too_big,
    // The receiver of the pieces refused one (it could not keep it); reading stopped there.
    kept,
  };
  Failure failure = Failure::none;
  // The body, for `get`; empty for `stream`.
  std::string body;
  // The client's own description of a failure.
  std::string detail;
  // The bytes of the body that arrived.
  std::size_t bytes = 0;
};

class Net {
 public:
  virtual ~Net() = default;
  // GET `url` within `limit`, handing each piece of the body to `piece` as it arrives, in order; a
  // piece the receiver refuses (false) ends the transfer with `kept`. A body of more than `cap`
  // bytes ends with `too_big` before the piece that would pass the cap is handed on.
  virtual Fetched stream(const std::string& url, std::chrono::seconds limit, std::size_t cap,
                         const std::function<bool(std::string_view piece)>& piece) = 0;
  // GET `url` within `limit` with the body kept in `Fetched::body` (empty after a failure).
  Fetched get(const std::string& url, std::chrono::seconds limit, std::size_t cap);
};

// Through libcurl.
class CurlNet : public Net {
 public:
  Fetched stream(const std::string& url, std::chrono::seconds limit, std::size_t cap,
                 const std::function<bool(std::string_view piece)>& piece) override;
};

// Tests trust a throwaway certificate authority of their own: the PEM file named here (empty: the
// system's roots again).
void set_ca_file_for_tests(std::string path);

}  // namespace tessomar_desktop::updater
