/*
 * Pins down how the JSON text of a room file becomes a record or an error: which fields may be
 * missing, what is refused, and with which exact message and column. Helpers build a small valid
 * record, tests alter and serialize it, and the text goes through parse_stored or
 * Room::from_raw_bytes. The ordered JSON type keeps fields in insertion order, and the expected
 * columns depend on that. The remaining tests cover member id derivation, key lookup by epoch and
 * what a moved-from SymKey holds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "room/room.h"
#include "room/stored.h"

using namespace tessomar_room;
using Json = nlohmann::ordered_json;

namespace {

// Both ids are dereferenced without a check, so these literals must stay parsable.
const RoomId kStoredRoom = *RoomId::parse("AAECAwQFBgcICQoLDA0ODw");
const RoomId kOtherRoom = *RoomId::parse("DwAAAAAAAAAAAAAAAAAAAA");

// Unpadded base64url: 31, 32 and 33 bytes take 42, 43 and 44 characters, and the key-length cases
// count on those lengths.
std::string encoded(std::size_t n, char c = 'k') { return base64url::encode(std::string(n, c)); }

std::string id_text(std::uint8_t seed) {
  IdBytes b;
  b.fill(seed);
  return base64url::encode(std::string(reinterpret_cast<const char*>(b.data()), 16));
}

// The id is derived from the same 32 bytes as the public key, so the pair passes the binding check
// until a test swaps one of them. Odd seeds give owners, even seeds coauthors.
Json member(std::uint8_t seed) {
  std::array<std::uint8_t, 32> pub;
  pub.fill(seed);
  return Json{{"id", member_id_for(pub).text()},
              {"public", base64url::encode(std::string(reinterpret_cast<const char*>(pub.data()), 32))},
              {"name", "成员"},
              {"role", seed % 2 ? "owner" : "coauthor"},
              {"joined_at_ms", 1700000000000}};
}

Json invite(std::uint8_t seed) {
  return Json{{"id", id_text(seed)}, {"epoch", 0},        {"created_at_ms", 5},
              {"one_time", true},    {"label", nullptr},  {"sealed_key", encoded(80, 's')}};
}

// Dumped without indentation this is 122 columns of ASCII. Changing a field, the field order or
// the key length shifts the columns expected in FormatErrorTable.
Json minimal() {
  return Json{{"id", kStoredRoom.text()}, {"created_at_ms", 1}, {"keys", Json::array({{{"epoch", 0}, {"key", encoded(32)}}})}};
}

Result<StoredRoom> parse(const std::string& text) { return parse_stored(text, kStoredRoom, "room.json"); }

}  // namespace

TEST(RoomFile, ReadsAFullRecordAndIgnoresUnknownFields) {
  Json j = minimal();
  j["v"] = 1;
  j["relay"] = "wss://relay.example";
  j["created_at_ms"] = nullptr;  // replaced below by a 128-bit value in the text
  j["members"] = Json::array({member(1), member(2)});
  j["members"][0]["nickname"] = "ignored";
  j["members"][1]["account"] = "a@b";
  j["members"][1]["removed_at_ms"] = 9;
  j["invites"] = Json::array({invite(7)});
  // The first member is evicted and the only invite revoked while both are still listed; the sizes
  // checked below show that the overlap drops nothing.
  j["evicted"] = Json::array({j["members"][0]["id"]});
  j["revoked"] = Json::array({id_text(7)});
  j["future"] = {{"x", 1}};
  std::string text = j.dump(2);
  const std::string max128 = "340282366920938463463374607431768211455";
  // The JSON library has no 128-bit integer, so the number is put in as text. Only the first null
  // is replaced: created_at_ms comes before the invites, whose label stays null.
  text.replace(text.find("null"), 4, max128);

  auto r = parse(text);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->v, 1u);
  EXPECT_EQ(json::u128_text(r->created_at_ms), max128);
  EXPECT_EQ(r->relay, "wss://relay.example");
  ASSERT_EQ(r->members.size(), 2u);
  EXPECT_EQ(r->members[0].role, Role::owner);
  EXPECT_EQ(r->members[1].account, "a@b");
  EXPECT_EQ(r->members[1].removed_at_ms, U128(9));
  ASSERT_EQ(r->invites.size(), 1u);
  EXPECT_EQ(r->invites[0].sealed_key.size(), 80u);
  EXPECT_FALSE(r->invites[0].label);
  EXPECT_EQ(r->evicted.size(), 1u);
  EXPECT_EQ(r->revoked.size(), 1u);

  // Without the optional fields the version reads as 0 and the member list is empty.
  auto plain = parse(minimal().dump());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->v, 0u);
  EXPECT_TRUE(plain->members.empty());
}

TEST(RoomFile, FormatErrorTable) {
  struct Case {
    const char* name;
    std::function<std::string()> text;
    std::string cause;  // the start of the JSON reader's message under "房间文件格式不对：room.json"
  };
  const std::string id = kStoredRoom.text();
  // Columns start at 1 and count characters, not bytes. A bad string is reported at its closing
  // quote: a 31-byte key starts at column 76, takes 42 characters and closes at 118. A bad number
  // is reported one past its last digit: -1 fills columns 48 and 49, hence 50. In the bad role
  // case the two Chinese characters of the name take two columns, not six, which puts the quote
  // after admin at 245. A missing field is reported at the opening brace of its object.
  const Case cases[] = {
      {"duplicate field",
       [&] { return "{\"id\":\"" + id + "\",\"created_at_ms\":1,\"id\":\"" + id + "\",\"keys\":[]}"; },
       "第 1 行第 78 列：字段「id」写了两次"},
      {"missing keys", [] { Json j = minimal(); j.erase("keys"); return j.dump(); },
       "第 1 行第 1 列：缺少字段「keys」"},
      {"missing member name", [] { Json j = minimal(); Json m = member(1); m.erase("name"); j["members"] = {m}; return j.dump(); },
       "第 1 行第 134 列：缺少字段「members[0].name」"},
      {"key of 31 bytes", [] { Json j = minimal(); j["keys"][0]["key"] = encoded(31); return j.dump(); },
       "第 1 行第 118 列：字节数不对（应为 32，实为 31）"},
      {"key of 33 bytes", [] { Json j = minimal(); j["keys"][0]["key"] = encoded(33); return j.dump(); },
       "第 1 行第 120 列：字节数不对（应为 32，实为 33）"},
      {"bad role", [] { Json j = minimal(); Json m = member(1); m["role"] = "admin"; j["members"] = {m}; return j.dump(); },
       "第 1 行第 245 列：字段「members[0].role」不能是「admin」，该是 `owner`, `coauthor` 中的一个"},
      {"bad room id", [] { Json j = minimal(); j["id"] = "AAAAAAAAAAAAAAAAAAAAAB"; return j.dump(); },
       "第 1 行第 30 列：房间 id不是合法的 base64url：AAAAAAAAAAAAAAAAAAAAAB"},
      {"epoch beyond 32 bits", [] { Json j = minimal(); j["keys"][0]["epoch"] = 4294967296; return j.dump(); },
       "第 1 行第 77 列：字段「keys[0].epoch」的值 4294967296 超出了范围，该是从 0 到 4294967295 的整数"},
      {"time beyond 128 bits",
       [] { std::string t = minimal().dump(); t.replace(t.find("\"created_at_ms\":1"), 17, "\"created_at_ms\":340282366920938463463374607431768211456"); return t; },
       "第 1 行第 87 列：字段「created_at_ms」的值 340282366920938463463374607431768211456 超出了范围，该是不小于 0 的整数"},
      {"negative time", [] { Json j = minimal(); j["created_at_ms"] = -1; return j.dump(); },
       "第 1 行第 50 列：字段「created_at_ms」该是不小于 0 的整数，这里却是数字 -1"},
      {"not an object", [] { return std::string("[1]"); }, "第 1 行第 1 列：这份记录该是一组字段，这里却是一个列表"},
      {"text after the value", [] { return minimal().dump() + " {}"; }, "第 1 行第 124 列：值的后面还有多余的内容"},
      {"nested too deep", [] { return std::string(200, '[') + std::string(200, ']'); }, "第 1 行第 129 列：嵌套超过了 128 层"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text());
    ASSERT_FALSE(r) << c.name;
    const auto& chain = r.error().chain();
    ASSERT_EQ(chain.size(), 2u) << c.name << ": " << r.error().to_string();
    EXPECT_EQ(chain[0], "房间文件格式不对：room.json") << c.name;
    // Only the start is compared, so a case may leave out how the reader's message ends.
    EXPECT_EQ(chain[1].substr(0, c.cause.size()), c.cause) << c.name << ": " << chain[1];
    EXPECT_TRUE(chain[1].starts_with("第 1 行第 ")) << c.name;
  }
}

TEST(RoomFile, ValidationTable) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string error;  // empty: accepted
  };
  // Seeds are cast to one byte, so a list has distinct members only up to 256 entries.
  auto members = [](int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back(member(static_cast<std::uint8_t>(i)));
    return list;
  };
  auto ids = [](int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back(id_text(static_cast<std::uint8_t>(i)));
    return list;
  };
  // Both limits are tried on either side, 128 accepted and 129 refused. With both lists at 129 the
  // members message is expected, which fixes the order of those checks. Duplicates are judged
  // within one list: two keys of epoch 3 clash although their bytes differ, while a member who is
  // also evicted is accepted.
  const Case cases[] = {
      {"version 2", [](Json& j) { j["v"] = 2; },
       "这份房间文件是更新版本的砚舟写的（第 2 版，本机认到第 1 版）：room.json\n"
       "先把砚舟升级到最新版再来——现在动它会把你在那台机器上的设置弄丢。"},
      {"another room's file", [](Json& j) { j["id"] = kOtherRoom.text(); }, "房间文件里的 id 与文件名对不上：room.json"},
      {"no keys", [](Json& j) { j["keys"] = Json::array(); }, "房间文件里一把密钥都没有：room.json"},
      {"member id not bound to its key", [](Json& j) { Json m = member(3); m["public"] = member(4)["public"]; j["members"] = {m}; },
       "房间文件里有一位成员的 id 与公钥对不上（" + member(3)["id"].get<std::string>() + "）：room.json"},
      {"128 members", [&](Json& j) { j["members"] = members(128); }, ""},
      {"129 members and 129 evicted", [&](Json& j) { j["members"] = members(129); j["evicted"] = ids(129); },
       "房间文件里的成员数超上限（129 > 128）：room.json"},
      {"128 evicted", [&](Json& j) { j["evicted"] = ids(128); }, ""},
      {"129 evicted", [&](Json& j) { j["evicted"] = ids(129); }, "房间文件里的移出名单超上限（129 > 128）：room.json"},
      {"two keys of epoch 3", [](Json& j) { j["keys"] = Json::array({{{"epoch", 3}, {"key", encoded(32)}}, {{"epoch", 3}, {"key", encoded(32, 'z')}}}); },
       "房间文件里有重复的密钥世代：room.json"},
      {"a member twice", [](Json& j) { j["members"] = {member(1), member(1)}; }, "房间文件里有重复的成员：room.json"},
      {"an invite twice", [](Json& j) { j["invites"] = {invite(1), invite(1)}; }, "房间文件里有重复的邀请：room.json"},
      {"evicted twice", [](Json& j) { j["evicted"] = {id_text(1), id_text(1)}; }, "房间文件里有重复的移出名单里的成员：room.json"},
      {"revoked twice", [](Json& j) { j["revoked"] = {id_text(1), id_text(1)}; }, "房间文件里有重复的撤销名单里的邀请：room.json"},
      {"a member also evicted", [](Json& j) { j["members"] = {member(1)}; j["evicted"] = {member(1)["id"]}; }, ""},
  };
  for (const auto& c : cases) {
    Json j = minimal();
    c.change(j);
    auto r = parse(j.dump());
    if (c.error.empty()) {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a successful result.
      EXPECT_TRUE(r) << c.name << ": " << r.error().to_string();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().to_string(), c.error) << c.name;
    }
  }
}

TEST(RoomFile, SizeLimitIsExactlyOneMebibyte) {
  std::string text = minimal().dump();
  // Trailing spaces are legal JSON whitespace, so padding to 1048576 bytes tests the size alone;
  // one more space gives the 1048577 in the message.
  text.resize(kMaxRoomFileBytes, ' ');
  EXPECT_TRUE(parse(text));
  EXPECT_TRUE(Room::from_raw_bytes(kStoredRoom, text, "room.json"));
  text += ' ';
  auto r = parse(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "房间文件异常地大（1048577 字节）：room.json");
  auto room = Room::from_raw_bytes(kStoredRoom, text, "room.json");
  ASSERT_FALSE(room);
  EXPECT_EQ(room.error().to_string(), "房间文件异常地大（1048577 字节）：room.json");
}

// Member ids are kept in room files and compared across machines: the first 16 bytes of the
// SHA-256 of the domain and the public key, fixed here.
TEST(RoomFile, MemberIdIsTheDigestOfItsDomainAndKey) {
  std::array<std::uint8_t, 32> pub;
  pub.fill(7);
  // Parsing checks stored ids against their keys, so a changed derivation would refuse existing
  // files.
  EXPECT_EQ(member_id_for(pub).text(), "WiHWLzYEUziZJ8gNmwWspg");
}

TEST(LoadedRoom, EpochIsTheHighestAndKeysAreFoundByEpoch) {
  Json j = minimal();
  // The highest epoch sits in the middle, so taking the first or last key would fail.
  j["keys"] = Json::array({{{"epoch", 3}, {"key", encoded(32, 'a')}},
                           {{"epoch", 7}, {"key", encoded(32, 'b')}},
                           {{"epoch", 5}, {"key", encoded(32, 'c')}}});
  auto room = Room::from_raw_bytes(kStoredRoom, j.dump(), "room.json");
  ASSERT_TRUE(room) << room.error().to_string();
  EXPECT_EQ(room->epoch(), 7u);
  const SymKey* key = room->key_at(7);
  ASSERT_NE(key, nullptr);
  // The pointer leads into the room's own key list, not to a copy, so it must not outlive that
  // list. Index 1 also shows that file order is kept.
  EXPECT_EQ(key, &room->keys[1].second);
  EXPECT_EQ(key->bytes()[0], 'b');
  EXPECT_EQ(room->key_at(4), nullptr);
  EXPECT_EQ(Room::path_in("/s", kStoredRoom), std::filesystem::path("/s/rooms/AAECAwQFBgcICQoLDA0ODw.json"));
}

TEST(SymKeyMemory, AMoveWipesTheSource) {
  unsigned char raw[32];
  // Values 1 to 32 contain no zero, so zeros found after the move can only come from wiping.
  for (int i = 0; i < 32; ++i) raw[i] = static_cast<unsigned char>(i + 1);
  SymKey a(raw);
  SymKey b(std::move(a));
  EXPECT_EQ(b.bytes()[31], 32);
  for (auto byte : a.bytes()) EXPECT_EQ(byte, 0);
}
