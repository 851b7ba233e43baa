/*
 * Reads character ranges out of font files and answers which characters of a text lie in none of
 * them. of_font and of_folders each give read_file a reader that returns the bytes asked for or an
 * empty string, so the same parsing serves memory and open files. read_file finds the fonts,
 * read_font the character map and read_cmap the subtables, whose readers append raw ranges. settle
 * must run after the last append, because covers searches by halves and relies on sorted, merged
 * ranges.
 */
#include "companion/font_coverage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>

#include "common/utf8.h"

namespace tessomar_standin {

namespace {

namespace fs = std::filesystem;

// The character map of a CJK font is a few hundred kilobytes; a table claiming more is damaged.
constexpr std::uint32_t kMaxCmapBytes = 16u << 20;
constexpr std::uint32_t kMaxFontsInCollection = 64;

// Big-endian reads that give 0 past the end.
struct Bytes {
  std::string_view data;
  std::uint32_t u16(std::size_t at) const {
    if (at + 2 > data.size()) return 0;
    // Two bytes 0x4E 0x2D give 0x4E2D; the casts to unsigned char keep a byte above 0x7F from
    // turning negative.
    return (std::uint32_t{static_cast<unsigned char>(data[at])} << 8) | static_cast<unsigned char>(data[at + 1]);
  }
  std::uint32_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
  bool has(std::size_t at, std::size_t n) const { return at <= data.size() && n <= data.size() - at; }
};

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// Format 4: segments of 16-bit characters; a character whose glyph comes out 0 is not there.
void read_format4(const Bytes& b, std::size_t at, Ranges& out) {
  // The header holds twice the number of segments. Four arrays of 16-bit values follow it, with
  // two padding bytes after the first, which makes 16 + 8 * segments bytes, header included: 40
  // for 3 segments.
  const std::uint32_t segments = b.u16(at + 6) / 2;
  const std::size_t ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                    offsets = deltas + 2 * segments;
  if (!b.has(at, 14 + 8 * std::size_t{segments} + 2)) return;
  for (std::uint32_t s = 0; s < segments; ++s) {
    const std::uint32_t end = b.u16(ends + 2 * s), start = b.u16(starts + 2 * s);
    const std::uint32_t delta = b.u16(deltas + 2 * s), offset = b.u16(offsets + 2 * s);
    // The closing segment starts at 0xFFFF and maps no character.
    if (start > end || start == 0xFFFF) continue;
    if (offset == 0) {
      // Mapped by the delta alone: only the character the delta takes to glyph 0 is missing.
      const std::uint32_t none = (0x10000 - delta) & 0xFFFF;
      // With delta 0xFFE0 none is 0x20: a segment 0x20 to 0x7E gives 0x21 to 0x7E, while one that
      // does not hold 0x20 is added whole.
      if (none < start || none > end) {
        out.emplace_back(start, end);
      } else {
        if (none > start) out.emplace_back(start, none - 1);
        if (none < end) out.emplace_back(none + 1, end);
      }
      continue;
    }
    for (std::uint32_t c = start; c <= end; ++c) {
      std::uint32_t glyph;
      if (offset == 0) {
        glyph = (c + delta) & 0xFFFF;
      } else {
        // The offset counts from its own place in the offsets array, so the position starts at
        // that word. For c two past start it reads four bytes further on.
        const std::size_t where = offsets + 2 * s + offset + 2 * (c - start);
        if (!b.has(where, 2)) break;
        glyph = b.u16(where);
        // Zero in the glyph array means missing and must not have the delta added.
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      if (glyph == 0) continue;
      if (!out.empty() && out.back().second + 1 == c) out.back().second = c;
      else out.emplace_back(c, c);
    }
  }
}

// Format 12: groups of characters mapped to consecutive glyphs.
void read_format12(const Bytes& b, std::size_t at, Ranges& out) {
  const std::uint32_t groups = b.u32(at + 12);
  if (groups > (1u << 20) || !b.has(at + 16, 12 * std::size_t{groups})) return;
  for (std::uint32_t g = 0; g < groups; ++g) {
    const std::size_t entry = at + 16 + 12 * std::size_t{g};
    std::uint32_t start = b.u32(entry);
    const std::uint32_t end = std::min<std::uint32_t>(b.u32(entry + 4), 0x10FFFF);
    if (b.u32(entry + 8) == 0) ++start;  // the group's first character is the missing glyph
    // Empty when a single-character group lost its first, or when the group begins past 0x10FFFF.
    if (start <= end) out.emplace_back(start, end);
  }
}

// The Unicode subtables of a character map.
void read_cmap(const Bytes& b, Ranges& out) {
  const std::uint32_t tables = b.u16(2);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t record = 4 + 8 * std::size_t{i};
    if (!b.has(record, 8)) return;
    const std::uint32_t platform = b.u16(record), encoding = b.u16(record + 2);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) continue;
    const std::size_t at = b.u32(record + 4);
    if (!b.has(at, 4)) continue;
    const std::uint32_t format = b.u16(at);
    if (format == 12) {
      // The full map holds all the 16-bit one does.
      out.clear();
      read_format12(b, at, out);
      return;
    }
    if (format == 4) read_format4(b, at, out);
  }
}

// Reads `length` bytes at `offset`; empty when the file is shorter.
std::string read_at(int fd, std::uint64_t offset, std::uint32_t length) {
  std::string out(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, out.data() + got, length - got, static_cast<off_t>(offset + got));
    // Zero means the end of the file, so a table reaching beyond it counts as absent, not as half
    // a table.
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  return out;
}

// The character map of the font whose table directory starts at `at` of the file.
template <class Read>
void read_font(const Read& read, std::uint64_t at, Ranges& out, std::set<std::uint32_t>& maps_read) {
  const std::string head = read(at, 12);
  const std::uint32_t tables = Bytes{head}.u16(4);
  if (head.empty() || tables == 0 || tables > 512) return;
  // Each directory entry takes 16 bytes: the tag first, the table's offset at 8 and its length at
  // 12.
  const std::string directory = read(at + 12, 16 * tables);
  const Bytes d{directory};
  for (std::uint32_t i = 0; i < tables && !directory.empty(); ++i) {
    if (directory.compare(16 * i, 4, "cmap") != 0) continue;
    const std::uint32_t length = d.u32(16 * i + 12);
    // The fonts of a collection mostly share one map.
    if (length > kMaxCmapBytes || !maps_read.insert(d.u32(16 * i + 8)).second) return;
    // The offset counts from the file's start even inside a collection, which is why an equal
    // offset means the same map.
    const std::string cmap = read(d.u32(16 * i + 8), length);
    read_cmap(Bytes{cmap}, out);
    return;
  }
}

template <class Read>
Ranges read_file(const Read& read) {
  Ranges out;
  std::set<std::uint32_t> maps_read;
  const std::string head = read(0, 12);
  if (head.size() < 12) return out;
  if (head.compare(0, 4, "ttcf") == 0) {
    const std::uint32_t fonts = std::min(Bytes{head}.u32(8), kMaxFontsInCollection);
    const std::string offsets = read(12, 4 * fonts);
    for (std::uint32_t i = 0; i < fonts && !offsets.empty(); ++i) {
      // A list of its own for each font: read_format12 is handed a cleared list by read_cmap, and
      // clearing a shared one would drop the ranges of the fonts before.
      Ranges one;
      read_font(read, Bytes{offsets}.u32(4 * i), one, maps_read);
      out.insert(out.end(), one.begin(), one.end());
    }
  } else {
    read_font(read, 0, out, maps_read);
  }
  return out;
}

bool shows_nothing(char32_t c) {
  namespace utf8 = tessomar_common::utf8;
  return c < 0x80 || utf8::is_white_space(c) || utf8::is_control(c) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

}  // namespace

FontCoverage FontCoverage::of_font(std::string_view bytes) {
  FontCoverage out;
  out.ranges_ = read_file([bytes](std::uint64_t at, std::uint32_t n) -> std::string {
    if (at > bytes.size() || n > bytes.size() - at) return {};
    return std::string(bytes.substr(at, n));
  });
  out.settle();
  return out;
}

FontCoverage FontCoverage::of_folders(const std::vector<std::string>& folders) {
  FontCoverage out;
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string ext = it->path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".otc") continue;
      // O_NOFOLLOW passes over symbolic links, and O_NONBLOCK keeps the open from waiting on a
      // pipe that bears a font's name; the type is then checked on the open descriptor.
      const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
      if (fd < 0) continue;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        FontCoverage font;
        font.ranges_ = read_file([fd](std::uint64_t at, std::uint32_t n) { return read_at(fd, at, n); });
        out.ranges_.insert(out.ranges_.end(), font.ranges_.begin(), font.ranges_.end());
      }
      ::close(fd);
    }
  }
  out.settle();
  return out;
}

void FontCoverage::settle() {
  std::sort(ranges_.begin(), ranges_.end());
  Ranges merged;
  for (const auto& r : ranges_) {
    // Ranges that touch join as well: 0x4E00 to 0x4E10 and 0x4E11 to 0x4E20 become one. The
    // maximum is needed because a later range can lie wholly inside the one before.
    if (!merged.empty() && r.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, r.second);
    else merged.push_back(r);
  }
  ranges_ = std::move(merged);
}

bool FontCoverage::covers(char32_t c) const {
  // Finds the first range that starts after c, so the one before it is the only one that can hold
  // c. Without the large second value a range starting at c itself would be missed.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), std::pair<char32_t, char32_t>{c, 0x10FFFF});
  return it != ranges_.begin() && std::prev(it)->second >= c;
}

std::vector<char32_t> FontCoverage::missing(std::string_view text) const {
  std::vector<char32_t> out;
  std::set<char32_t> seen;
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = tessomar_common::utf8::next(text, at);
    // The order matters: seen takes only characters already found missing, so the set stays small.
    if (shows_nothing(c) || covers(c) || !seen.insert(c).second) continue;
    out.push_back(c);
  }
  return out;
}

std::string shown_char(char32_t c) {
  char code[16];
  // Pads to four digits: 0x41 becomes U+0041, 0x20000 becomes U+20000.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return tessomar_common::utf8::encode(c) + " " + code;
}

}  // namespace tessomar_standin
