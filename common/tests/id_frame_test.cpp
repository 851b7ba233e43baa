#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/id_frame.h"
#include "common/ident.h"

namespace {

using tessomar_common::id_frame;
using tessomar_common::kIdFrameMark;
using tessomar_common::read_id_frame;

std::vector<std::string_view> views(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

// A frame written by hand from its body, with the body's right digest: what a writer that got the
// counts or lengths wrong would send.
std::string sealed(std::string body) {
  const std::array<unsigned char, 32> digest = tessomar_common::sha256_digest(body);
  return body.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

}  // namespace

// Every list comes back as it went, byte for byte and in order: ids of no bytes, of lengths that
// take one, two and three bytes to say, of every byte value (a line feed, a NUL, a byte that is no
// UTF-8, the frame's own mark), Chinese, repeated, and lists of none and of many.
TEST(IdFrame, AListComesBackExactlyAsItWent) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  std::vector<std::string> many;
  for (int i = 0; i < 20000; ++i) many.push_back("a3a41a7a-f7b5-4950-a976-" + std::to_string(100000000000 + i));
  const std::vector<std::vector<std::string>> lists = {
      {},
      {""},
      {"a3a41a7a-f7b5-4950-a976-4069101193c0"},
      {std::string(127, 'x'), std::string(128, 'y'), std::string(16383, 'z'), std::string(16384, 'w'), std::string(200000, 'v')},
      {every_byte, std::string("\0\0", 2), "\n", "\xFF\xFE", std::string(kIdFrameMark), "卡片，雨声", ""},
      {"同一个", "同一个", "同一个"},
      many,
  };
  for (const std::vector<std::string>& ids : lists) {
    const std::optional<std::vector<std::string>> back = read_id_frame(id_frame(views(ids)));
    ASSERT_TRUE(back) << ids.size();
    EXPECT_EQ(*back, ids);
  }
}

// A frame cut short anywhere, one with any byte changed or with bytes after it, is refused whole;
// so is one whose digest matches but whose count or lengths do not fit its bytes.
TEST(IdFrame, ADamagedOrCutFrameIsRefusedWhole) {
  const std::vector<std::string> ids = {"a3a41a7a-f7b5-4950-a976-4069101193c0", "", std::string(130, 'q'), "雨声"};
  const std::string frame = id_frame(views(ids));
  ASSERT_TRUE(read_id_frame(frame));
  for (std::size_t size = 0; size < frame.size(); ++size) EXPECT_FALSE(read_id_frame(frame.substr(0, size))) << size;
  for (std::size_t at = 0; at < frame.size(); ++at) {
    for (const unsigned char flip : {0x01, 0x80}) {
      std::string damaged = frame;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      EXPECT_FALSE(read_id_frame(damaged)) << at << " ^ " << int(flip);
    }
  }
  EXPECT_FALSE(read_id_frame(frame + '\0'));
  EXPECT_FALSE(read_id_frame(frame + frame));
  EXPECT_FALSE(read_id_frame("[{\"card_id\":\"x\",\"count\":1}]"));

  const std::string mark(kIdFrameMark);
  const std::pair<std::string, bool> bodies[] = {
      {mark + "\x02" + "\x01" + "a" + "\x01" + "b", true},  // the right frame, written by hand
      {mark + "\x03" + "\x01" + "a" + "\x01" + "b", false},  // one id more counted than there are
      {mark + "\x01" + "\x01" + "a" + "\x01" + "b", false},  // bytes left after the last id
      {mark + "\x02" + "\x01" + "a" + "\x05" + "b", false},  // a length past the end
      {mark + "\x02" + "\x01" + "a" + "\x81", false},        // a length that never ends
      {mark + "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", false},  // a count past 64 bits
      {mark + "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x00", false},  // a number of eleven bytes
      {mark, false},                                         // no count
      {"\x89tsmidz\n\x00", false},                           // another mark
  };
  for (const auto& [body, good] : bodies) EXPECT_EQ(read_id_frame(sealed(body)).has_value(), good) << body.size();
  EXPECT_EQ(*read_id_frame(sealed(mark + "\x02" + "\x01" + "a" + "\x01" + "b")), (std::vector<std::string>{"a", "b"}));
}
