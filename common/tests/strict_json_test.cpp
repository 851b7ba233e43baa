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
      {"", Unknown::skip, "第 1 行第 1 列：文本在一段没写完的地方就结束了"},
      {R"({"y": 1,})", Unknown::skip, "第 1 行第 9 列：这里该是一个键（缩进不对？）"},
      {R"({"y": 1} {})", Unknown::skip, "第 1 行第 10 列：值的后面还有多余的内容"},
      {"{\"y\": 1,\n \"y\": 2}", Unknown::skip, "第 2 行第 8 列：字段「y」写了两次"},
      {R"({"x": 1})", Unknown::skip, "第 1 行第 1 列：缺少字段「y」"},
      {R"({"y": 1, "z": 1})", Unknown::refuse, "第 1 行第 16 列：字段「z」是认不出的字段，这里能有的字段是 `x`, `y`, `label`, `on`"},
      {R"({"y": 1.0})", Unknown::skip, "第 1 行第 10 列：字段「y」该是从 0 到 4294967295 的整数，这里却是数字 1.0"},
      {R"({"y": -1})", Unknown::skip, "第 1 行第 9 列：字段「y」的值 -1 超出了范围，该是从 0 到 4294967295 的整数"},
      {R"({"y": 4294967296})", Unknown::skip, "第 1 行第 17 列：字段「y」的值 4294967296 超出了范围"},
      {R"({"y": 1, "x": 18446744073709551616})", Unknown::skip, "第 1 行第 35 列：字段「x」该是整数，这里却是数字 18446744073709551616"},
      {R"({"y": 1, "on": "true"})", Unknown::skip, "第 1 行第 21 列：字段「on」该是布尔值 true 或 false，这里却是文本「true」"},
      {R"({"y": 1, "label": 3})", Unknown::skip, "第 1 行第 20 列：字段「label」该是一段文本，这里却是数字 3"},
      {R"([1, 2, null, true, 5])", Unknown::skip, "第 1 行第 1 列：这份记录该有 4 项，这里却有 5 项"},
      {R"([1])", Unknown::skip, "第 1 行第 1 列：这份记录该有 4 项，这里却有 1 项"},
      {R"("text")", Unknown::skip, "第 1 行第 6 列：这份记录该是一组字段，这里却是文本「text」"},
      {"{\"y\": \"\xff\"}", Unknown::skip, "第 1 行第 8 列：不是 UTF-8 文本"},
      // The reader stops inside a character: nothing of it is repeated.
      {"\xF0\x9D\x84\x9E", Unknown::skip, "第 1 行第 1 列：有一个词不是 JSON 的写法（文本要加引号）"},
      {"{\"y\": 1} \xE4\xB8", Unknown::skip, "第 1 行第 10 列：有一个词不是 JSON 的写法（文本要加引号）"},
  };
  for (const Case& c : cases) {
    Result<Point> p = read_point(c.text, c.unknown);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error().message().rfind(c.want, 0), 0u) << c.text << " -> " << p.error().message();
    EXPECT_TRUE(tessomar_common::utf8::is_valid(p.error().message())) << c.text;
    EXPECT_NE(p.error().record_fault(), nullptr) << c.text;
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
  EXPECT_EQ(deep.error().message(), "第 1 行第 513 列：嵌套超过了 512 层");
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
      {R"({})", "第 1 行第 1 列：缺少字段「n」"},
      {R"({"n": null})", "第 1 行第 10 列：字段「n」该是不小于 0 的整数，这里却是空值"},
      {R"({"n": -1})", "第 1 行第 9 列：字段「n」的值 -1 超出了范围，该是不小于 0 的整数"},
      {R"({"n": 1.5})", "第 1 行第 10 列：字段「n」该是不小于 0 的整数，这里却是数字 1.5"},
      {R"({"n": 1, "when": -2})", "第 1 行第 20 列：字段「when」的值 -2 超出了范围"},
      {R"({"n": 1, "span": [1, 2, 3]})", "第 1 行第 18 列：字段「span」该有 2 项，这里却有 3 项"},
      {R"({"n": 1, "span": [1]})", "第 1 行第 18 列：字段「span」该有 2 项，这里却有 1 项"},
      {R"({"n": 1, "span": [1, -2]})", "第 1 行第 24 列：字段「span[1]」的值 -2 超出了范围"},
      {R"({"n": 1, "span": "1,2"})", "第 1 行第 22 列：字段「span」该是两个整数的列表，这里却是文本「1,2」"},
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
  EXPECT_EQ(not_list.error().message(), "第 1 行第 1 列：这份记录该是一个列表，这里却是一组「键: 值」");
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
      {R"(["a", 3])", "第 1 行第 1 列：这份记录该是一组字段，这里却是一个列表"},
      {R"("a")", "第 1 行第 3 列：这份记录该是一组字段，这里却是文本「a」"},
      {R"({"t": "a", "t": "b"})", "第 1 行第 19 列：字段「t」写了两次"},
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
