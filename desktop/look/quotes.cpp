/*
 * Chooses one quotation from a text list by the calendar day. The local date becomes a running day
 * number, the list is parsed anew on each call, and the number modulo the entry count gives the
 * position. The result is a pair of views into the list's text, so that text must outlive it.
 */
#include "desktop/look/quotes.h"

#include <ctime>
#include <vector>

#include "common/utf8.h"

namespace tessomar_desktop::quotes {

std::int64_t day_number(int year, unsigned month, unsigned day) {
  // Days since 1970-01-01 by the civil-calendar algorithm, shifted so that 0001-01-01 is day 1.
  std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  // Months count from March as 0, which puts the leap day last in its year. 1970-01-01 has y 1969,
  // era 4, yoe 369, mp 10, doy 306 and doe 135080, so since_epoch is 0 and the result 719163.
  std::int64_t mp = (static_cast<std::int64_t>(month) + 9) % 12;
  std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(day) - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  std::int64_t since_epoch = era * 146097 + doe - 719468;
  return since_epoch + 719163;
}

std::int64_t today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return day_number(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday));
}

Quote pick_on(std::string_view list, std::int64_t day) {
  std::vector<Quote> entries;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    std::string_view line = list.substr(start, end == std::string_view::npos ? list.npos : end - start);
    start = end == std::string_view::npos ? list.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = tessomar_common::utf8::trim(line);
    if (line.empty() || line.front() == '#') continue;
    std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) continue;
    entries.push_back({line.substr(0, bar), line.substr(bar + 1)});
  }
  if (entries.empty()) return {};
  auto count = static_cast<std::int64_t>(entries.size());
  // The second modulo brings a negative remainder back into range: day -1 with 6 entries gives 5.
  // An empty list has already returned, so count is not zero.
  std::int64_t index = ((day % count) + count) % count;
  return entries[static_cast<std::size_t>(index)];
}

Quote pick(std::string_view list) { return pick_on(list, today()); }

}  // namespace tessomar_desktop::quotes
