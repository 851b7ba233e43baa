#pragma once
// The interface language and the lookup of interface texts.
//
// Every visible text is named by a fixed dotted key ("toast.saved", "cmdk.cmd_split") and turned
// into Chinese or English at the moment it is shown. The texts are constant data compiled into the
// program: the built-in tables here, and the window's own tables, kept in their features' folders
// and handed over once at start-up (use_window_tables in table.h). Looking one up takes no lock and
// never allocates, so any thread may call these functions (the companion runner makes its failure
// texts off the UI thread).

#include <atomic>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace i18n {

// The interface language: false is Chinese (the start-up value), true is English. Written only on
// the UI thread (at start-up from the `lang` preference, and by the language switch); read by every
// lookup on any thread. A text made during a switch is in one language or the other, never mixed.
inline std::atomic<bool> EN{false};

// The text of `key` in the current language. The answer is constant program data, except for a key
// no table has: the answer is then `key` itself, unchanged, and lives only as long as the caller's
// key. Pass keys of static lifetime (string literals) and this never dangles.
std::string_view tr(std::string_view key) noexcept;

// One placeholder value for `trf`: `{name}` in the text is replaced by `value`.
struct Fill {
  std::string_view name;
  std::string_view value;
};

// The text of `key` with its placeholders filled: each `{name}` takes the value of the first fill
// with that name; a placeholder no fill names stays as written. Values are inserted as they are and
// never searched for placeholders themselves. There is no escape for a literal brace.
//   trf("toast.lang_set", {{"k", "English"}})
// A text that counts chooses its words by the count: `{name:one|other}` becomes `one` when the fill
// of `name` is "1" and `other` for any other value ("{n} {n:card|cards}"). English texts use it;
// Chinese has no plural.
std::string trf(std::string_view key, std::initializer_list<Fill> fills = {});
// The same with fills only known when the program runs.
std::string trf_with(std::string_view key, std::span<const Fill> fills);

// The display text of a card status word (待写, 修改中, 草稿, 定稿, 归档) in the current language;
// any other word, the empty one included, comes back unchanged.
std::string status_label(std::string_view word);

// The label of an AI service a run's text was sent to: nothing for an empty or wholly invisible
// name, the cloud service's own text for "tessomar-cloud", otherwise the name made displayable
// (invisible characters shown as "·"), cut to 48 characters and trimmed; nothing if that leaves it
// empty.
std::optional<std::string> ai_service_label(std::string_view name);

}  // namespace i18n
