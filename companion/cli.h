#pragma once
// The stand-in companion's command line: global flags, the remaining command words, option values,
// and the way every command fails.
//
// Grammar: `tessomar [--json] [--project <root> | --project=<root>] <group> [<verb>] [flags...]`.
// A value given as a separate argument must not look like an option: `--name --yes` is refused,
// so a title or query from the author can never turn into a flag. Values that may begin with "-"
// go as `--key=value`, after `--`, or on standard input (a lone "-").
//
// Exit codes: 0 done, 1 the command failed, 2 the command line is wrong, 70 the stand-in itself
// could not work (an unreadable test script).

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/i18n/phrase.h"

namespace tessomar_standin {

inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInternal = 70;

// A failure of a command: the error object's dotted `code` and finished `message`, and the exit
// code the process ends with. `text` is the message as a table phrase, sent beside it so the window
// words it in the author's language; none where the message has no table text.
struct Failure {
  std::string code;
  std::string message;
  int exit_code = kExitFailed;
  // Another program's own words behind the failure (a server's answer), kept out of the message
  // and printed as the error's `detail` for the author to open; empty when there are none.
  std::string detail = {};
  std::optional<i18n::Phrase> text = std::nullopt;
};

// A failure worded by the table phrase `text`: its message is the phrase in Chinese, the
// language of the companion's finished messages.
Failure phrased(std::string code, i18n::Phrase text, int exit_code = kExitFailed, std::string detail = {});

// A phrase as the wire carries it: {"key": ..., "args": {...}}, words without a key as a string.
nlohmann::ordered_json phrase_json(const i18n::Phrase& phrase);

// A command line the command cannot take: `usage.bad_arguments`, exit status `kExitUsage`.
Failure usage(std::string message);

struct Call {
  std::vector<std::string> args;  // every argument as received
  bool json = false;
  std::optional<std::string> project;
  std::vector<std::string> words;  // the command group, verb and their flags
  std::optional<std::string> input;  // standard input, when it was read
};

// Reads the global flags; the rest of the arguments become `words`.
std::optional<Failure> parse_globals(Call& call);

// The value of option `name` at `words[i]`: from `name=value` in the same word, or from the next
// word, which must not start with "-" unless it is exactly "-". Advances `i` past what it used.
// Nothing when `words[i]` is not the option; a failure when its value is missing or looks like an
// option.
struct OptionValue {
  std::optional<std::string> value;
  std::optional<Failure> failure;
};
OptionValue take_value(const std::vector<std::string>& words, std::size_t& i, std::string_view name);

// The words of a command after its group and verb, read against the flags the command knows. Before
// a "--", a word that starts with "-" (other than "-" alone) must be one of `switches` or of
// `options` (which take a value, as `--to ID` or `--to=ID`); every other word, and every word after
// the "--", is an operand. So a path or an id from the author never turns into a flag.
struct Words {
  std::set<std::string, std::less<>> switches;
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::string> operands;
  std::optional<Failure> failure;

  bool has(std::string_view name) const { return switches.contains(name); }
  std::optional<std::string> value(std::string_view name) const;
};
Words read_words(const std::vector<std::string>& words, std::size_t from,
                 std::initializer_list<std::string_view> switches, std::initializer_list<std::string_view> options);

// A path operand made absolute (against the working folder) and lexically normal, without a
// trailing "/"; none for an empty operand.
std::optional<std::filesystem::path> operand_path(const std::string& operand);

// Prints one JSON value as one line on standard output.
void print_json(const nlohmann::ordered_json& value);

// Prints the error object `{"error":{"code":…,"message":…}}` as one line on standard output and the
// message on standard error.
void report(const Failure& failure);
// Reports the failure; its exit code.
int fail(const Failure& failure);
// The same with the fields of the object `extra` after the error in its one line (what a failed
// command still has to say, as the bill of what it cost).
int fail(const Failure& failure, const nlohmann::ordered_json& extra);

}  // namespace tessomar_standin
