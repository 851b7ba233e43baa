#pragma once
// The local AI engine: an OpenAI-compatible chat server on this machine (llama.cpp's or Ollama's
// server, for example), at the address of the stand-in's engine settings.
//
// The settings are the file `engine.json` in the data root:
//   {"address": "http://127.0.0.1:8080", "model": "qwen2.5", "timeout_seconds": 120,
//    "embedding": {"source": "http://127.0.0.1:8000/embed.bin", "sha256": "<64 hex digits>",
//                  "bytes": 333000000, "model": "nomic-embed-text"}}
// `address` is required (a loopback address only: 127.0.0.1, localhost or [::1], plain http, an
// optional port and path prefix); `model` (default "local") and `timeout_seconds` (1 to 1000,
// default 300) are optional. `embedding` is optional: where the embedding model's file is
// downloaded from (a loopback address too), its SHA-256, its size in bytes and the model name the
// embeddings endpoint is asked for (default: `model`). No file means no engine; a file that cannot
// be used is an error, so card text never goes anywhere the author did not name.
//
// A call sends one request and waits for the whole answer; it ends by the time limit whatever
// the server does (connects and never answers, trickles bytes, sends an endless body). A download
// ends when the server stays silent for the time limit.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/result.h"
#include "desktop/i18n/phrase.h"

namespace tessomar_standin::engine {

// Where a server on this machine is reached.
struct Endpoint {
  std::string host;    // as written in the address, for the Host header
  std::string ip;      // the loopback address connected to
  std::uint16_t port = 80;
  std::string prefix;  // the path, without a trailing "/": before /v1/... for an engine
};

// The embedding model's file and the name the embeddings endpoint knows it by.
struct EmbeddingSource {
  std::string url;  // as written
  Endpoint at;      // its path is the file's
  std::string sha256;
  std::uint64_t bytes = 0;
  std::string model;
};

struct Settings : Endpoint {
  std::string address;  // as written
  std::string model = "local";
  std::chrono::seconds timeout{300};
  std::optional<EmbeddingSource> embedding;
};

// The data root's settings file.
std::filesystem::path settings_file();
// The settings of the data root: none without the file; an error naming what is wrong.
tessomar_common::Result<std::optional<Settings>> read_settings();
// The same with what is wrong as a phrase, for the window to word in the author's language.
std::variant<std::optional<Settings>, i18n::Phrase> read_settings_worded();
// The settings written in `json`.
tessomar_common::Result<Settings> parse_settings(std::string_view json);
// "http://<loopback>[:port][/path]"; an error naming what is wrong.
tessomar_common::Result<Endpoint> parse_endpoint(std::string_view address);

struct Message {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
};

struct Answer {
  std::string content;
  std::string model;                   // the model the server says answered
  std::optional<std::uint64_t> tokens;  // usage.total_tokens
  std::optional<std::uint64_t> completion_tokens;  // usage.completion_tokens
};

// Why a call brought no answer: nothing listens at the address (the engine is not running), or it
// answered badly or too late, with the message for the author.
struct Unreachable {
  i18n::Phrase message;
};
struct Failed {
  std::string code;  // "ai.engine_timeout" or "ai.engine_failed"
  i18n::Phrase message;
  // What the server itself said, kept out of the message; empty when it said nothing usable.
  std::string detail = {};
};
using Outcome = std::variant<Answer, Unreachable, Failed>;

// One chat completion.
Outcome chat(const Settings& settings, const std::vector<Message>& messages);
// The same with at most `max_tokens` tokens of answer and the time limit `limit`.
Outcome chat(const Settings& settings, const std::vector<Message>& messages, std::uint32_t max_tokens,
             std::chrono::seconds limit);

// One whole HTTP exchange with a server on this machine, any status.
struct HttpReply {
  int status = 0;
  std::string body;
};
using Exchange = std::variant<HttpReply, Unreachable, Failed>;
// GET `path` below the endpoint's prefix.
Exchange get(const Endpoint& at, std::string_view path, std::chrono::seconds limit);
// POST of a JSON `body` to `path` below the endpoint's prefix.
Exchange post_json(const Endpoint& at, std::string_view path, const std::string& body, std::chrono::seconds limit);

// A download of the file at the endpoint's path, from byte `from` on (a range request when above
// 0). `on_head` sees the status and lengths before any byte of the body and stops the download by
// returning false; `on_bytes` gets the body as it comes and stops it the same way. Ends when the
// body is whole, when a callback stops it, or with why it failed (a body cut short included); the
// server may stay silent for `idle` at most.
struct FetchHead {
  int status = 0;
  std::optional<std::uint64_t> length;       // of this body
  std::optional<std::uint64_t> range_start;  // where a 206 body starts
};
using Fetch = std::variant<FetchHead, Unreachable, Failed>;
Fetch fetch(const Endpoint& at, std::uint64_t from, std::chrono::seconds idle,
            const std::function<bool(const FetchHead&)>& on_head, const std::function<bool(std::string_view)>& on_bytes);

// The content's JSON object: the text itself, or the object inside a ``` fence or between its
// first "{" and last "}" (models like to wrap their JSON); none when there is no such object.
std::optional<std::string> json_object_in(std::string_view content);
// The content without a ``` fence around it.
std::string unfenced(std::string_view content);

}  // namespace tessomar_standin::engine
