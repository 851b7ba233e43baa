// The suggestion list after a batch accept, on random lists, choices and plan ranges, with offsets
// anywhere in the 64-bit span. An answer is given only when it is exact: the chosen suggestions
// were pending and now hold their plan ranges, applied; every other one moved by exactly what the
// accepted ones before it added or took away, with its status kept; nothing wrapped around.

#include <vector>

#include "common/utf8.h"
#include "desktop/ai/review.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessomar_desktop::ai;
  using tsm_fuzz::require;
  __extension__ typedef __int128 Wide;
  tsm_fuzz::Input in(data, size);
  std::vector<AiSpan> spans(in.byte() % 8);
  for (AiSpan& s : spans) {
    const unsigned how = in.byte();
    s.start = (how & 1) != 0 ? in.number() : in.byte();
    s.end = (how & 2) != 0 ? in.number() : s.start + in.byte() % 4;
    s.status = static_cast<std::uint8_t>(in.byte() % 3);
    s.advice = std::string(in.text());
  }
  std::vector<std::size_t> chosen;
  std::vector<Range> ranges;
  const unsigned picks = in.byte();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if ((picks >> i & 1) != 0) chosen.push_back(i);
  }
  // Mostly one range per choice, now and then one too many or too few.
  std::size_t wanted = chosen.size();
  const unsigned off = in.byte() % 4;
  if (off == 1) wanted += 1;
  if (off == 2 && wanted > 0) wanted -= 1;
  for (std::size_t i = 0; i < wanted; ++i) {
    const unsigned how = in.byte();
    const std::uint64_t start = (how & 1) != 0 ? in.number() : in.byte();
    ranges.emplace_back(start, (how & 2) != 0 ? in.number() : start + in.byte() % 8);
  }
  const auto after = update_decisions(spans, chosen, ranges);
  if (!after) return 0;
  require(after->size() == spans.size() && ranges.size() == chosen.size(), "one suggestion each, one range per choice");
  Wide shift = 0;
  std::size_t next = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const AiSpan& was = spans[i];
    const AiSpan& now = (*after)[i];
    if (next < chosen.size() && chosen[next] == i) {
      require(was.status == 0 && now.status == 1, "a chosen suggestion was pending and is applied");
      require(now.start == ranges[next].first && now.end == ranges[next].second, "a chosen one holds its range");
      require(now.end - now.start == tessomar_common::utf8::count_chars(was.advice), "its range holds its advice");
      require(static_cast<Wide>(now.start) == static_cast<Wide>(was.start) + shift, "its range starts where it moved to");
      shift = static_cast<Wide>(now.end) - static_cast<Wide>(was.end);
      ++next;
    } else {
      require(static_cast<Wide>(now.start) == static_cast<Wide>(was.start) + shift &&
                  static_cast<Wide>(now.end) == static_cast<Wide>(was.end) + shift,
              "a suggestion not chosen moves by the shift");
      require(now.status == was.status, "the others keep their status");
    }
    require(now.start <= now.end, "no range goes backwards");
  }
  return 0;
}
