/*
 * Links a search hit to its card's full text without any widget. show_card_args builds the
 * companion call, show_answer_text takes the text out of the answer, and hit_anchor then finds the
 * match in that text. Each returns none when it cannot give a result, which leaves the message to
 * the caller.
 */
#include "desktop/studio/hit_copy.h"

#include "common/answer_record.h"
#include "common/strict_json.h"
#include "common/utf8.h"

namespace tessomar_desktop::studio {

namespace {

namespace utf8 = tessomar_common::utf8;
constexpr std::string_view kEllipsis = "…";

// Returns a view into the same buffer, which hit_anchor relies on when it subtracts the data
// pointers.
std::string_view strip_ellipses(std::string_view text) {
  while (text.starts_with(kEllipsis)) text.remove_prefix(kEllipsis.size());
  while (text.ends_with(kEllipsis)) text.remove_suffix(kEllipsis.size());
  return text;
}

}  // namespace

std::optional<std::size_t> hit_anchor(std::string_view body, std::string_view snippet,
                                      std::optional<std::size_t> match_start, std::string_view matched) {
  const std::string_view stripped = utf8::trim(strip_ellipses(snippet));
  // An empty needle would be found at index 0 of any body and give a false anchor.
  if (!stripped.empty()) {
    if (const std::size_t at = body.find(stripped); at != std::string_view::npos) {
      const std::size_t g = utf8::byte_to_char(body, at);
      if (!match_start) return g;
      // Everything taken off the front, the ellipses and the white space after them, moves the
      // match that much nearer the snippet's start.
      const std::size_t front = utf8::count_chars(snippet.substr(0, static_cast<std::size_t>(stripped.data() - snippet.data())));
      // For the snippet "… old mill" with match_start 6, front is 2; "old mill" found at character
      // 10 gives 10 + 6 - 2 = 14. A match inside the removed front gives the start of the found
      // text.
      return g + (*match_start > front ? *match_start - front : 0);
    }
  }
  if (!matched.empty()) {
    const std::size_t at = body.find(matched);
    // A second occurrence, even an overlapping one, gives no anchor, as nothing tells which one
    // was hit.
    if (at != std::string_view::npos && body.find(matched, at + 1) == std::string_view::npos) {
      return utf8::byte_to_char(body, at);
    }
  }
  return std::nullopt;
}

std::optional<jobs::Args> show_card_args(const std::string& root, const std::string& card_id) {
  if (root.empty() || card_id.empty()) return std::nullopt;
  // The id comes from a search answer: after the end of options it can never read as one.
  return jobs::Args{"--json", "--project", root, "show", "--", card_id};
}

std::optional<std::string> show_answer_text(std::string_view answer) {
  namespace strict_json = tessomar_common::strict_json;
  tessomar_common::Result<strict_json::Value> value = strict_json::parse(answer);
  if (!value) return std::nullopt;
  tessomar_common::Result<strict_json::Record> card = strict_json::answer_record(*value, "card", {"body", "content"});
  if (!card) return std::nullopt;
  const strict_json::Value* field = card->get("body");
  // Only a missing "body" falls back to "content"; a "body" that is not a string gives none.
  if (field == nullptr) field = card->get("content");
  if (field == nullptr || !field->is_string()) return std::nullopt;
  return field->text;
}

}  // namespace tessomar_desktop::studio
