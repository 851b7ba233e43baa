#include "companion/cli.h"

#include <cstdio>
#include <iostream>

namespace tessomar_standin {

namespace {

Failure usage(std::string message) { return Failure{"usage.bad_arguments", std::move(message), kExitUsage}; }

bool looks_like_option(std::string_view value) { return value.size() > 1 && value.front() == '-'; }

}  // namespace

OptionValue take_value(const std::vector<std::string>& words, std::size_t& i, std::string_view name) {
  OptionValue out;
  if (i >= words.size()) return out;
  const std::string& word = words[i];
  if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 && word[name.size()] == '=') {
    out.value = word.substr(name.size() + 1);
    ++i;
    return out;
  }
  if (word != name) return out;
  if (i + 1 >= words.size()) {
    out.failure = usage("选项 " + std::string(name) + " 缺少取值。");
    return out;
  }
  if (looks_like_option(words[i + 1])) {
    out.failure = Failure{"usage.missing_value",
                          "选项 " + std::string(name) + " 后面应是取值，却是另一个选项；以 - 开头的取值请写成 " +
                              std::string(name) + "=取值。",
                          kExitUsage};
    return out;
  }
  out.value = words[i + 1];
  i += 2;
  return out;
}

std::optional<Failure> parse_globals(Call& call) {
  std::size_t i = 0;
  const auto& args = call.args;
  while (i < args.size()) {
    if (args[i] == "--json") {
      call.json = true;
      ++i;
      continue;
    }
    auto project = take_value(args, i, "--project");
    if (project.failure) return project.failure;
    if (project.value) {
      call.project = project.value;
      continue;
    }
    break;
  }
  call.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return std::nullopt;
}

void print_json(const nlohmann::ordered_json& value) {
  std::cout << value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n' << std::flush;
}

void report(const Failure& failure) {
  print_json({{"error", {{"code", failure.code}, {"message", failure.message}}}});
  std::cerr << failure.message << '\n' << std::flush;
}

int fail(const Failure& failure) {
  report(failure);
  return failure.exit_code;
}

}  // namespace tessomar_standin
