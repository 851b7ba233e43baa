/*
 * Turns a parsed JSON answer into an Answer, checking the page images on disk on the way.
 * read_answer opens the object once through answer_record and takes single fields from that
 * record. Only an unreadable object, a missing page count or a missing image ends it with an
 * error; what it reads after the images falls back to a default or is dropped. Links go through
 * read_link one at a time, and left-out cards get their label from skipped_title.
 */
#include "export/preview_answer.h"

#include <sys/stat.h>

#include <limits>

#include "common/answer_record.h"
#include "common/utf8.h"

namespace exporter::preview {

namespace {

using tessomar_common::Result;
using tessomar_common::strict_json::Record;
using tessomar_common::strict_json::Value;

// Zero and values above 4294967295 count as absent, so the cast at the end cannot truncate.
std::optional<std::uint32_t> dimension(const Record& answer, std::string_view field) {
  const std::optional<std::uint64_t> n = count_if(answer, field);
  if (!n || *n == 0 || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

bool regular_file(const std::filesystem::path& path) {
  struct stat st{};
  // lstat looks at the name itself, so a symbolic link is refused even when it points to an image;
  // a failed call also gives false.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

LinksByPage group_by_page(const std::vector<PageLink>& links) {
  LinksByPage out;
  for (const PageLink& link : links) out[link.page].push_back(link);
  return out;
}

std::optional<PageLink> read_link(const Value& link) {
  Result<Record> read = answer_record(link, "page link", {"url", "page", "x", "y", "w", "h"});
  if (!read) return std::nullopt;
  const std::optional<std::string> url = text_if(*read, "url");
  const std::optional<std::uint64_t> page = count_if(*read, "page");
  const std::optional<double> x = number_if(*read, "x");
  const std::optional<double> y = number_if(*read, "y");
  const std::optional<double> w = number_if(*read, "w");
  const std::optional<double> h = number_if(*read, "h");
  if (!url || url->empty() || !page || *page < 1 || !x || !y || !w || !h) return std::nullopt;
  // Narrowed to float before the range test, so the test sees the values that are stored: a width
  // of 1e-60 is 0 by now and is refused.
  const PageLink out{*url, *page, static_cast<float>(*x), static_cast<float>(*y), static_cast<float>(*w),
                     static_cast<float>(*h)};
  // Phrased as conditions that must hold, so a NaN fails them. With x at 0.7, a width of 0.3005
  // still passes and 0.302 does not.
  const bool inside = out.x >= 0.0f && out.x <= 1.0f && out.y >= 0.0f && out.y <= 1.0f && out.w > 0.0f &&
                      out.h > 0.0f && out.x + out.w <= 1.001f && out.y + out.h <= 1.001f;
  if (!inside) return std::nullopt;
  return out;
}

std::string skipped_title(const Value& element) {
  Result<Record> read = answer_record(element, "unreadable card", {"id", "title", "why"});
  const std::optional<std::string> title = read ? text_if(*read, "title") : std::nullopt;
  if (title) {
    const std::string_view trimmed = tessomar_common::utf8::trim(*title);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  const std::optional<std::string> id = read ? text_if(*read, "id") : std::nullopt;
  std::string tail = "?";
  // The length is tested first because size() - 8 is unsigned: for a 3-byte id it would wrap and
  // substr would throw.
  if (id) tail = id->size() <= 8 ? *id : id->substr(id->size() - 8);
  return "(\u65e0\u6807\u9898\u00b7" + tail + ")";
}

Result<Answer> read_answer(const Value& answer, const std::filesystem::path& folder, Rules rules) {
  Result<Record> read =
      answer_record(answer, "preview answer", {"pages", "words", "unreadable", "links", "page_w", "page_h", "truncated"});
  if (!read) return std::move(read).error();
  const std::optional<std::uint64_t> pages = count_if(*read, "pages");
  if (!pages) return tessomar_common::Error::msg("the preview answer names no page count");
  Answer out;
  for (std::uint64_t n = 1; n <= *pages; ++n) {
    std::filesystem::path page = folder / ("page-" + std::to_string(n) + ".png");
    // Stopping at the first gap also bounds the loop: a count of a billion over three images ends
    // at page 4.
    if (!regular_file(page)) return tessomar_common::Error::msg("page " + std::to_string(n) + " of the preview is no image file");
    out.pages.push_back(std::move(page));
  }
  if (rules == Rules::book) {
    out.words = count_if(*read, "words").value_or(0);
    if (const Value* unreadable = array_if(*read, "unreadable")) {
      for (const Value& element : unreadable->items) {
        Result<Record> item = answer_record(element, "unreadable card", {"id", "title", "why"});
        // An element that cannot be read still gets an entry, titled "(无标题·?)" with an empty
        // reason, whereas a malformed link vanishes.
        out.skipped.emplace_back(skipped_title(element), item ? text_if(*item, "why").value_or("") : std::string());
      }
    }
  }
  if (const Value* links = array_if(*read, "links")) {
    for (const Value& link : links->items) {
      if (std::optional<PageLink> one = read_link(link)) out.links.push_back(std::move(*one));
    }
  }
  const std::optional<std::uint32_t> w = dimension(*read, "page_w");
  const std::optional<std::uint32_t> h = dimension(*read, "page_h");
  if (w && h) out.page_size = std::pair{*w, *h};
  out.truncated = flag_if(*read, "truncated").value_or(rules == Rules::book);
  return out;
}

std::vector<std::string> page_width_args(std::optional<std::uint32_t> width) {
  if (!width) return {};
  return {"--page-width-px", std::to_string(*width)};
}

}  // namespace exporter::preview
