#include "export/preview_answer.h"

#include <sys/stat.h>

#include <limits>

#include "common/utf8.h"

namespace exporter::preview {

namespace {

using tessomar_common::strict_json::Kind;
using tessomar_common::strict_json::Value;

std::optional<std::uint64_t> non_negative(const Value* v) {
  if (v == nullptr || v->kind != Kind::unsigned_integer) return std::nullopt;
  return v->unsigned_integer;
}

std::optional<float> number(const Value* v) {
  if (v == nullptr) return std::nullopt;
  switch (v->kind) {
    case Kind::unsigned_integer: return static_cast<float>(v->unsigned_integer);
    case Kind::integer: return static_cast<float>(v->integer);
    case Kind::floating: return static_cast<float>(v->floating);
    default: return std::nullopt;
  }
}

std::optional<std::uint32_t> dimension(const Value* v) {
  std::optional<std::uint64_t> n = non_negative(v);
  if (!n || *n == 0 || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

bool regular_file(const std::filesystem::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

LinksByPage group_by_page(const std::vector<PageLink>& links) {
  LinksByPage out;
  for (const PageLink& link : links) out[link.page].push_back(link);
  return out;
}

std::optional<PageLink> read_link(const Value& link) {
  if (link.kind != Kind::object) return std::nullopt;
  const Value* url = link.find("url");
  const std::optional<std::uint64_t> page = non_negative(link.find("page"));
  const std::optional<float> x = number(link.find("x"));
  const std::optional<float> y = number(link.find("y"));
  const std::optional<float> w = number(link.find("w"));
  const std::optional<float> h = number(link.find("h"));
  if (url == nullptr || !url->is_string() || url->text.empty() || !page || *page < 1 || !x || !y || !w || !h) return std::nullopt;
  const bool inside = *x >= 0.0f && *x <= 1.0f && *y >= 0.0f && *y <= 1.0f && *w > 0.0f && *h > 0.0f &&
                      *x + *w <= 1.001f && *y + *h <= 1.001f;
  if (!inside) return std::nullopt;
  return PageLink{url->text, *page, *x, *y, *w, *h};
}

std::string skipped_title(const Value& element) {
  const Value* title = element.kind == Kind::object ? element.find("title") : nullptr;
  if (title != nullptr && title->is_string()) {
    const std::string_view trimmed = tessomar_common::utf8::trim(title->text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  const Value* id = element.kind == Kind::object ? element.find("id") : nullptr;
  std::string tail = "?";
  if (id != nullptr && id->is_string()) tail = id->text.size() <= 8 ? id->text : id->text.substr(id->text.size() - 8);
  return "(\u65e0\u6807\u9898\u00b7" + tail + ")";
}

std::optional<Answer> read_answer(const Value& answer, const std::filesystem::path& folder, Rules rules) {
  if (answer.kind != Kind::object) return std::nullopt;
  const std::optional<std::uint64_t> pages = non_negative(answer.find("pages"));
  if (!pages) return std::nullopt;
  Answer out;
  for (std::uint64_t n = 1; n <= *pages; ++n) {
    std::filesystem::path page = folder / ("page-" + std::to_string(n) + ".png");
    if (!regular_file(page)) return std::nullopt;
    out.pages.push_back(std::move(page));
  }
  if (rules == Rules::book) {
    out.words = non_negative(answer.find("words")).value_or(0);
    if (const Value* unreadable = answer.find("unreadable"); unreadable != nullptr && unreadable->kind == Kind::array) {
      for (const Value& element : unreadable->items) {
        const Value* why = element.kind == Kind::object ? element.find("why") : nullptr;
        out.skipped.emplace_back(skipped_title(element), why != nullptr && why->is_string() ? why->text : std::string());
      }
    }
  }
  if (const Value* links = answer.find("links"); links != nullptr && links->kind == Kind::array) {
    for (const Value& link : links->items) {
      if (std::optional<PageLink> read = read_link(link)) out.links.push_back(std::move(*read));
    }
  }
  const std::optional<std::uint32_t> w = dimension(answer.find("page_w"));
  const std::optional<std::uint32_t> h = dimension(answer.find("page_h"));
  if (w && h) out.page_size = std::pair{*w, *h};
  const Value* truncated = answer.find("truncated");
  out.truncated = truncated != nullptr && truncated->kind == Kind::boolean ? truncated->boolean : rules == Rules::book;
  return out;
}

std::vector<std::string> page_width_args(std::optional<std::uint32_t> width) {
  if (!width) return {};
  return {"--page-width-px", std::to_string(*width)};
}

}  // namespace exporter::preview
