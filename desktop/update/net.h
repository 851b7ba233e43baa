#pragma once
// The HTTPS client of the self-update: one GET with an overall time limit and a size cap. Only
// https is spoken, redirects included; certificates are checked against the system's roots.

#include <chrono>
#include <cstddef>
#include <string>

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
  };
  Failure failure = Failure::none;
  std::string body;
  // The client's own description of a failure.
  std::string detail;
};

class Net {
 public:
  virtual ~Net() = default;
  // GET `url` within `limit`; a body of more than `cap` bytes fails with `too_big`.
  virtual Fetched get(const std::string& url, std::chrono::seconds limit, std::size_t cap) = 0;
};

// Through libcurl.
class CurlNet : public Net {
 public:
  Fetched get(const std::string& url, std::chrono::seconds limit, std::size_t cap) override;
};

// Tests trust a throwaway certificate authority of their own: the PEM file named here (empty: the
// system's roots again).
void set_ca_file_for_tests(std::string path);

}  // namespace tessomar_desktop::updater
