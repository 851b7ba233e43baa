// The characters a font file has, read from its character map: small fonts made here, damaged
// ones, and the system's own fonts that typesetting uses.

#include "companion/font_coverage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tessomar_standin::FontCoverage;

std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

struct Segment {
  std::uint32_t start, end, delta;
};
// A format 4 subtable of segments mapped by their deltas, with the closing 0xFFFF segment.
std::string format4(std::vector<Segment> segments) {
  segments.push_back({0xFFFF, 0xFFFF, 1});
  std::string ends, starts, deltas, offsets;
  for (const Segment& s : segments) {
    ends += be16(s.end);
    starts += be16(s.start);
    deltas += be16(s.delta);
    offsets += be16(0);
  }
  const std::string body = be16(static_cast<std::uint32_t>(2 * segments.size())) + be16(0) + be16(0) + be16(0) + ends +
                           be16(0) + starts + deltas + offsets;
  return be16(4) + be16(static_cast<std::uint32_t>(6 + body.size())) + be16(0) + body;
}

struct Group {
  std::uint32_t start, end, glyph;
};
std::string format12(const std::vector<Group>& groups) {
  std::string body;
  for (const Group& g : groups) body += be32(g.start) + be32(g.end) + be32(g.glyph);
  return be16(12) + be16(0) + be32(static_cast<std::uint32_t>(16 + body.size())) + be32(0) +
         be32(static_cast<std::uint32_t>(groups.size())) + body;
}

struct Subtable {
  std::uint32_t platform, encoding;
  std::string bytes;
};
std::string cmap(const std::vector<Subtable>& subtables) {
  std::string records, tables;
  std::uint32_t at = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
  for (const Subtable& s : subtables) {
    records += be16(s.platform) + be16(s.encoding) + be32(at + static_cast<std::uint32_t>(tables.size()));
    tables += s.bytes;
  }
  return be16(0) + be16(static_cast<std::uint32_t>(subtables.size())) + records + tables;
}

// A font with one table, its character map, placed at `base` of the file it goes into.
std::string font(const std::string& map, std::uint32_t base = 0) {
  return be32(0x00010000) + be16(1) + be16(0) + be16(0) + be16(0) + "cmap" + be32(0) + be32(base + 28) +
         be32(static_cast<std::uint32_t>(map.size())) + map;
}

std::string collection(const std::vector<std::string>& maps) {
  const std::uint32_t head = 12 + 4 * static_cast<std::uint32_t>(maps.size());
  std::string offsets, fonts;
  for (const std::string& map : maps) {
    const std::uint32_t at = head + static_cast<std::uint32_t>(fonts.size());
    offsets += be32(at);
    fonts += font(map, at);
  }
  return "ttcf" + be32(0x00010000) + be32(static_cast<std::uint32_t>(maps.size())) + offsets + fonts;
}

TEST(FontCoverage, ReadsTheCharacterMapsOfFontsAndCollections) {
  // 0x4E01 maps to glyph 0, the missing glyph, and so does the first character of a group at 0.
  const std::string latin = cmap({{3, 1, format4({{'A', 'Z', 3}, {0x4E00, 0x4E02, 0x10000 - 0x4E01}})}});
  const std::string cjk = cmap({{3, 1, format4({{0x4E00, 0x4E00, 1}})},
                                {3, 10, format12({{0x4E00, 0x4E00, 1}, {0x1F600, 0x1F602, 5}, {0x20000, 0x20001, 0}})}});
  // A map for another platform than Unicode says nothing.
  const std::string mac = cmap({{1, 0, format4({{'a', 'z', 3}})}});
  struct Case {
    std::string what;
    std::string bytes;
    std::vector<char32_t> covered;
    std::vector<char32_t> not_covered;
  };
  const Case cases[] = {
      {"format 4", font(latin), {'A', 'M', 'Z', 0x4E00, 0x4E02}, {'@', '[', 'a', 0x4E01}},
      {"formats 4 and 12", font(cjk), {0x4E00, 0x1F600, 0x1F602, 0x20001}, {0x4E01, 0x1F603, 0x20000}},
      {"another platform", font(mac), {}, {'a'}},
      {"a collection", collection({latin, cjk}), {'A', 0x4E00, 0x1F601}, {'a', 0x4E01, 0x20000}},
      {"cut short", font(cjk).substr(0, 60), {}, {0x4E00, 0x1F600}},
      {"no font", "not a font at all", {}, {'n'}},
      {"a collection claiming more fonts than it has", "ttcf" + be32(0x00010000) + be32(0xFFFFFFFF), {}, {'A'}},
  };
  for (const Case& c : cases) {
    const FontCoverage coverage = FontCoverage::of_font(c.bytes);
    for (char32_t ch : c.covered) EXPECT_TRUE(coverage.covers(ch)) << c.what << " " << std::hex << static_cast<std::uint32_t>(ch);
    for (char32_t ch : c.not_covered) EXPECT_FALSE(coverage.covers(ch)) << c.what << " " << std::hex << static_cast<std::uint32_t>(ch);
  }
}

TEST(FontCoverage, NamesWhatTheSystemFontsCannotShow) {
  const FontCoverage fonts =
      FontCoverage::of_folders({"/usr/share/fonts/opentype/noto", "/usr/share/fonts/truetype/dejavu", "/nonexistent"});
  EXPECT_TRUE(fonts.covers(U'\u4E2D'));
  EXPECT_TRUE(fonts.covers(U'\u00E9'));
  // Malayalam and Brahmi are in none of them; white space and format characters show nothing.
  EXPECT_EQ(fonts.missing("A\u00E9\u4E2D\u0D06\u200B\u0D06\U00011005\u3000\uFE0F"),
            (std::vector<char32_t>{0x0D06, 0x11005}));
  EXPECT_EQ(tessomar_standin::shown_char(0x0D06), "\u0D06 U+0D06");
}

}  // namespace
