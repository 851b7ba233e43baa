/*
 * Builds the argument lists for saving, deleting and listing typesetting requests, makes the slug
 * and short name of a new one, and picks the typesetting rows out of a listing's answer. A save
 * takes its slug from the clock and its name from the request's text, then both go into the
 * arguments. The target word written by a save is the word the reading of a listing filters on, so
 * the two have to change together. Nothing here keeps state between calls.
 */
#include "desktop/ai/typeset_prompts.h"

#include <algorithm>

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::ai {

namespace utf8 = tessomar_common::utf8;
namespace strict_json = tessomar_common::strict_json;

namespace {

// A name keeps at most this many characters of its request.
constexpr std::size_t kNameChars = 14;
// A mark among the kept characters cuts off what comes before it only up to this position.
constexpr std::size_t kLastCutAt = 7;

// The hyphen, the en dash and the em dash.
bool is_dash(char32_t c) { return c == U'-' || c == U'\u2013' || c == U'\u2014'; }

// Commas, full stops, semicolons and colons in their Chinese and ASCII forms, and the Chinese
// enumeration comma. Question and exclamation marks do not cut a name.
bool is_mark(char32_t c) {
  return c == U'\uff0c' || c == U'\u3002' || c == U'\uff1b' || c == U'\uff1a' || c == U'\u3001' || c == U',' ||
         c == U'.' || c == U';' || c == U':';
}

// Text that is all white space comes back empty, as the two ends meet.
std::u32string trimmed(std::u32string_view text) {
  std::size_t from = 0;
  std::size_t to = text.size();
  while (from < to && utf8::is_white_space(text[from])) ++from;
  while (to > from && utf8::is_white_space(text[to - 1])) --to;
  return std::u32string(text.substr(from, to - from));
}

}  // namespace

std::string prompt_slug(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  long long seconds = 0;
  long long millis = 0;
  // At or before the epoch both numbers stay 0, which also keeps a negative remainder out of the
  // padding below.
  if (since.count() > 0) {
    seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
  }
  std::string three = std::to_string(millis);
  // `millis` lies between 0 and 999, so the text has one to three digits and the subtraction
  // cannot wrap: 7 becomes "007".
  three.insert(0, 3 - three.size(), '0');
  return "ts-" + std::to_string(seconds) + "-" + three;
}

// Works on code points rather than bytes, so the limit counts Chinese and Latin characters alike
// and a cut cannot split a UTF-8 sequence.
std::string prompt_name(std::string_view request) {
  std::u32string joined;
  bool gap = false;
  for (char32_t c : utf8::to_u32(request)) {
    if (utf8::is_control(c) || utf8::is_white_space(c)) {
      gap = true;
      continue;
    }
    // The space is added when the next visible character arrives, so gaps at the start or the end
    // leave none.
    if (gap && !joined.empty()) joined.push_back(U' ');
    gap = false;
    joined.push_back(c);
  }
  std::size_t dashes = 0;
  while (dashes < joined.size() && is_dash(joined[dashes])) ++dashes;
  // Trimmed again for the space that followed a dash: "- wide margins" gives "wide margins".
  std::u32string name = trimmed(std::u32string_view(joined).substr(dashes));
  if (name.empty()) return std::string(i18n::tr("ai.typeset_default_name"));
  if (name.size() <= kNameChars) return utf8::from_u32(name);
  // For "Make headings blue, text serif" the last 14 characters are "ue, text serif". The comma is
  // at position 2, so the name becomes "…text serif".
  std::u32string_view last = std::u32string_view(name).substr(name.size() - kNameChars);
  for (std::size_t i = 0; i < last.size(); ++i) {
    if (!is_mark(last[i])) continue;
    // Just the first mark counts. One at position 8 or later would leave too little of the name,
    // so nothing is cut.
    if (i <= kLastCutAt) last = last.substr(i + 1);
    break;
  }
  return "\u2026" + utf8::from_u32(trimmed(last));
}

std::optional<std::vector<PromptRow>> pick_typeset_prompts(const strict_json::Value& answer) {
  if (answer.kind != strict_json::Kind::object) return std::nullopt;
  const strict_json::Value* kinds = answer.find("kinds");
  if (kinds == nullptr || kinds->kind != strict_json::Kind::array) return std::nullopt;
  const strict_json::Value* prompts = nullptr;
  for (const strict_json::Value& k : kinds->items) {
    const strict_json::Value* word = k.kind == strict_json::Kind::object ? k.find("kind") : nullptr;
    if (word != nullptr && word->kind == strict_json::Kind::string && word->text == "prompt") {
      prompts = &k;
      // The first section of this kind is used; a later one is not looked at.
      break;
    }
  }
  if (prompts == nullptr) return std::nullopt;
  const strict_json::Value* items = prompts->find("items");
  if (items == nullptr) return std::nullopt;
  std::optional<std::vector<PromptRow>> rows = tessomar_workspace::preference_list::read_prompt_rows(*items);
  if (!rows) return std::nullopt;
  // A row without targets is meant for every run kind and stays. If no row stays, the result is an
  // empty list, which callers can tell from an unreadable answer.
  std::erase_if(*rows, [](const PromptRow& row) {
    return !row.targets.empty() && std::find(row.targets.begin(), row.targets.end(), "typeset") == row.targets.end();
  });
  return rows;
}

std::vector<std::string> save_prompt_args(const std::string& slug, const std::string& name) {
  return {"--json", "prefs", "add", "prompt", slug, "--name=" + name, "--for=typeset"};
}

std::vector<std::string> remove_prompt_args(const std::string& slug) {
  return {"--json", "prefs", "remove", "prompt", "--", slug};
}

std::vector<std::string> list_prompt_args() { return {"--json", "prefs", "list", "prompt"}; }

}  // namespace tessomar_desktop::ai
