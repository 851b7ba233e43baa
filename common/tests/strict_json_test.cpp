#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/answer_record.h"
#include "common/strict_json.h"
#include "common/utf8.h"

using namespace tessomar_common;
using namespace tessomar_common::strict_json;

namespace {

struct Point {
  std::int64_t x = 0;
  std::uint32_t y = 0;
  std::optional<std::string> label;
  bool on = false;
};

Result<Point> read_point(std::string_view text, Unknown unknown) {
  Result<Value> v = parse(text);
  if (!v) return std::move(v).error();
  Result<Record> r = Record::read(*v, "Point", {"x", "y", "label", "on"}, unknown);
  if (!r) return std::move(r).error();
  Point p;
  Result<std::int64_t> x = r->i64_or("x", 0);
  if (!x) return std::move(x).error();
  const Value* y = r->get("y");
  if (!y) return r->missing("y");
  Result<std::uint32_t> yy = r->u32_or("y", 0);
  if (!yy) return std::move(yy).error();
  Result<std::optional<std::string>> label = r->optional_string("label");
  if (!label) return std::move(label).error();
  Result<bool> on = r->bool_or("on", false);
  if (!on) return std::move(on).error();
  return Point{*x, *yy, *label, *on};
}

}  // namespace

TEST(StrictJson, ReadsRecordsFromObjectsAndArrays) {
  Result<Point> p = read_point("{\"y\": 7, \"x\": -3, \"label\": \"甲\", \"extra\": [1, {\"a\": 2}]}", Unknown::skip);
  ASSERT_TRUE(p) << p.error().to_string();
  EXPECT_EQ(p->x, -3);
  EXPECT_EQ(p->y, 7u);
  EXPECT_EQ(p->label, "甲");
  Result<Point> arr = read_point(R"([1, 2, null])", Unknown::skip);
  ASSERT_TRUE(arr) << arr.error().to_string();
  EXPECT_EQ(arr->x, 1);
  EXPECT_EQ(arr->label, std::nullopt);
}

// Every string written is read back as itself: quotes, backslashes and control characters
// escaped, UTF-8 as it is.
TEST(StrictJson, QuotedStringsReadBackAsThemselves) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"plain 文字", "\"plain 文字\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
  };
  for (const auto& [text, written] : cases) {
    std::string out = "[";
    append_quoted(out, text);
    EXPECT_EQ(out.substr(1), written);
    Result<Value> back = parse(out + "]");
    ASSERT_TRUE(back) << out;
    ASSERT_EQ(back->items.size(), 1u);
    EXPECT_EQ(std::string(back->items[0].text.data(), back->items[0].text.size()), text);
  }
}

TEST(StrictJson, ErrorTable) {
  struct Case {
    const char* text;
    Unknown unknown;
    const char* want;  // the start of the error text
  } cases[] = {
      {"", Unknown::skip, "parse error at line 1, column 1"},
      {R"({"y": 1,})", Unknown::skip, "parse error at line 1, column 9"},
      {R"({"y": 1} {})", Unknown::skip, "parse error at line 1, column 10"},
      {"{\"y\": 1,\n \"y\": 2}", Unknown::skip, "duplicate field `y` at line 2 column"},
      {R"({"x": 1})", Unknown::skip, "missing field `y` of struct Point"},
      {R"({"y": 1, "z": 1})", Unknown::refuse, "unknown field `z`, expected one of `x`, `y`, `label`, `on`"},
      {R"({"y": 1.0})", Unknown::skip, "invalid type: floating point `1.0`, expected u32 in field `y` of struct Point"},
      {R"({"y": -1})", Unknown::skip, "invalid value: integer `-1`, expected u32"},
      {R"({"y": 4294967296})", Unknown::skip, "invalid value: integer `4294967296`, expected u32"},
      {R"({"y": 1, "x": 18446744073709551616})", Unknown::skip, "invalid type: floating point `18446744073709551616`"},
      {R"({"y": 1, "on": "true"})", Unknown::skip, "invalid type: string \"true\", expected a boolean in field `on`"},
      {R"({"y": 1, "label": 3})", Unknown::skip, "invalid type: integer `3`, expected a string"},
      {R"([1, 2, null, true, 5])", Unknown::skip, "invalid length 5, expected struct Point with 4 elements"},
      {R"([1])", Unknown::skip, "invalid length 1, expected struct Point with 4 elements"},
      {R"("text")", Unknown::skip, "invalid type: string \"text\", expected struct Point"},
      {"{\"y\": \"\xff\"}", Unknown::skip, "parse error"},
      // The reader quotes what it read last, here the first byte of a character.
      {"\xF0\x9D\x84\x9E", Unknown::skip, "parse error"},
      {"{\"y\": 1} \xE4\xB8", Unknown::skip, "parse error"},
  };
  for (const Case& c : cases) {
    Result<Point> p = read_point(c.text, c.unknown);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error().message().rfind(c.want, 0), 0u) << c.text << " -> " << p.error().message();
    EXPECT_TRUE(tessomar_common::utf8::is_valid(p.error().message())) << c.text;
  }
}

TEST(StrictJson, KeepsRepeatedMembersAndRefusesHostileNesting) {
  Result<Value> v = parse(R"({"a": 1, "a": 2})");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->keys.size(), 2u);
  ASSERT_EQ(v->items.size(), 2u);
  EXPECT_EQ(v->find("a")->unsigned_integer, 1u);
  Result<Value> deep = parse(std::string(100000, '['));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message().rfind("nesting deeper than 512 levels", 0), 0u);
  EXPECT_TRUE(parse(std::string(500, '[') + std::string(500, ']')));
}

// A stored record is handed to the ordinary JSON library only when the strict reader takes it
// whole: a record nested a million deep is unreadable, not accepted.
TEST(StrictJson, ARecordIsReadOnlyWhenTheStrictReaderTakesItWhole) {
  EXPECT_EQ(parse_record<nlohmann::ordered_json>(R"({"head": "甲", "n": [1, 2]})"),
            nlohmann::ordered_json({{"head", "甲"}, {"n", {1, 2}}}));
  for (const std::string& bad : {std::string(1000000, '[') + std::string(1000000, ']'), std::string(R"({"a": 1} x)"),
                                 std::string("{\"a\": \"\xff\"}"), std::string("{\"a\": ")}) {
    EXPECT_FALSE(parse_record<nlohmann::json>(bad)) << bad.substr(0, 20);
  }
}

TEST(StrictJson, UnsignedNumbersPairsAndLists) {
  struct Case {
    const char* text;
    const char* want;  // empty: reads; else the start of the error text
  } cases[] = {
      {R"({"n": 18446744073709551615, "span": [0, 3]})", ""},
      {R"({"n": 1, "span": null, "when": null})", ""},
      {R"({"n": 1})", ""},
      {R"({})", "missing field `n` of struct Sized"},
      {R"({"n": null})", "invalid type: null, expected u64 in field `n` of struct Sized"},
      {R"({"n": -1})", "invalid value: integer `-1`, expected u64 in field `n`"},
      {R"({"n": 1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"n": 1, "when": -2})", "invalid value: integer `-2`, expected u64 in field `when`"},
      {R"({"n": 1, "span": [1, 2, 3]})", "invalid length 3, expected a tuple of size 2 in field `span`"},
      {R"({"n": 1, "span": [1]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"n": 1, "span": [1, -2]})", "invalid value: integer `-2`, expected u64 in field `span`"},
      {R"({"n": 1, "span": "1,2"})", "invalid type: string \"1,2\", expected a tuple of size 2"},
  };
  auto read = [](const Value& v) -> Result<std::uint64_t> {
    Result<Record> r = Record::read(v, "Sized", {"n", "span", "when"}, Unknown::skip);
    if (!r) return std::move(r).error();
    Result<std::uint64_t> n = r->required_u64("n");
    if (!n) return std::move(n).error();
    auto span = r->optional_u64_pair("span");
    if (!span) return std::move(span).error();
    auto when = r->optional_u64("when");
    if (!when) return std::move(when).error();
    return *n + (*span ? (*span)->second : 0) + when->value_or(0);
  };
  for (const Case& c : cases) {
    Result<Value> v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    Result<std::uint64_t> got = read(*v);
    if (std::string(c.want).empty()) {
      EXPECT_TRUE(got) << c.text << " -> " << got.error().to_string();
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().message().rfind(c.want, 0), 0u) << c.text << " -> " << got.error().message();
    }
  }

  Result<Value> list = parse(R"([{"n": 1, "span": [2, 3]}, [4]])");
  ASSERT_TRUE(list);
  Result<std::vector<std::uint64_t>> sums = read_list(*list, read);
  ASSERT_TRUE(sums) << sums.error().to_string();
  EXPECT_EQ(*sums, (std::vector<std::uint64_t>{4, 4}));
  Result<Value> bad = parse(R"([{"n": 1}, {"n": -1}])");
  ASSERT_TRUE(bad);
  EXPECT_FALSE(read_list(*bad, read));
  Result<Value> map = parse(R"({"n": 1})");
  ASSERT_TRUE(map);
  Result<std::vector<std::uint64_t>> not_list = read_list(*map, read);
  ASSERT_FALSE(not_list);
  EXPECT_EQ(not_list.error().message(), "invalid type: map, expected a sequence at line 1 column 1");
}

// An answer of another program: an object whose fields may be absent or of another kind, each then
// read as not given; only a value that is no object and a repeated field make it unreadable.
TEST(StrictJson, AnswersReadFieldsThatMayBeMissingOrMistyped) {
  struct Case {
    const char* text;
    const char* want;  // the fields as read (t text, c count, n number, f flag, a array, o object), or the error's start
  } cases[] = {
      {R"({"t": "a", "c": 3, "n": 1.5, "f": true, "a": [], "o": {}})", "t=a c=3 n=1.5 f=1 a o"},
      {R"({"t": 1, "c": -3, "n": "1", "f": "yes", "a": {}, "o": []})", ""},
      {R"({"c": 3.0, "n": -2, "extra": null})", "n=-2"},
      {R"({"t": null, "c": null, "n": null, "f": null, "a": null, "o": null})", ""},
      {R"({"c": 18446744073709551615})", "c=18446744073709551615"},
      {R"(["a", 3])", "invalid type: sequence, expected struct Answer"},
      {R"("a")", "invalid type: string \"a\", expected struct Answer"},
      {R"({"t": "a", "t": "b"})", "duplicate field `t`"},
  };
  for (const Case& c : cases) {
    Result<Value> v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    Result<Record> r = answer_record(*v, "Answer", {"t", "c", "n", "f", "a", "o"});
    std::string got;
    if (!r) {
      got = r.error().message();
      EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.text << " -> " << got;
      continue;
    }
    const auto add = [&got](const std::string& part) { got += (got.empty() ? "" : " ") + part; };
    if (auto t = text_if(*r, "t")) add("t=" + *t);
    if (auto n = count_if(*r, "c")) add("c=" + std::to_string(*n));
    if (auto n = number_if(*r, "n")) add("n=" + std::string(*n == 1.5 ? "1.5" : std::to_string(static_cast<int>(*n))));
    if (auto f = flag_if(*r, "f")) add("f=" + std::to_string(*f));
    if (array_if(*r, "a") != nullptr) add("a");
    if (object_if(*r, "o") != nullptr) add("o");
    EXPECT_EQ(got, c.want) << c.text;
  }
}
