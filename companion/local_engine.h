#pragma once
// The local AI engine: an OpenAI-compatible chat server on this machine (llama.cpp's or Ollama's
// server, for example), at the address of the stand-in's engine settings.
//
// The settings are the file `engine.json` in the data root:
//   {"address": "http://127.0.0.1:8080", "model": "qwen2.5", "timeout_seconds": 120}
// `address` is required (a loopback address only: 127.0.0.1, localhost or [::1], plain http, an
// optional port and path prefix); `model` (default "local") and `timeout_seconds` (1 to 1000,
// default 300) are optional. No file means no engine; a file that cannot be used is an error, so
// card text never goes anywhere the author did not name.
//
// A call sends one chat request and waits for the whole answer; it ends by the time limit whatever
// the server does (connects and never answers, trickles bytes, sends an endless body).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/result.h"

namespace tessomar_standin::engine {

struct Settings {
  std::string host;    // as written in the address, for the Host header
  std::string ip;      // the loopback address connected to
  std::uint16_t port = 80;
  std::string prefix;  // path before /v1/..., without a trailing "/"
  std::string model = "local";
  std::chrono::seconds timeout{300};
};

// The settings of the data root: none without the file; an error naming what is wrong.
tessomar_common::Result<std::optional<Settings>> read_settings();
// The settings written in `json`.
tessomar_common::Result<Settings> parse_settings(std::string_view json);

struct Message {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
};

struct Answer {
  std::string content;
  std::string model;                   // the model the server says answered
  std::optional<std::uint64_t> tokens;  // usage.total_tokens
};

// Why a call brought no answer: nothing listens at the address (the engine is not running), or it
// answered badly or too late, with the message for the author.
struct Unreachable {
  std::string message;
};
struct Failed {
  std::string code;  // "ai.engine_timeout" or "ai.engine_failed"
  std::string message;
};
using Outcome = std::variant<Answer, Unreachable, Failed>;

// One chat completion.
Outcome chat(const Settings& settings, const std::vector<Message>& messages);

// The content's JSON object: the text itself, or the object inside a ``` fence or between its
// first "{" and last "}" (models like to wrap their JSON); none when there is no such object.
std::optional<std::string> json_object_in(std::string_view content);
// The content without a ``` fence around it.
std::string unfenced(std::string_view content);

}  // namespace tessomar_standin::engine
