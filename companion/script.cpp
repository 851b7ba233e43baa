#include "companion/script.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/fd.h"

namespace tessomar_standin {

using nlohmann::json;

namespace {

void sleep_ms(const json& entry, const char* key) {
  auto it = entry.find(key);
  if (it != entry.end() && it->is_number_integer()) std::this_thread::sleep_for(std::chrono::milliseconds(it->get<long>()));
}

void wait_for_file(const std::string& path) {
  while (::access(path.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void write_repeat(int fd, const json& repeat) {
  if (!repeat.is_object()) return;
  std::string text = repeat.value("text", std::string("x"));
  auto bytes = repeat.value("bytes", std::size_t{0});
  if (text.empty()) return;
  std::string block;
  while (block.size() < 65536) block += text;
  while (bytes > 0) {
    std::size_t n = std::min(bytes, block.size());
    if (!tessomar_common::write_all(fd, std::string_view(block).substr(0, n))) return;
    bytes -= n;
  }
}

bool matches(const json& entry, const std::vector<std::string>& args) {
  auto it = entry.find("match");
  if (it == entry.end()) return true;
  if (!it->is_array() || it->size() > args.size()) return false;
  for (std::size_t i = 0; i < it->size(); ++i) {
    if (!(*it)[i].is_string() || (*it)[i].get<std::string>() != args[i]) return false;
  }
  return true;
}

}  // namespace

ScriptLookup find_script_entry(const std::vector<std::string>& args) {
  ScriptLookup out;
  const char* path = std::getenv("TESSOMAR_STANDIN_SCRIPT");
  if (!path || !*path) return out;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  json script = json::parse(text.str(), nullptr, false);
  if (!in || script.is_discarded() || !script.is_array()) {
    out.failure = Failure{"standin.bad_script", std::string("替身脚本读不懂：") + path, kExitInternal};
    return out;
  }
  for (const auto& entry : script) {
    if (entry.is_object() && matches(entry, args)) {
      out.entry = entry;
      break;
    }
  }
  return out;
}

bool entry_reads_stdin(const std::optional<json>& entry) {
  if (!entry) return true;
  auto it = entry->find("read_stdin");
  return it == entry->end() || !it->is_boolean() || it->get<bool>();
}

void log_call(const std::vector<std::string>& args, const std::optional<std::string>& input) {
  const char* path = std::getenv("TESSOMAR_STANDIN_LOG");
  if (!path || !*path) return;
  json line = {{"args", args}, {"stdin", input ? json(*input) : json(nullptr)}};
  std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  tessomar_common::Fd fd(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (fd.valid()) (void)tessomar_common::write_all(fd.get(), text);
}

int play(const json& entry, const std::optional<std::string>& input) {
  sleep_ms(entry, "delay_ms");
  if (auto it = entry.find("delay_until"); it != entry.end() && it->is_string()) wait_for_file(it->get<std::string>());
  if (auto it = entry.find("hold_stdout_until"); it != entry.end() && it->is_string()) {
    if (::fork() == 0) {
      wait_for_file(it->get<std::string>());
      ::_exit(0);
    }
  }
  if (auto it = entry.find("stdout"); it != entry.end() && it->is_array()) {
    for (const auto& line : *it) {
      if (line.is_string()) (void)tessomar_common::write_all(1, line.get<std::string>() + "\n");
      sleep_ms(entry, "line_delay_ms");
    }
  }
  if (auto it = entry.find("stdout_raw"); it != entry.end() && it->is_string()) {
    (void)tessomar_common::write_all(1, it->get<std::string>());
  }
  if (auto it = entry.find("stdout_repeat"); it != entry.end()) write_repeat(1, *it);
  if (entry.value("echo_stdin", false) && input) (void)tessomar_common::write_all(1, *input);
  if (auto it = entry.find("stderr"); it != entry.end() && it->is_string()) {
    (void)tessomar_common::write_all(2, it->get<std::string>());
  }
  if (auto it = entry.find("stderr_repeat"); it != entry.end()) write_repeat(2, *it);
  if (entry.value("close_output", false)) {
    ::close(1);
    ::close(2);
  }
  if (auto it = entry.find("then_touch"); it != entry.end() && it->is_string()) {
    const tessomar_common::Fd touched(::open(it->get<std::string>().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
  if (entry.value("hang", false)) {
    for (;;) ::pause();
  }
  if (auto it = entry.find("signal"); it != entry.end() && it->is_number_integer()) {
    int sig = it->get<int>();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  return entry.value("exit", 0);
}

}  // namespace tessomar_standin
