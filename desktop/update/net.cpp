/*
 * Downloads over HTTPS with libcurl, under a time limit and a byte cap. stream has curl pass each
 * arriving piece through take to the caller's callback, and Sink records why take stopped a
 * transfer, so that stream can name the failure afterwards. get does the same with the pieces
 * gathered in memory.
 */
#include "desktop/update/net.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tessomar_desktop::updater {

namespace {

std::mutex g_ca_mutex;
std::string g_ca_file;

std::string ca_file() {
  std::lock_guard lock(g_ca_mutex);
  return g_ca_file;
}

struct Sink {
  const std::function<bool(std::string_view)>* piece;
  std::size_t cap;
  std::size_t bytes = 0;
  bool overflow = false;
  bool refused = false;
};

// Returning fewer bytes than curl offered makes it abort. The cap is inclusive and tested before
// the callback sees the data: with a cap of 100 and 60 taken, 40 more pass, while a piece of 41 is
// refused whole.
std::size_t take(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->bytes + n > sink->cap) {
    sink->overflow = true;
    return 0;  // curl ends the transfer with a write error
  }
  if (!(*sink->piece)(std::string_view(data, n))) {
    sink->refused = true;
    return 0;
  }
  sink->bytes += n;
  return n;
}

}  // namespace

Fetched Net::get(const std::string& url, std::chrono::seconds limit, std::size_t cap) {
  std::string body;
  Fetched out = stream(url, limit, cap, [&body](std::string_view piece) {
    body.append(piece);
    return true;
  });
  // A body cut short is dropped; `bytes` still tells how much was taken.
  if (out.failure == Fetched::Failure::none) out.body = std::move(body);
  return out;
}

void set_ca_file_for_tests(std::string path) {
  std::lock_guard lock(g_ca_mutex);
  g_ca_file = std::move(path);
}

Fetched CurlNet::stream(const std::string& url, std::chrono::seconds limit, std::size_t cap,
                        const std::function<bool(std::string_view)>& piece) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Fetched out;
  std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) {
    out.failure = Fetched::Failure::request;
    out.detail = "curl_easy_init failed";
    return out;
  }
  Sink sink{&piece, cap};
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Downloaded code must come over an authenticated channel, also after a redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limit.count()));
  // A status of 400 or above becomes an error instead of an error page passed to `piece`.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const std::string ca = ca_file();
  if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  const CURLcode rc = curl_easy_perform(c);
  out.bytes = sink.bytes;
  if (rc == CURLE_OK) return out;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  out.detail = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc));
  // Both stops reach curl as the same write error, so the flags tell them apart. They are tested
  // before the status, which may well be a success by then.
  if (sink.overflow) {
    out.failure = Fetched::Failure::too_big;
  } else if (sink.refused) {
    out.failure = Fetched::Failure::kept;
  } else if (status >= 200 && status < 300) {
    // The server had answered with success, so the transfer broke later.
    out.failure = Fetched::Failure::read;
  } else {
    out.failure = Fetched::Failure::request;
  }
  return out;
}

}  // namespace tessomar_desktop::updater
