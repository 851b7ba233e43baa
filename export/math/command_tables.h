#pragma once
// The fixed vocabulary of the LaTeX-to-Typst math conversion: the symbol table (LaTeX symbol,
// operator and function commands with their Typst text), the commands that take one braced
// argument with the Typst function replacing each, and the words the conversion's last step keeps
// whole. Built once per process on first use (any thread; the others wait) and only read after.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace exporter::math {

struct SymbolEntry {
  std::string command;      // begins with a backslash
  std::string_view typst;   // used exactly as it stands, spaces included
};

// 676 entries, all keys distinct, sorted stably by command length, longest first. A command is
// taken as a whole word: a backslash and the whole run of letters after it.
std::vector<SymbolEntry> build_command_table();
// The shared table, built on first use.
const std::vector<SymbolEntry>& command_table();

struct OneArgCommand {
  std::string_view command;
  std::string_view name;
  bool upright = false;   // the letters stay upright, as LaTeX sets them (\mathbf, \mathsf)
};
// In the order they are applied (longest command first), \mathbf last.
std::span<const OneArgCommand> one_arg_commands();

// The 120 words of the fixed word list, in their order.
std::span<const std::string_view> fixed_words();

// The negated form of a relation written after \not ("=", "\in", "\subseteq"); none for a
// relation that Typst has no negated symbol for.
std::optional<std::string_view> negated(std::string_view relation);

// Whether `word` is the name of a Typst function the conversion calls and that stays whole only
// where it is called ("norm(" is the norm; the letters n, o, r, m elsewhere are the author's).
bool is_call_name(std::string_view word);

// Whether a run of ASCII letters stays whole in the result: only names that Typst's math mode
// defines on their own and that the conversion writes whole. Modifier words ("rev", "wave", "eq")
// are not among them: standing alone they are the author's letters.
bool is_known_word(std::string_view word);
// The length of the longest word `is_known_word` keeps whole.
std::size_t longest_known_word();
// The length of the dotted symbol name of the tables ("arrow.l.r.wave", "phi.alt") that starts at
// `text` and is not followed by a further ASCII letter, the longest one; 0 when none does.
std::size_t symbol_path_length(std::string_view text);
// Every word kept whole, sorted (for tests that check Typst knows each).
std::vector<std::string> known_words();

}  // namespace exporter::math
