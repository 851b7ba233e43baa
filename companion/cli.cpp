/*
 * Splits command lines into words, switches and option values, and prints results and failures in
 * one common form. parse_globals takes the leading global options and leaves the rest as the
 * call's words; each command then runs read_words over those with the flags it knows. Both rely on
 * take_value to recognise an option and move the index. Failures travel back as values until
 * fail() prints them and gives the exit code.
 */
#include "companion/cli.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace tessomar_standin {

namespace {

// A lone hyphen is not an option, so it can be an operand or a value.
bool looks_like_option(std::string_view value) { return value.size() > 1 && value.front() == '-'; }

}  // namespace

Failure usage(std::string message) { return Failure{"usage.bad_arguments", std::move(message), kExitUsage}; }

// Three outcomes: a value with `i` moved past it, a failure, or neither, which means that the word
// is not this option and `i` has not moved. `--limit=5` moves by one word and `--limit 5` by two.
OptionValue take_value(const std::vector<std::string>& words, std::size_t& i, std::string_view name) {
  OptionValue out;
  if (i >= words.size()) return out;
  const std::string& word = words[i];
  // The character after the name must be the equals sign, so --limits=5 is not taken for --limit.
  // `--q=` gives an empty value, which still counts as given.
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
  // `--limit --json` is more likely a forgotten value than a value. One that does start with a
  // hyphen has to be joined on, as in `--q=-x`.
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

std::optional<std::string> Words::value(std::string_view name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

Words read_words(const std::vector<std::string>& words, std::size_t from,
                 std::initializer_list<std::string_view> switches, std::initializer_list<std::string_view> options) {
  Words out;
  std::size_t i = from;
  while (i < words.size()) {
    const std::string& word = words[i];
    if (word == "--") {
      // Everything after `--` is an operand, hyphens or not, and the `--` itself is dropped.
      out.operands.insert(out.operands.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      break;
    }
    if (!looks_like_option(word)) {
      out.operands.push_back(word);
      ++i;
      continue;
    }
    // A switch has to match the whole word, so `--all=1` is not the switch --all and ends as an
    // unknown option.
    if (std::find(switches.begin(), switches.end(), word) != switches.end()) {
      out.switches.insert(word);
      ++i;
      continue;
    }
    bool known = false;
    for (std::string_view name : options) {
      OptionValue v = take_value(words, i, name);
      if (v.failure) {
        out.failure = v.failure;
        return out;
      }
      if (v.value) {
        // An option given twice keeps its last value.
        out.values[std::string(name)] = std::move(*v.value);
        known = true;
        break;
      }
    }
    if (known) continue;
    out.failure = Failure{"usage.unknown_option",
                          "不认识的选项：" + word + "。以 - 开头的路径或取值请写在 -- 之后。", kExitUsage};
    return out;
  }
  return out;
}

std::optional<std::filesystem::path> operand_path(const std::string& operand) {
  if (operand.empty()) return std::nullopt;
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(operand, ec);
  if (ec) return std::nullopt;
  // Works on the text alone: from /home/a, the operand ../b/ becomes /home/b, whether or not it
  // exists, and symbolic links are not followed.
  std::string text = path.lexically_normal().native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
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
    // The first word that is not a global option ends the scan, so a --json after the command name
    // is left for the command to judge.
    break;
  }
  call.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return std::nullopt;
}

void print_json(const nlohmann::ordered_json& value) {
  // Without the replace handler, dump() throws on invalid UTF-8; with it, bad bytes become
  // replacement characters. The flush lets a reader see the line while the command is still
  // running.
  std::cout << value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n' << std::flush;
}

Failure phrased(std::string code, i18n::Phrase text, int exit_code, std::string detail) {
  // The message is taken before `text` is moved into the result on the next line.
  std::string message = text.text();
  return Failure{std::move(code), std::move(message), exit_code, std::move(detail), std::move(text)};
}

nlohmann::ordered_json phrase_json(const i18n::Phrase& phrase) {
  // A phrase without a key is fixed wording and becomes a plain string. Others become an object
  // whose arguments are phrases too, so this calls itself for each of them.
  if (phrase.key.empty()) return phrase.words;
  nlohmann::ordered_json out = {{"key", phrase.key}};
  if (!phrase.args.empty()) {
    nlohmann::ordered_json args = nlohmann::ordered_json::object();
    for (const i18n::Phrase& a : phrase.args) args[a.name] = phrase_json(a);
    out["args"] = std::move(args);
  }
  return out;
}

// The empty second argument picks the overload that prints. Without it, this function and the
// one-argument fail() would call each other without end.
void report(const Failure& failure) { fail(failure, nlohmann::ordered_json::object()); }

int fail(const Failure& failure) {
  report(failure);
  return failure.exit_code;
}

int fail(const Failure& failure, const nlohmann::ordered_json& extra) {
  nlohmann::ordered_json out = {{"error", {{"code", failure.code}, {"message", failure.message}}}};
  if (!failure.detail.empty()) out["error"]["detail"] = failure.detail;
  if (failure.text) out["error"]["text"] = phrase_json(*failure.text);
  // Extra keys sit beside "error" at the top level, so one named "error" would replace it.
  for (const auto& [key, value] : extra.items()) out[key] = value;
  print_json(out);
  std::cerr << failure.message << '\n' << std::flush;
  return failure.exit_code;
}

}  // namespace tessomar_standin
