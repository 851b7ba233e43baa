/*
 * Talks HTTP through libcurl to an AI engine on this machine, and reads the settings that say
 * where it is. Settings text becomes a Settings only if its addresses pass read_address, which
 * admits loopback hosts alone. Requests then take one of two ways, both set up by open_transfer:
 * exchange() gathers a whole answer in memory for get, post_json and chat, while fetch() hands a
 * download on piece by piece through callbacks. Failures come back as values in the result
 * variants, mostly as phrases for the window to word. unfenced and json_object_in dig JSON out of
 * a chat answer.
 */
#include "companion/local_engine.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "companion/curl_api.h"
#include "desktop/i18n/error_text.h"

namespace tessomar_standin::engine {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;

namespace {

// An answer larger than this is not a chat answer.
constexpr std::size_t kAnswerCap = 16u << 20;

// What is wrong with the settings, for the window to word.
using Wrong = i18n::Phrase;

Wrong bad_settings(std::string_view what) { return i18n::Phrase::of(what); }

// "http://<loopback>[:port][/path]", or why not.
std::variant<Endpoint, Wrong> read_address(std::string_view address) {
  constexpr std::string_view kScheme = "http://";
  const auto bad = [](std::string_view what) { return i18n::Phrase::of(what); };
  if (!address.starts_with(kScheme)) return bad("said.address_scheme");
  std::string_view rest = address.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  while (path.ends_with('/')) path.remove_suffix(1);
  Endpoint s;
  std::string_view host = authority, port;
  // Brackets are looked for first because an IPv6 address holds colons itself; the search for a
  // port colon below would cut inside it.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return bad("said.address_bracket");
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    // The colon stays on the port for now, which keeps "localhost" (no port, the default stands)
    // apart from "localhost:" (an empty port, refused below).
    port = authority.substr(colon);
  }
  // The host must match one of these spellings as a whole. localhost is turned into the numeric
  // address here, so connecting needs no name lookup.
  if (host == "127.0.0.1" || host == "localhost") {
    s.ip = "127.0.0.1";
  } else if (host == "[::1]") {
    s.ip = "::1";
  } else {
    return bad("said.address_not_local");
  }
  // Kept as written, port included, for the Host header; the connection itself uses ip and port.
  s.host = std::string(authority);
  if (!port.empty()) {
    port.remove_prefix(1);
    unsigned value = 0;
    // from_chars stops at the first character that is no digit, so the end is checked too: "80a"
    // is refused for what is left over, "65536" for its range and a longer run of digits for
    // overflow.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
      return bad("said.address_port");
    s.port = static_cast<std::uint16_t>(value);
  }
  // The path is pasted into a URL unescaped. A '?' or '#' in it would turn whatever is appended
  // later into a query or a fragment, and blanks or control characters would break the request
  // line. Bytes from 0x80 up pass, as the cast keeps them from comparing as negative.
  for (char c : path) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '?' || c == '#')
      return bad("said.address_path");
  }
  s.prefix = std::string(path);
  return s;
}

// Changes A to Z only, whatever the locale, and leaves other bytes alone; header names and values
// are compared in this form.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

i18n::Phrase limit_message(std::chrono::seconds limit) {
  return i18n::Phrase::of("said.engine_timeout", {i18n::Phrase::arg("s", std::to_string(limit.count()))});
}

// Why libcurl cannot be used, once it is asked for: none when it can (and a Transfer may be made).
std::optional<Failed> libcurl_missing() {
  // This has to come before a Transfer is made, since its constructor already calls into libcurl.
  tessomar_common::Status loaded = tessomar_standin::load_libcurl();
  if (loaded) return std::nullopt;
  return Failed{"ai.engine_failed", i18n::Phrase(loaded.error().to_string())};
}

// One transfer: its handle, its request headers and the words libcurl gives for a failure, all
// released with this object.
class Transfer {
 public:
  // The handle may be null when libcurl cannot make one; open_transfer checks for that before it
  // sets any option.
  Transfer() : handle_(curl_easy_init()) {}
  // A copy would free the same handle and header list twice, and libcurl would still write its
  // errors into the first object's buffer.
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (headers_) curl_slist_free_all(headers_);
    if (handle_) curl_easy_cleanup(handle_);
  }
  CURL* get() const { return handle_; }
  void header(const std::string& line) { headers_ = curl_slist_append(headers_, line.c_str()); }
  curl_slist* headers() const { return headers_; }
  // What went wrong, in libcurl's words.
  std::string why(CURLcode rc) const { return errors_[0] ? std::string(errors_) : std::string(curl_easy_strerror(rc)); }
  char* error_buffer() { return errors_; }

 private:
  CURL* handle_;
  curl_slist* headers_ = nullptr;
  // Starts zeroed, so an empty first character tells why() that libcurl wrote no message and the
  // general text for the code has to do.
  char errors_[CURL_ERROR_SIZE] = {};
};

// How a transfer's time limit counts: for the whole exchange whatever the server does (connects
// and never answers, trickles bytes, sends an endless body), or only while the server is silent
// (a download of any length).
enum class Limit { whole, silence };

// A transfer to `path` below the endpoint, on the loopback address the endpoint was checked to
// name: plain HTTP/1.1, no proxy, no redirect, the path sent as written. Why not when the
// transfer cannot be set up.
std::optional<Failed> open_transfer(Transfer& t, const Endpoint& at, std::string_view path, std::chrono::seconds limit,
                                    Limit counted) {
  if (!t.get()) return Failed{"ai.engine_failed", i18n::Phrase::of("said.engine_no_libcurl")};
  CURL* h = t.get();
  // The address is stored bare, but a URL needs the brackets around IPv6 to tell its colons from
  // the port's.
  const std::string ip = at.ip == "::1" ? "[::1]" : at.ip;
  const std::string url = fill("http://{}:{}{}{}", ip, at.port, at.prefix, path.empty() && at.prefix.empty() ? "/" : path);
  const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
  // The URL names the numeric address, so the host the user wrote is sent here instead. The header
  // list is not handed to libcurl yet: the caller may add lines first and then sets
  // CURLOPT_HTTPHEADER.
  t.header("Host: " + at.host);
  t.header("Connection: close");
  // A body is sent at once, never held back for a "100 Continue" the server may not send.
  t.header("Expect:");
  // libcurl copies string options such as this one, so url may end with this function.
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes here during the transfer, so the Transfer has to outlive it.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error_buffer());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms);
  if (counted == Limit::whole) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms);
  } else {
    // The transfer ends once it stays below 1 byte a second for `limit` seconds. This option takes
    // seconds, unlike the millisecond ones above.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limit.count()));
  }
  return std::nullopt;
}

// Nothing listens at the address (the engine is not running), or the connection failed otherwise.
std::variant<Unreachable, Failed> not_connected(const Transfer& t, CURLcode rc, const Endpoint& at) {
  long err = 0;
  curl_easy_getinfo(t.get(), CURLINFO_OS_ERRNO, &err);
  // Only a refused connection means that nothing listens there. Other errors become Failed, worded
  // by the system when it gave an error number and by libcurl otherwise.
  if (err == ECONNREFUSED) return Unreachable{i18n::Phrase::of("said.engine_not_running", {i18n::Phrase::arg("host", at.host)})};
  const std::string why = err != 0 ? std::string(std::strerror(static_cast<int>(err))) : t.why(rc);
  return Failed{"ai.engine_failed", i18n::Phrase::of("said.engine_unreachable", {i18n::Phrase::arg("why", why)})};
}

// The answer's body, held up to the cap.
struct Body {
  std::string bytes;
  bool too_big = false;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  // Checked before appending, so the bytes held never pass the cap.
  if (body->bytes.size() + n > kAnswerCap) {
    body->too_big = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  body->bytes.append(data, n);
  return n;
}

// Without a body this is a GET, with one a POST. Any HTTP status counts as a reply here, a 404
// too; judging it is left to the caller.
Exchange exchange(const Endpoint& s, std::string_view path, const std::string* body, std::chrono::seconds limit) {
  if (auto failed = libcurl_missing()) return *failed;
  Transfer t;
  if (auto failed = open_transfer(t, s, path, limit, Limit::whole)) return *failed;
  CURL* h = t.get();
  t.header("Accept: application/json");
  if (body) {
    t.header("Content-Type: application/json");
    // libcurl does not copy the body, so it has to stay alive and unchanged until the transfer is
    // over. The size is given separately, so the body is not measured by its first zero byte.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  // libcurl keeps only the pointer to the list, which Transfer frees later; it is set once the
  // last line has been added.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers());
  // Refuses an answer whose declared length is over the cap before its body is read; keep_body
  // catches one that declares no length.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kAnswerCap));
  Body got;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &got);
  const CURLcode rc = curl_easy_perform(h);
  switch (rc) {
    case CURLE_OK: {
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      return HttpReply{static_cast<int>(status), std::move(got.bytes)};
    }
    case CURLE_COULDNT_CONNECT:
      return std::visit([](auto&& why) -> Exchange { return why; }, not_connected(t, rc, s));
    case CURLE_OPERATION_TIMEDOUT:
      return Failed{"ai.engine_timeout", limit_message(limit)};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_GOT_NOTHING:
      return Failed{"ai.engine_failed", i18n::Phrase::of("said.engine_not_http")};
    case CURLE_PARTIAL_FILE:
      return Failed{"ai.engine_failed", i18n::Phrase::of("said.engine_cut")};
    case CURLE_FILESIZE_EXCEEDED:
      return Failed{"ai.engine_failed", i18n::Phrase::of("said.engine_too_big")};
    case CURLE_WRITE_ERROR:
      // A write error at the cap is keep_body's own stop and gets the same words as a declared
      // length that is too large; any other falls through to libcurl's words.
      if (got.too_big) return Failed{"ai.engine_failed", i18n::Phrase::of("said.engine_too_big")};
      [[fallthrough]];
    default:
      return Failed{"ai.engine_failed", i18n::Phrase::of("said.engine_broke", {i18n::Phrase::arg("why", t.why(rc))})};
  }
}

// A short, printable excerpt of a server's words, for the detail of a failure.
std::string excerpt(std::string_view text) {
  // The bytes may be anything, so they are made valid UTF-8 before the cut, and control characters
  // such as line breaks become spaces. The ellipsis is added only when something was cut off.
  std::string out = tessomar_common::utf8::lossy(tessomar_common::utf8::trim(text));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  const std::string_view cut = tessomar_common::utf8::take_chars(out, 200);
  return cut.size() < out.size() ? std::string(cut) + "…" : out;
}

}  // namespace

namespace {

// The settings written in `json`, or what is wrong with them.
std::variant<Settings, Wrong> read_settings_text(std::string_view json) {
  // With exceptions off, text that is not JSON gives a discarded value, which is no object, so it
  // ends in the same refusal as a JSON array or number.
  const Json v = Json::parse(json, nullptr, false);
  if (!v.is_object()) return bad_settings("said.settings_not_object");
  // Each key is tested with contains() before it is read, because [] on a const object must not be
  // given a missing key.
  if (!v.contains("address") || !v["address"].is_string()) return bad_settings("said.settings_no_address");
  Settings s;
  s.address = v["address"].get<std::string>();
  std::variant<Endpoint, Wrong> at = read_address(s.address);
  if (auto* wrong = std::get_if<Wrong>(&at)) return std::move(*wrong);
  // Assigns only the Endpoint part of the settings and leaves the address, model and timeout as
  // they are.
  static_cast<Endpoint&>(s) = std::move(std::get<Endpoint>(at));
  if (v.contains("model")) {
    if (!v["model"].is_string() || tessomar_common::utf8::is_blank(v["model"].get<std::string>()))
      return bad_settings("said.settings_model");
    s.model = v["model"].get<std::string>();
  }
  if (v.contains("timeout_seconds")) {
    // Admits whole numbers from 1 to 1000: -5, 1.5 and "30" in quotes fail the type test, 0 and
    // 1001 the range. Without the key the default stays.
    if (!v["timeout_seconds"].is_number_unsigned() || v["timeout_seconds"].get<std::uint64_t>() == 0 ||
        v["timeout_seconds"].get<std::uint64_t>() > 1000)
      return bad_settings("said.settings_timeout");
    s.timeout = std::chrono::seconds(v["timeout_seconds"].get<std::uint64_t>());
  }
  // The whole section may be left out, but once it is there, source, sha256 and bytes are
  // required; only its model is optional.
  if (v.contains("embedding")) {
    const Json& e = v["embedding"];
    if (!e.is_object()) return bad_settings("said.settings_embedding");
    EmbeddingSource source;
    if (!e.contains("source") || !e["source"].is_string()) return bad_settings("said.settings_no_source");
    source.url = e["source"].get<std::string>();
    std::variant<Endpoint, Wrong> from = read_address(source.url);
    if (auto* wrong = std::get_if<Wrong>(&from))
      return i18n::Phrase::of("said.settings_source", {i18n::Phrase::arg("why", std::move(*wrong))});
    source.at = std::move(std::get<Endpoint>(from));
    const auto is_hex64 = [](const std::string& t) {
      // Takes lowercase digits only, so the same checksum in capitals is refused.
      return t.size() == 64 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    if (!e.contains("sha256") || !e["sha256"].is_string() || !is_hex64(e["sha256"].get<std::string>()))
      return bad_settings("said.settings_sha256");
    source.sha256 = e["sha256"].get<std::string>();
    if (!e.contains("bytes") || !e["bytes"].is_number_unsigned() || e["bytes"].get<std::uint64_t>() == 0)
      return bad_settings("said.settings_bytes");
    source.bytes = e["bytes"].get<std::uint64_t>();
    // Falls back to the chat model, which is why the top-level model has to be read before this
    // section.
    source.model = s.model;
    if (e.contains("model")) {
      if (!e["model"].is_string() || tessomar_common::utf8::is_blank(e["model"].get<std::string>()))
        return bad_settings("said.settings_embed_model");
      source.model = e["model"].get<std::string>();
    }
    s.embedding = std::move(source);
  }
  return s;
}

}  // namespace

Result<Endpoint> parse_endpoint(std::string_view address) {
  std::variant<Endpoint, Wrong> at = read_address(address);
  if (auto* wrong = std::get_if<Wrong>(&at)) return Error::msg(wrong->text());
  return std::move(std::get<Endpoint>(at));
}

Result<Settings> parse_settings(std::string_view json) {
  std::variant<Settings, Wrong> s = read_settings_text(json);
  if (auto* wrong = std::get_if<Wrong>(&s))
    return Error::msg(i18n::Phrase::of("said.settings_unusable", {i18n::Phrase::arg("why", std::move(*wrong))}).text());
  return std::move(std::get<Settings>(s));
}

fs::path settings_file() { return tessomar_common::root() / "engine.json"; }

std::variant<std::optional<Settings>, i18n::Phrase> read_settings_worded() {
  const auto unusable = [](i18n::Phrase why) {
    return i18n::Phrase::of("said.settings_unusable", {i18n::Phrase::arg("why", std::move(why))});
  };
  Result<std::string> text = tessomar_common::read_whole(settings_file());
  if (!text) {
    // No settings file is not a failure: it gives an empty optional, while a file that cannot be
    // read or understood gives a phrase.
    if (text.error().errnum() == ENOENT) return std::optional<Settings>();
    return unusable(i18n::error_phrase(text.error()));
  }
  std::variant<Settings, Wrong> s = read_settings_text(*text);
  if (auto* wrong = std::get_if<Wrong>(&s)) return unusable(std::move(*wrong));
  return std::optional<Settings>(std::move(std::get<Settings>(s)));
}

Result<std::optional<Settings>> read_settings() {
  std::variant<std::optional<Settings>, i18n::Phrase> s = read_settings_worded();
  if (auto* why = std::get_if<i18n::Phrase>(&s)) return Error::msg(why->text());
  return std::move(std::get<0>(s));
}

Exchange get(const Endpoint& at, std::string_view path, std::chrono::seconds limit) {
  return exchange(at, path, nullptr, limit);
}

Exchange post_json(const Endpoint& at, std::string_view path, const std::string& body, std::chrono::seconds limit) {
  return exchange(at, path, &body, limit);
}

Outcome chat(const Settings& settings, const std::vector<Message>& messages) {
  // 0 leaves max_tokens out of the request, so the engine's own limit applies.
  return chat(settings, messages, 0, settings.timeout);
}

Outcome chat(const Settings& settings, const std::vector<Message>& messages, std::uint32_t max_tokens,
             std::chrono::seconds limit) {
  Json request = {{"model", settings.model}, {"messages", Json::array()}, {"temperature", 0.2}, {"stream", false}};
  for (const Message& m : messages) request["messages"].push_back({{"role", m.role}, {"content", m.content}});
  if (max_tokens > 0) request["max_tokens"] = max_tokens;
  // Invalid UTF-8 in a message is replaced while writing the JSON, where dump() would otherwise
  // throw. The path goes after the address's prefix, so an address ending in "/x" posts to
  // "/x/v1/chat/completions".
  Exchange got = post_json(settings, "/v1/chat/completions", request.dump(-1, ' ', false, Json::error_handler_t::replace), limit);
  if (auto* u = std::get_if<Unreachable>(&got)) return *u;
  if (auto* f = std::get_if<Failed>(&got)) return *f;
  const HttpReply& r = std::get<HttpReply>(got);
  if (r.status != 200)
    return Failed{"ai.engine_failed", i18n::Phrase::of("said.engine_http", {i18n::Phrase::arg("status", std::to_string(r.status))}),
                  excerpt(r.body)};
  const Json v = Json::parse(r.body, nullptr, false);
  const Json::json_pointer content_at("/choices/0/message/content");
  // Covers an answer that is not JSON, one with no choices and one whose content is null; the
  // excerpt of the body goes along as detail.
  if (!v.is_object() || !v.contains(content_at) || !v[content_at].is_string())
    return Failed{"ai.engine_failed", i18n::Phrase::of("said.engine_no_answer"), excerpt(r.body)};
  Answer a;
  a.content = v[content_at].get<std::string>();
  // An engine that does not name its model is taken to have used the one asked for.
  a.model = v.contains("model") && v["model"].is_string() ? v["model"].get<std::string>() : settings.model;
  const Json::json_pointer tokens_at("/usage/total_tokens");
  // Usage is optional: a count that is missing or negative leaves the field at its default and
  // does not fail the answer.
  if (v.contains(tokens_at) && v[tokens_at].is_number_unsigned()) a.tokens = v[tokens_at].get<std::uint64_t>();
  const Json::json_pointer completion_at("/usage/completion_tokens");
  if (v.contains(completion_at) && v[completion_at].is_number_unsigned())
    a.completion_tokens = v[completion_at].get<std::uint64_t>();
  return a;
}

std::string unfenced(std::string_view content) {
  std::string_view t = tessomar_common::utf8::trim(content);
  // The first line goes as a whole, so "```json" loses its language word too, and a fence with no
  // line after it leaves nothing. The last closing fence ends the text, which keeps fences inside
  // it; when none closes, the rest is kept. A fence after introductory words is not touched.
  if (t.starts_with("```")) {
    const std::size_t eol = t.find('\n');
    t = eol == std::string_view::npos ? std::string_view() : t.substr(eol + 1);
    if (const std::size_t close = t.rfind("```"); close != std::string_view::npos) t = t.substr(0, close);
  }
  return std::string(t);
}

std::optional<std::string> json_object_in(std::string_view content) {
  const std::string t = unfenced(content);
  // Taking the first '{' to the last '}' drops words around the object: 'Here: {"a":1} Done' gives
  // '{"a":1}'. Two objects in a row give a span that is not valid JSON, so accept() turns it down
  // and nothing is returned.
  const std::size_t open = t.find('{');
  const std::size_t close = t.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  std::string object = t.substr(open, close - open + 1);
  if (!Json::accept(object)) return std::nullopt;
  return object;
}

namespace {

// A download as it goes: the head, read line by line, then the body handed on as it comes.
struct Download {
  // The callbacks are held by reference, so a Download must not outlive the fetch() call that was
  // given them.
  const std::function<bool(const FetchHead&)>& on_head;
  const std::function<bool(std::string_view)>& on_bytes;
  FetchHead head;
  bool chunked = false;
  bool head_done = false;
  bool stopped = false;  // by a callback, or for a chunked body
};

std::size_t read_head_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const std::size_t n = size * count;
  const std::string_view line = tessomar_common::utf8::trim(std::string_view(data, n));
  if (line.starts_with("HTTP/")) {
    // A new head (after an interim "1xx" one) starts over.
    d->head = FetchHead{};
    d->chunked = false;
    const std::size_t space = line.find(' ');
    // For "HTTP/1.1 206 Partial Content" the number starts after the first space and parsing stops
    // at the next, giving 206.
    if (space != std::string_view::npos) std::from_chars(line.data() + space + 1, line.data() + line.size(), d->head.status);
    return n;
  }
  if (line.empty()) {
    // An interim head is followed by another one, so its blank line neither ends the head nor
    // reaches on_head.
    if (d->head.status >= 100 && d->head.status < 200) return n;
    d->head_done = true;
    // A chunked body is refused without asking on_head. Returning 0 for a line that has bytes
    // makes libcurl end the transfer, and stopped records that the end was ours.
    if (d->chunked || !d->on_head(d->head)) {
      d->stopped = true;
      return 0;
    }
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string name = lower_ascii(line.substr(0, colon));
  const std::string value = lower_ascii(tessomar_common::utf8::trim(line.substr(colon + 1)));
  if (name == "content-length") {
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    // A length that is not all digits is ignored, as if the server had sent none.
    if (ec == std::errc() && end == value.data() + value.size()) d->head.length = length;
  } else if (name == "transfer-encoding" && value.find("chunked") != std::string::npos) {
    d->chunked = true;
  } else if (name == "content-range" && value.starts_with("bytes ")) {
    std::uint64_t start = 0;
    const auto [end, ec] = std::from_chars(value.data() + 6, value.data() + value.size(), start);
    if (ec == std::errc() && end != value.data() + value.size() && *end == '-') d->head.range_start = start;
  }
  return n;
}

std::size_t pass_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const std::size_t n = size * count;
  // An empty piece is not passed on; the 0 returned for it equals its size, so libcurl does not
  // take it for a stop.
  if (n > 0 && !d->on_bytes(std::string_view(data, n))) {
    d->stopped = true;
    return 0;
  }
  return n;
}

}  // namespace

Fetch fetch(const Endpoint& at, std::uint64_t from, std::chrono::seconds idle,
            const std::function<bool(const FetchHead&)>& on_head, const std::function<bool(std::string_view)>& on_bytes) {
  if (auto failed = libcurl_missing()) return *failed;
  Transfer t;
  if (auto failed = open_transfer(t, at, "", idle, Limit::silence)) return *failed;
  CURL* h = t.get();
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers());
  // From 1000 the range is "1000-", byte 1000 to the end. From 0 no range is asked for, so the
  // server sends the file as a plain download.
  const std::string range = fill("{}-", from);
  if (from > 0) curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  Download d{on_head, on_bytes, {}, false, false, false};
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, read_head_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &d);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, pass_bytes);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &d);
  const CURLcode rc = curl_easy_perform(h);
  // Tested before stopped, which a chunked head sets as well; the other way round, the refusal
  // would pass for a normal end.
  if (d.chunked) return Failed{"ai.engine_failed", i18n::Phrase::of("said.source_chunked")};
  // A stop by a callback shows up in rc as a write error but is not a failure: the caller gets the
  // head, as after a full download, and knows from its own callback that it stopped. The status is
  // not judged here either.
  if (rc == CURLE_OK || d.stopped) return d.head;
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
      return std::visit([](auto&& why) -> Fetch { return why; }, not_connected(t, rc, at));
    case CURLE_OPERATION_TIMEDOUT:
      return Failed{"ai.engine_timeout", i18n::Phrase::of("said.source_silent", {i18n::Phrase::arg("s", std::to_string(idle.count()))})};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Failed{"ai.engine_failed", i18n::Phrase::of("said.source_not_http")};
    case CURLE_GOT_NOTHING:
      return Failed{"ai.engine_failed", i18n::Phrase::of("said.source_cut")};
    case CURLE_PARTIAL_FILE:
      // head_done tells a body that broke off from an answer that ended before its head was
      // complete.
      return Failed{"ai.engine_failed", i18n::Phrase::of(d.head_done ? "said.download_cut" : "said.source_cut")};
    default:
      return Failed{"ai.engine_failed", i18n::Phrase::of("said.download_broke", {i18n::Phrase::arg("why", t.why(rc))})};
  }
}

}  // namespace tessomar_standin::engine
