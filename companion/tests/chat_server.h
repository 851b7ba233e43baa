#pragma once
// A scripted chat server of the OpenAI form on the loopback address, playing the local AI engine
// for the stand-in's tests.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tsm_test {

using nlohmann::json;

struct Reply {
  // held: sends `body` as the whole response so far and keeps the connection open without a word
  // more, as a download source that stalls halfway.
  enum class Kind { answer, silent, raw, held } kind = Kind::answer;
  int status = 200;
  std::string body;  // for raw and held: the whole response
};

// A chat answer of the OpenAI form with `content`, the model "m1" and `tokens`.
inline Reply chat_reply(const std::string& content, std::uint64_t tokens = 7) {
  return Reply{Reply::Kind::answer, 200,
               json{{"model", "m1"},
                    {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}},
                    {"usage", {{"total_tokens", tokens}}}}
                   .dump()};
}

// The embedding model's file as the tests' source serves it: bytes that are not a text, so nothing
// can hide a short read.
inline std::string model_file() {
  std::string out;
  for (int i = 0; i < 200000; ++i) out.push_back(static_cast<char>((i * 7919) % 251));
  return out;
}

// A download source's whole answer: `bytes` with their length, and any `extra` header lines.
inline Reply file_reply(std::string_view bytes, int status = 200, const std::string& extra = "") {
  return Reply{Reply::Kind::raw, status,
               "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n" +
                   extra + "Connection: close\r\n\r\n" + std::string(bytes)};
}

// The first half of `file` as the start of a whole answer, then silence: a source that stalls.
inline Reply stalled_half(const std::string& file) {
  return Reply{Reply::Kind::held, 200,
               "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size()) + "\r\n\r\n" +
                   file.substr(0, file.size() / 2)};
}

// The rest of `file` after its first half, as a range answer.
inline Reply second_half(const std::string& file) {
  const std::size_t half = file.size() / 2;
  return file_reply(std::string_view(file).substr(half), 206,
                    "Content-Range: bytes " + std::to_string(half) + "-" + std::to_string(file.size() - 1) + "/" +
                        std::to_string(file.size()) + "\r\n");
}

// Binds `fd` to a free loopback port and gives that port.
inline std::uint16_t bind_loopback(int fd) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A loopback port bound but not listening: an engine that is not running, whose port nothing
// else can take meanwhile.
struct StoppedPort {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = bind_loopback(fd);
  StoppedPort() = default;
  ~StoppedPort() { ::close(fd); }
  StoppedPort(const StoppedPort&) = delete;
  StoppedPort& operator=(const StoppedPort&) = delete;
};

// Answers each request with the next reply of its script (the last one again once the script is
// used up) and keeps the requests' bodies.
class ChatServer {
 public:
  explicit ChatServer(std::vector<Reply> script) : script_(script.begin(), script.end()) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port_ = bind_loopback(listen_);
    EXPECT_EQ(::listen(listen_, 8), 0);
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~ChatServer() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listen_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  std::uint16_t port() const { return port_; }
  std::vector<json> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    for (;;) {
      pollfd p[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string raw = read_request(fd);
      Reply reply;
      {
        std::lock_guard lock(mutex_);
        const std::size_t head = raw.find("\r\n\r\n");
        json request = json::parse(head == std::string::npos ? "" : raw.substr(head + 4), nullptr, false);
        if (request.is_discarded()) request = json::object();  // a GET, or a body that is not JSON
        request["_line"] = raw.substr(0, raw.find("\r\n"));
        requests_.push_back(std::move(request));
        reply = script_.front();
        if (script_.size() > 1) script_.pop_front();
      }
      if (reply.kind == Reply::Kind::silent) {
        held_.push_back(fd);
        continue;
      }
      if (reply.kind == Reply::Kind::held) {
        (void)!::send(fd, reply.body.data(), reply.body.size(), MSG_NOSIGNAL);
        held_.push_back(fd);
        continue;
      }
      const std::string out =
          reply.kind == Reply::Kind::raw
              ? reply.body
              : "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
      (void)!::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  static std::string read_request(int fd) {
    std::string raw;
    char buf[4096];
    for (;;) {
      const std::size_t head = raw.find("\r\n\r\n");
      if (head != std::string::npos) {
        const std::size_t at = raw.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(raw.substr(at + 16));
        if (raw.size() >= head + 4 + length) return raw;
      }
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return raw;
      raw.append(buf, static_cast<std::size_t>(n));
    }
  }

  int listen_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<Reply> script_;
  std::vector<json> requests_;
  std::vector<int> held_;
};

}  // namespace tsm_test
