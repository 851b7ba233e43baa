#include "companion/local_engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"

namespace tessomar_standin::engine {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
using Clock = std::chrono::steady_clock;

namespace {

// An answer larger than this is not a chat answer.
constexpr std::size_t kAnswerCap = 16u << 20;

Error bad_settings(std::string_view what) { return Error::msg(fill("本机 AI 引擎的设置（engine.json）不能用：{}", what)); }

// "http://<loopback>[:port][/path]", or why not (`bad` makes the error).
template <class Bad>
Result<Endpoint> read_address(std::string_view address, const Bad& bad) {
  constexpr std::string_view kScheme = "http://";
  if (!address.starts_with(kScheme)) return bad("地址要以 http:// 开头，例如 http://127.0.0.1:8080");
  std::string_view rest = address.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  while (path.ends_with('/')) path.remove_suffix(1);
  Endpoint s;
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return bad("地址里的 [ 没有配对的 ]");
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  if (host == "127.0.0.1" || host == "localhost") {
    s.ip = "127.0.0.1";
  } else if (host == "[::1]") {
    s.ip = "::1";
  } else {
    return bad("只接受本机地址（127.0.0.1、localhost 或 [::1]），卡片文字不出这台电脑");
  }
  s.host = std::string(authority);
  if (!port.empty()) {
    port.remove_prefix(1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
      return bad("端口应是 1 到 65535 的整数");
    s.port = static_cast<std::uint16_t>(value);
  }
  for (char c : path) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '?' || c == '#')
      return bad("地址的路径里不能有空白、控制字符、? 或 #");
  }
  s.prefix = std::string(path);
  return s;
}

// A connected, non-blocking socket, closed with this object.
class Socket {
 public:
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd_ = -1;
};

// Milliseconds left before the deadline, at least 0.
int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Waits until the socket is ready for `events`; false at the deadline.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ms = left_ms(deadline);
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && ms == 0) return false;
    if (r < 0) return false;
  }
}

struct Response {
  int status = 0;
  std::string body;
};

// The position after the headers, the status and the body when the whole response is in `raw`.
struct Parsed {
  bool complete = false;
  bool bad = false;
  Response response;
};

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Reads a chunked body from `data`; complete once the last chunk is in.
Parsed dechunk(std::string_view data) {
  Parsed p;
  std::size_t at = 0;
  for (;;) {
    const std::size_t eol = data.find("\r\n", at);
    if (eol == std::string_view::npos) return p;
    std::string_view size_text = data.substr(at, eol - at);
    if (const std::size_t semi = size_text.find(';'); semi != std::string_view::npos) size_text = size_text.substr(0, semi);
    std::size_t size = 0;
    const auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size, 16);
    if (size_text.empty() || ec != std::errc() || end != size_text.data() + size_text.size()) {
      p.bad = true;
      return p;
    }
    at = eol + 2;
    if (size == 0) {
      p.complete = true;
      return p;
    }
    if (data.size() < at + size + 2) return p;
    p.response.body.append(data.substr(at, size));
    at += size + 2;
  }
}

// The status line and the headers that shape the body.
struct Head {
  int status = 0;
  std::optional<std::size_t> length;
  bool chunked = false;
  std::optional<std::uint64_t> range_start;  // of "Content-Range: bytes <start>-…"
};

std::optional<Head> read_head(std::string_view head) {
  if (!head.starts_with("HTTP/1.") || head.size() < 12) return std::nullopt;
  Head h;
  std::from_chars(head.data() + 9, head.data() + 12, h.status);
  for (std::string_view line : tessomar_common::utf8::lines(head)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = lower_ascii(line.substr(0, colon));
    const std::string value = lower_ascii(tessomar_common::utf8::trim(line.substr(colon + 1)));
    if (name == "content-length") {
      std::size_t n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec == std::errc() && end == value.data() + value.size()) h.length = n;
    } else if (name == "transfer-encoding" && value.find("chunked") != std::string::npos) {
      h.chunked = true;
    } else if (name == "content-range" && value.starts_with("bytes ")) {
      std::uint64_t start = 0;
      const auto [end, ec] = std::from_chars(value.data() + 6, value.data() + value.size(), start);
      if (ec == std::errc() && end != value.data() + value.size() && *end == '-') h.range_start = start;
    }
  }
  return h;
}

// What of the response is in: complete when the body is whole (by its length, its chunks, or the
// end of the connection when `closed`).
Parsed parse_response(std::string_view raw, bool closed) {
  Parsed p;
  const std::size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string_view::npos) {
    p.bad = closed;
    return p;
  }
  const std::string_view data = raw.substr(head_end + 4);
  const std::optional<Head> head = read_head(raw.substr(0, head_end));
  if (!head) {
    p.bad = true;
    return p;
  }
  const int status = head->status;
  const std::optional<std::size_t> length = head->length;
  const bool chunked = head->chunked;
  if (chunked) {
    p = dechunk(data);
    if (closed && !p.complete) p.bad = true;
  } else if (length) {
    if (data.size() >= *length) {
      p.complete = true;
      p.response.body = std::string(data.substr(0, *length));
    } else {
      p.bad = closed;
    }
  } else if (closed) {
    p.complete = true;
    p.response.body = std::string(data);
  }
  p.response.status = status;
  return p;
}

// Connects to the endpoint, or says why it could not.
std::optional<std::variant<Unreachable, Failed>> connect_to(const Endpoint& s, Socket& sock, Clock::time_point deadline,
                                                            const std::string& timeout_text) {
  const bool v6 = s.ip == "::1";
  sock.fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock.fd_ < 0) return Failed{"ai.engine_failed", fill("连不上本机 AI 引擎：{}", std::strerror(errno))};
  sockaddr_storage addr{};
  socklen_t addr_len = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(s.port);
    ::inet_pton(AF_INET6, "::1", &a->sin6_addr);
    addr_len = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    a->sin_family = AF_INET;
    a->sin_port = htons(s.port);
    ::inet_pton(AF_INET, "127.0.0.1", &a->sin_addr);
    addr_len = sizeof(sockaddr_in);
  }
  const std::string unreachable = fill("本机 AI 引擎没有在 {} 上运行。", s.host);
  if (::connect(sock.fd_, reinterpret_cast<sockaddr*>(&addr), addr_len) != 0) {
    if (errno == ECONNREFUSED) return Unreachable{unreachable};
    if (errno != EINPROGRESS) return Failed{"ai.engine_failed", fill("连不上本机 AI 引擎：{}", std::strerror(errno))};
    if (!wait_for(sock.fd_, POLLOUT, deadline)) return Failed{"ai.engine_timeout", timeout_text};
    int err = 0;
    socklen_t len = sizeof(err);
    ::getsockopt(sock.fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == ECONNREFUSED) return Unreachable{unreachable};
    if (err != 0) return Failed{"ai.engine_failed", fill("连不上本机 AI 引擎：{}", std::strerror(err))};
  }
  return std::nullopt;
}

std::optional<Failed> send_all(int fd, std::string_view request, Clock::time_point deadline, const std::string& timeout_text) {
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(fd, POLLOUT, deadline)) return Failed{"ai.engine_timeout", timeout_text};
    } else {
      return Failed{"ai.engine_failed", fill("本机 AI 引擎中途断开了：{}", std::strerror(errno))};
    }
  }
  return std::nullopt;
}

std::string limit_message(std::chrono::seconds limit) {
  return fill("本机 AI 引擎 {} 秒内没有答完，这次没有结果。引擎可能太忙或卡住了，稍后再试。", limit.count());
}

Exchange exchange(const Endpoint& s, std::string_view method, std::string_view path, const std::string* body,
                  std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  const std::string timeout_text = limit_message(limit);
  Socket sock;
  if (auto refused = connect_to(s, sock, deadline, timeout_text)) {
    return std::visit([](auto&& why) -> Exchange { return why; }, *refused);
  }
  std::string request = fill("{} {}{} HTTP/1.1\r\nHost: {}\r\nAccept: application/json\r\nConnection: close\r\n", method,
                             s.prefix, path, s.host);
  if (body) request += fill("Content-Type: application/json\r\nContent-Length: {}\r\n\r\n", body->size()) + *body;
  else request += "\r\n";
  if (auto failed = send_all(sock.fd_, request, deadline, timeout_text)) return *failed;

  std::string raw;
  char buffer[16384];
  for (;;) {
    Parsed parsed = parse_response(raw, false);
    if (parsed.bad) return Failed{"ai.engine_failed", "本机 AI 引擎的答复不是 HTTP。"};
    if (parsed.complete) return HttpReply{parsed.response.status, std::move(parsed.response.body)};
    if (!wait_for(sock.fd_, POLLIN, deadline)) return Failed{"ai.engine_timeout", timeout_text};
    const ssize_t n = ::recv(sock.fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      raw.append(buffer, static_cast<std::size_t>(n));
      if (raw.size() > kAnswerCap) return Failed{"ai.engine_failed", "本机 AI 引擎的答复大得不像话，没有收下。"};
    } else if (n == 0) {
      Parsed last = parse_response(raw, true);
      if (last.bad || !last.complete) return Failed{"ai.engine_failed", "本机 AI 引擎没答完就断开了。"};
      return HttpReply{last.response.status, std::move(last.response.body)};
    } else if (errno != EAGAIN && errno != EINTR) {
      return Failed{"ai.engine_failed", fill("本机 AI 引擎中途断开了：{}", std::strerror(errno))};
    }
  }
}

// A short, printable excerpt of a server's words for a message.
std::string excerpt(std::string_view text) {
  std::string out = tessomar_common::utf8::lossy(tessomar_common::utf8::trim(text));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  const std::string_view cut = tessomar_common::utf8::take_chars(out, 200);
  return cut.size() < out.size() ? std::string(cut) + "…" : out;
}

}  // namespace

Result<Endpoint> parse_endpoint(std::string_view address) {
  return read_address(address, [](std::string_view what) { return Error::msg(std::string(what)); });
}

Result<Settings> parse_settings(std::string_view json) {
  const Json v = Json::parse(json, nullptr, false);
  if (!v.is_object()) return bad_settings("不是一个 JSON 对象");
  if (!v.contains("address") || !v["address"].is_string()) return bad_settings("缺少 address（例如 \"http://127.0.0.1:8080\"）");
  Settings s;
  s.address = v["address"].get<std::string>();
  Result<Endpoint> at = read_address(s.address, bad_settings);
  if (!at) return at.error();
  static_cast<Endpoint&>(s) = std::move(*at);
  if (v.contains("model")) {
    if (!v["model"].is_string() || tessomar_common::utf8::is_blank(v["model"].get<std::string>()))
      return bad_settings("model 应是模型的名字");
    s.model = v["model"].get<std::string>();
  }
  if (v.contains("timeout_seconds")) {
    if (!v["timeout_seconds"].is_number_unsigned() || v["timeout_seconds"].get<std::uint64_t>() == 0 ||
        v["timeout_seconds"].get<std::uint64_t>() > 1000)
      return bad_settings("timeout_seconds 应是 1 到 1000 的整数");
    s.timeout = std::chrono::seconds(v["timeout_seconds"].get<std::uint64_t>());
  }
  if (v.contains("embedding")) {
    const Json& e = v["embedding"];
    if (!e.is_object()) return bad_settings("embedding 应是一个 JSON 对象");
    EmbeddingSource source;
    if (!e.contains("source") || !e["source"].is_string()) return bad_settings("embedding 缺少 source（模型文件的本机地址）");
    source.url = e["source"].get<std::string>();
    Result<Endpoint> from = read_address(source.url, [](std::string_view what) {
      return bad_settings(fill("embedding 的 source：{}", what));
    });
    if (!from) return from.error();
    source.at = std::move(*from);
    const auto is_hex64 = [](const std::string& t) {
      return t.size() == 64 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    if (!e.contains("sha256") || !e["sha256"].is_string() || !is_hex64(e["sha256"].get<std::string>()))
      return bad_settings("embedding 的 sha256 应是 64 位小写十六进制");
    source.sha256 = e["sha256"].get<std::string>();
    if (!e.contains("bytes") || !e["bytes"].is_number_unsigned() || e["bytes"].get<std::uint64_t>() == 0)
      return bad_settings("embedding 的 bytes 应是模型文件的字节数（正整数）");
    source.bytes = e["bytes"].get<std::uint64_t>();
    source.model = s.model;
    if (e.contains("model")) {
      if (!e["model"].is_string() || tessomar_common::utf8::is_blank(e["model"].get<std::string>()))
        return bad_settings("embedding 的 model 应是模型的名字");
      source.model = e["model"].get<std::string>();
    }
    s.embedding = std::move(source);
  }
  return s;
}

fs::path settings_file() { return tessomar_common::root() / "engine.json"; }

Result<std::optional<Settings>> read_settings() {
  Result<std::string> text = tessomar_common::read_whole(settings_file());
  if (!text) {
    if (text.error().errnum() == ENOENT) return std::optional<Settings>();
    return bad_settings(text.error().to_string());
  }
  Result<Settings> s = parse_settings(*text);
  if (!s) return s.error();
  return std::optional<Settings>(std::move(*s));
}

Exchange get(const Endpoint& at, std::string_view path, std::chrono::seconds limit) {
  return exchange(at, "GET", path, nullptr, limit);
}

Exchange post_json(const Endpoint& at, std::string_view path, const std::string& body, std::chrono::seconds limit) {
  return exchange(at, "POST", path, &body, limit);
}

Outcome chat(const Settings& settings, const std::vector<Message>& messages) {
  return chat(settings, messages, 0, settings.timeout);
}

Outcome chat(const Settings& settings, const std::vector<Message>& messages, std::uint32_t max_tokens,
             std::chrono::seconds limit) {
  Json request = {{"model", settings.model}, {"messages", Json::array()}, {"temperature", 0.2}, {"stream", false}};
  for (const Message& m : messages) request["messages"].push_back({{"role", m.role}, {"content", m.content}});
  if (max_tokens > 0) request["max_tokens"] = max_tokens;
  Exchange got = post_json(settings, "/v1/chat/completions", request.dump(-1, ' ', false, Json::error_handler_t::replace), limit);
  if (auto* u = std::get_if<Unreachable>(&got)) return *u;
  if (auto* f = std::get_if<Failed>(&got)) return *f;
  const HttpReply& r = std::get<HttpReply>(got);
  if (r.status != 200)
    return Failed{"ai.engine_failed", fill("本机 AI 引擎答复出错（HTTP {}）：{}", r.status, excerpt(r.body))};
  const Json v = Json::parse(r.body, nullptr, false);
  const Json::json_pointer content_at("/choices/0/message/content");
  if (!v.is_object() || !v.contains(content_at) || !v[content_at].is_string())
    return Failed{"ai.engine_failed", fill("本机 AI 引擎的答复里没有回答：{}", excerpt(r.body))};
  Answer a;
  a.content = v[content_at].get<std::string>();
  a.model = v.contains("model") && v["model"].is_string() ? v["model"].get<std::string>() : settings.model;
  const Json::json_pointer tokens_at("/usage/total_tokens");
  if (v.contains(tokens_at) && v[tokens_at].is_number_unsigned()) a.tokens = v[tokens_at].get<std::uint64_t>();
  const Json::json_pointer completion_at("/usage/completion_tokens");
  if (v.contains(completion_at) && v[completion_at].is_number_unsigned())
    a.completion_tokens = v[completion_at].get<std::uint64_t>();
  return a;
}

std::string unfenced(std::string_view content) {
  std::string_view t = tessomar_common::utf8::trim(content);
  if (t.starts_with("```")) {
    const std::size_t eol = t.find('\n');
    t = eol == std::string_view::npos ? std::string_view() : t.substr(eol + 1);
    if (const std::size_t close = t.rfind("```"); close != std::string_view::npos) t = t.substr(0, close);
  }
  return std::string(t);
}

std::optional<std::string> json_object_in(std::string_view content) {
  const std::string t = unfenced(content);
  const std::size_t open = t.find('{');
  const std::size_t close = t.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  std::string object = t.substr(open, close - open + 1);
  if (!Json::accept(object)) return std::nullopt;
  return object;
}

Fetch fetch(const Endpoint& at, std::uint64_t from, std::chrono::seconds idle,
            const std::function<bool(const FetchHead&)>& on_head, const std::function<bool(std::string_view)>& on_bytes) {
  const std::string timeout_text = limit_message(idle);
  Socket sock;
  if (auto refused = connect_to(at, sock, Clock::now() + idle, timeout_text)) {
    return std::visit([](auto&& why) -> Fetch { return why; }, *refused);
  }
  std::string request = fill("GET {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n", at.prefix.empty() ? "/" : at.prefix, at.host);
  if (from > 0) request += fill("Range: bytes={}-\r\n", from);
  request += "\r\n";
  if (auto failed = send_all(sock.fd_, request, Clock::now() + idle, timeout_text)) return *failed;

  std::string raw;
  char buffer[65536];
  std::optional<FetchHead> head;
  std::uint64_t got = 0;
  const auto body_whole = [&] { return head && head->length && got >= *head->length; };
  const auto take = [&](std::string_view bytes) {
    if (head->length) bytes = bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), *head->length - got)));
    got += bytes.size();
    return bytes.empty() || on_bytes(bytes);
  };
  for (;;) {
    if (body_whole()) return *head;
    if (!wait_for(sock.fd_, POLLIN, Clock::now() + idle)) return Failed{"ai.engine_timeout", fill("下载源 {} 秒没有动静，这次没下完。", idle.count())};
    const ssize_t n = ::recv(sock.fd_, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return Failed{"ai.engine_failed", fill("下载中途断开了：{}", std::strerror(errno))};
    }
    if (n == 0) {
      if (!head) return Failed{"ai.engine_failed", "下载源没答完就断开了。"};
      if (head->length && got < *head->length) return Failed{"ai.engine_failed", "下载中途断开了，没收全。"};
      return *head;
    }
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    if (head) {
      if (!take(bytes)) return *head;
      continue;
    }
    raw.append(bytes);
    const std::size_t head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos) {
      if (raw.size() > 65536) return Failed{"ai.engine_failed", "下载源的答复不是 HTTP。"};
      continue;
    }
    const std::optional<Head> h = read_head(std::string_view(raw).substr(0, head_end));
    if (!h) return Failed{"ai.engine_failed", "下载源的答复不是 HTTP。"};
    if (h->chunked) return Failed{"ai.engine_failed", "下载源用分块传输，替身不收这种答复。"};
    head = FetchHead{h->status, h->length, h->range_start};
    if (!on_head(*head)) return *head;
    if (!take(std::string_view(raw).substr(head_end + 4))) return *head;
  }
}

}  // namespace tessomar_standin::engine
