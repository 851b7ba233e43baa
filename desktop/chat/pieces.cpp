/*
 * Plain functions that turn the chat's data into what the page lays out; they keep no state
 * between calls. Hits, chats and projects come back as positions in the caller's lists, so a
 * result holds only while those lists stay unchanged. The names gathered from the hits feed the
 * filter chips, and the chosen name then narrows the uncited cards of a turn.
 */
#include "desktop/chat/pieces.h"

#include <algorithm>
#include <limits>

#include "common/utf8.h"

namespace tessomar_desktop::chat {

namespace utf8 = tessomar_common::utf8;
using tessomar_workspace::ask::AskHit;
using tessomar_workspace::ask::Source;

std::string source_line(std::string_view project_name, std::string_view path) {
  const std::string_view name = utf8::trim(project_name), where = utf8::trim(path);
  if (!name.empty() && !where.empty()) return std::string(name) + " / " + std::string(where);
  return std::string(name.empty() ? where : name);
}

std::vector<CitationMark> citation_marks(std::string_view text) {
  std::vector<CitationMark> marks;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[' || i + 1 >= text.size()) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    // For "[]", "[12" or "[1a]" the scan moves on by one byte only, so in "[[1]" the inner mark is
    // still found.
    if (j == i + 1 || j >= text.size() || text[j] != ']') {
      ++i;
      continue;
    }
    std::uint64_t n = 0;
    bool fits = true;
    for (std::size_t k = i + 1; k < j && fits; ++k) {
      const auto digit = static_cast<std::uint64_t>(text[k] - '0');
      // Tests before multiplying whether n * 10 + digit still fits in 64 bits. A number that does
      // not fit gives no mark, but its text is skipped.
      if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
      n = n * 10 + digit;
    }
    if (fits) marks.push_back(CitationMark{i, j + 1, n});
    i = j + 1;
  }
  return marks;
}

LaidOut cards_of_turn(const std::vector<AskHit>& hits, const std::vector<Source>* sources,
                      const std::optional<std::string>& filter, bool show_all) {
  std::vector<std::pair<std::uint64_t, std::size_t>> cited;
  std::vector<std::size_t> uncited;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const auto number = sources ? tessomar_workspace::ask::cited_as(hits[i], *sources) : std::nullopt;
    if (!number && filter && hits[i].project_name != *filter) continue;
    if (number) cited.emplace_back(*number, i);
    else uncited.push_back(i);
  }
  // Stable, so hits cited under the same number keep their order.
  std::stable_sort(cited.begin(), cited.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  LaidOut out;
  for (const auto& [number, i] : cited) out.shown.push_back(i);
  // With one cited and five uncited hits, room is 2 and three are left out. The test for fewer
  // than 3 keeps the unsigned subtraction from wrapping.
  const std::size_t room = show_all ? uncited.size() : (cited.size() < 3 ? 3 - cited.size() : 0);
  const std::size_t taken = std::min(room, uncited.size());
  out.shown.insert(out.shown.end(), uncited.begin(), uncited.begin() + static_cast<std::ptrdiff_t>(taken));
  out.left_out = uncited.size() - taken;
  return out;
}

std::vector<std::pair<AgeGroup, std::vector<std::size_t>>> group_by_age(std::int64_t now_ms,
                                                                        const std::vector<std::int64_t>& updated_ms) {
  constexpr std::int64_t kDay = 86'400'000, kWeek = 604'800'000;
  std::vector<std::pair<AgeGroup, std::vector<std::size_t>>> groups;
  for (std::size_t i = 0; i < updated_ms.size(); ++i) {
    std::int64_t age = 0;
    // An age too large for 64 bits is set to the nearest limit: a negative time becomes earlier,
    // any other today.
    if (__builtin_sub_overflow(now_ms, updated_ms[i], &age))
      age = updated_ms[i] < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    const AgeGroup g = age < kDay ? AgeGroup::today : (age < kWeek ? AgeGroup::this_week : AgeGroup::earlier);
    // Only the last group is compared, so an unsorted list can yield one age twice.
    if (groups.empty() || groups.back().first != g) groups.push_back({g, {}});
    groups.back().second.push_back(i);
  }
  return groups;
}

std::vector<std::string> project_names(const std::vector<const std::vector<AskHit>*>& hit_lists) {
  std::vector<std::string> names;
  for (const auto* hits : hit_lists) {
    for (const AskHit& h : *hits) {
      if (!h.project_name.empty() && std::find(names.begin(), names.end(), h.project_name) == names.end())
        names.push_back(h.project_name);
    }
  }
  return names;
}

Chips filter_chips(const std::vector<std::string>& names, const std::optional<std::string>& filter, bool expanded) {
  Chips out;
  for (std::size_t i = 0; i < names.size(); ++i) out.shown.emplace_back(i, names[i]);
  if (names.size() <= 4 || expanded) return out;
  out.shown.resize(4);
  out.hidden = names.size() - 4;
  if (filter) {
    // With seven names and the sixth chosen, positions 0, 1, 2 and 5 show and three stay hidden. A
    // name not found changes nothing.
    const auto first = std::find(names.begin(), names.end(), *filter);
    const auto at = static_cast<std::size_t>(first - names.begin());
    if (first != names.end() && at >= 4) out.shown[3] = {at, *first};
  }
  return out;
}

}  // namespace tessomar_desktop::chat
