/*
 * Pins down the text forms that ids and keys take: unpadded base64url, the 22-character ids
 * decoded from it, the shortened echo used in messages, and the JSON readers for binary fields.
 * The tests go from the bare codec up to the Reader and compare whole error messages, so a change
 * of wording or of the order of checks shows up here. In the tables an empty error string stands
 * for input that must be accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "room/ids.h"
#include "room/json_read.h"

using namespace tessomar_room;

namespace {

// Copies the decoded bytes out of SecretBytes so they compare as a plain string; a caller that
// expects a refusal looks only at `ok`.
std::string decoded(std::string_view text, bool* ok) {
  SecretBytes out;
  *ok = base64url::decode(text, out);
  return std::string(out.data(), out.size());
}

std::string b64(std::size_t n, char fill = 'x') { return base64url::encode(std::string(n, fill)); }

}  // namespace

TEST(Base64Url, RoundTripsEveryTailLength) {
  // Lengths 0 to 5 cover each remainder modulo 3. The explicit lengths keep the zero bytes, which
  // a plain C string would cut off.
  for (std::string bytes : {std::string(), std::string("\x00", 1), std::string("\xff\xfe"),
                            std::string("abc"), std::string("\xfb\xff\xbf\x00", 4), std::string("hello")}) {
    std::string text = base64url::encode(bytes);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos) << text;
    bool ok = false;
    EXPECT_EQ(decoded(text, &ok), bytes) << text;
    EXPECT_TRUE(ok) << text;
  }
  // The bits regroup as 62, 63, 62, 63, the two values where base64url differs from standard
  // base64.
  EXPECT_EQ(base64url::encode("\xfb\xff\xbf"), "-_-_");
}

TEST(Base64Url, RefusesAnythingButTheCanonicalUnpaddedForm) {
  const char* bad[] = {
      "+w",      // standard alphabet
      "/w",      //
      "AA==",    // padding
      "AAA=",    //
      "A",       // a lone character encodes no byte
      "AB",      // non-zero leftover bits
      "AAB",     //
      "AA AA",   // white space
      "ÄA",      // outside ASCII
  };
  for (const char* text : bad) {
    bool ok = true;
    decoded(text, &ok);
    EXPECT_FALSE(ok) << text;
  }
}

TEST(DecodeId, Table) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  const std::string A22 = "AAAAAAAAAAAAAAAAAAAAAA";
  // Sixteen bytes are 128 bits and 22 characters carry 132, so the last character must end in four
  // zero bits: `A` (0), `Q` (16) and `w` (48) pass, `B` (1) does not. Length is judged before the
  // alphabet, as the `==` and tab rows show.
  const Case cases[] = {
      {A22, ""},
      {"AAAAAAAAAAAAAAAAAAAAAQ", ""},
      {"_____________________w", ""},
      {"AAAAAAAAAAAAAAAAAAAAAB", "房间 id不是合法的 base64url：AAAAAAAAAAAAAAAAAAAAAB"},
      {"AAAAAAAAAA+AAAAAAAAAAA", "房间 id不是合法的 base64url：AAAAAAAAAA+AAAAAAAAAAA"},
      {A22.substr(1), "房间 id长度不对（应为 22 个字符，实为 21）：AAAAAAAAAAAAAAAAAAAAA"},
      {A22 + "A", "房间 id长度不对（应为 22 个字符，实为 23）：AAAAAAAAAAAAAAAAAAAAAAA"},
      {A22 + "==", "房间 id长度不对（应为 22 个字符，实为 24）：AAAAAAAAAAAAAAAAAAAAAA=="},
      {"", "房间 id长度不对（应为 22 个字符，实为 0）："},
      {std::string(30, 'x'), "房间 id长度不对（应为 22 个字符，实为 30）：xxxxxxxxxxxxxxxxxxxxxxxx…"},
      {"a\tb\nc", "房间 id长度不对（应为 22 个字符，实为 5）：a·b·c"},
  };
  for (const auto& c : cases) {
    auto r = decode_id(c.text, kRoomIdLabel);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.text << ": " << r.error().to_string();
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().to_string(), c.error);
    }
  }
  // 22 characters but 66 bytes: the length is counted in bytes.
  std::string cjk;
  for (int i = 0; i < 22; ++i) cjk += "房";
  auto r = decode_id(cjk, kMemberIdLabel);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "成员 id长度不对（应为 22 个字符，实为 66）：房房房房房房房房房房房房房房房房房房房房房房");
}

TEST(Echo, CutsAt24CharactersAndShowsControls) {
  EXPECT_EQ(echo(std::string(24, 'x')), std::string(24, 'x'));
  EXPECT_EQ(echo(std::string(25, 'x')), std::string(24, 'x') + "…");
  // U+0085 takes two bytes here but is one control character, so it becomes one dot.
  EXPECT_EQ(echo("a\x7f\xc2\x85z"), "a··z");
  std::string cjk;
  for (int i = 0; i < 30; ++i) cjk += "字";
  std::string want;
  for (int i = 0; i < 24; ++i) want += "字";
  EXPECT_EQ(echo(cjk), want + "…");
}

TEST(Ids, TextFormRoundTripsAndTypesStayApart) {
  static_assert(!std::is_convertible_v<RoomId, MemberId>);
  static_assert(!std::is_convertible_v<InviteId, RoomId>);
  IdBytes bytes;
  // Yields 0x00, 0x11 and so on up to 0xff, since 15 * 17 = 255 still fits a byte.
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
  RoomId id(bytes);
  EXPECT_EQ(id.text().size(), 22u);
  auto back = RoomId::parse(id.text());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, id);
  EXPECT_LT(RoomId(), id);
  auto bad = InviteId::parse("short");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "邀请 id长度不对（应为 22 个字符，实为 5）：short");
}

namespace {

// Reads one JSON value and hands it to `check` with a reader.
template <class F>
void with_value(const std::string& text, F check) {
  json::Node n;
  ASSERT_TRUE(tessomar_common::strict_json::parse_into(text, n)) << text;
  check(json::Reader(), n);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

TEST(Base64Fields, FixedAndSecretWant32Bytes) {
  struct Case {
    std::string json;
    std::string error;
  };
  // The column is that of the value's last character: 31 bytes encode to 42 characters, and with
  // the two quotes the string ends at column 44.
  const Case cases[] = {
      {quoted(b64(32)), ""},
      {quoted(b64(31)), "第 1 行第 44 列：字节数不对（应为 32，实为 31）"},
      {quoted(b64(33)), "第 1 行第 46 列：字节数不对（应为 32，实为 33）"},
      {quoted(""), "第 1 行第 2 列：字节数不对（应为 32，实为 0）"},
      {quoted(b64(32) + "="), "第 1 行第 46 列：不是合法的 base64url"},
      {"32", "第 1 行第 2 列：这份记录该是一段文本，这里却是数字 32"},
  };
  for (const auto& c : cases) {
    with_value(c.json, [&](const json::Reader& rd, json::Node& n) {
      auto fixed = rd.b64_fixed(n);
      // Must run after b64_fixed, since it empties the node's text on the way.
      auto secret = rd.b64_secret(n);
      if (c.error.empty()) {
        ASSERT_TRUE(fixed && secret) << c.json;
        EXPECT_EQ(fixed->at(31), 'x');
        EXPECT_EQ(secret->bytes().at(0), 'x');
      } else {
        ASSERT_FALSE(fixed) << c.json;
        ASSERT_FALSE(secret) << c.json;
        EXPECT_EQ(fixed.error().to_string(), c.error);
        EXPECT_EQ(secret.error().to_string(), c.error);
      }
      // The secret reader leaves no copy of the text behind, whatever the outcome.
      if (n.kind == json::Kind::string) {
        EXPECT_TRUE(n.text.empty()) << c.json;
      }
    });
  }
}

TEST(Base64Fields, SealedKeysUpTo64KiB) {
  with_value(quoted(b64(65536)), [](const json::Reader& rd, json::Node& n) {
    auto v = rd.b64_vec(n);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), 65536u);
  });
  // 65537 bytes are 21845 groups of three plus two, so 21845 * 4 + 3 = 87383 characters and, with
  // the quotes, column 87385.
  with_value(quoted(b64(65537)), [](const json::Reader& rd, json::Node& n) {
    auto v = rd.b64_vec(n);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), "第 1 行第 87385 列：这段二进制异常地大（65537 字节，上限 65536）");
  });
  // Unlike the fixed-size readers, b64_vec accepts an empty value.
  with_value(quoted(""), [](const json::Reader& rd, json::Node& n) {
    auto v = rd.b64_vec(n);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->empty());
  });
}
