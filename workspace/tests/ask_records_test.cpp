// The records of a question and of the chat history as the companion prints them.

#include <gtest/gtest.h>

#include "workspace/ask.h"
#include "workspace/chat_log.h"

namespace {

namespace sj = tessomar_common::strict_json;
using namespace tessomar_workspace;

// The snippet is two characters in six bytes, so the span [1,2] fits it counted in characters. The
// dims list "z" before "a" so that the round trip below can show the writer sorting them.
const std::string kHit =
    "{\"project_id\":\"p\",\"project_path\":\"/b\",\"project_name\":\"B\",\"card_id\":\"c\",\"title\":\"t\","
    "\"path\":\"a.md\",\"chunk_seq\":0,\"snippet\":\"\xe9\x9b\xa8\xe5\xa4\x9c\",\"match_span\":[1,2],"
    "\"dims\":{\"z\":[\"1\"],\"a\":[]},\"matched_by\":[{\"leg\":\"lexical\",\"rank\":3}]}";

// `fields` must be empty or end in a comma, because "errors" follows it directly.
std::string result_with(const std::string& fields) {
  return "{" + fields + "\"errors\":[],\"hits\":[" + kHit + "]}";
}
// The required fields alone: next_offset and the reply are left out, and the cases below add them.
const std::string kFields =
    "\"said\":\"s\",\"index_state\":\"ready\",\"degraded\":false,\"elapsed_ms\":12,\"total\":1,\"has_more\":false,";

// Parsing and reading fail through the same Result, so a refusal in the tests may come from either
// stage.
tessomar_common::Result<ask::AskResult> result(const std::string& text) {
  auto v = sj::parse(text);
  if (!v) return std::move(v).error();
  return ask::read_result(*v);
}

TEST(AskRecords, SearchResultReadsAndFailsWhole) {
  auto ok = result(result_with(kFields));
  ASSERT_TRUE(ok) << ok.error().to_string();
  EXPECT_FALSE(ok->next_offset);
  EXPECT_FALSE(ok->reply);
  ASSERT_EQ(ok->hits.size(), 1u);
  EXPECT_EQ(ok->hits[0].matched_by, (std::vector<ask::LegRank>{{ask::Leg::lexical, 3}}));

  // For these two optional fields null must read the same as absent, and the unknown key "x" must
  // be ignored whatever it holds.
  auto nulls = result(result_with(kFields + "\"next_offset\":null,\"\xe7\xad\x94\":null,\"x\":{\"y\":[1]},"));
  ASSERT_TRUE(nulls) << nulls.error().to_string();
  EXPECT_FALSE(nulls->next_offset);

  // The state may also come as an object with the word as its one key and null as its value.
  auto as_word_object = result(result_with(
      "\"said\":\"s\",\"index_state\":{\"ready\":null},\"degraded\":false,\"elapsed_ms\":12,\"total\":1,\"has_more\":false,"));
  EXPECT_TRUE(as_word_object);

  auto with_reply = result(result_with(kFields + "\"\xe7\xad\x94\":{\"\xe8\xaf\x9d\":\"a[1]\",\"\xe5\x87\xba\xe5\xa4\x84\":[[1,\"/b\",\"c\"]]},"));
  ASSERT_TRUE(with_reply) << with_reply.error().to_string();
  // A source arrives as an array of three, not as an object.
  EXPECT_EQ(with_reply->reply->sources, (std::vector<ask::Source>{{1, "/b", "c"}}));

  // Replaces the four characters of "/b" with its quotes by a bare null. A null project_path is
  // refused, although a missing one is accepted in the next test.
  std::string null_path = kHit;
  null_path.replace(null_path.find("\"/b\""), 4, "null");
  // Each text breaks one rule, and `names` is what the error must mention, so a refusal for
  // another reason does not pass. The rules cover a missing field, a state in the wrong letter
  // case, 12.0 where an integer belongs, a negative total, a null path and a source with two items
  // instead of three.
  struct Bad {
    std::string text;
    const char* names;
  };
  const Bad bad[] = {
      {"{\"index_state\":\"ready\",\"degraded\":false,\"elapsed_ms\":1,\"total\":1,\"has_more\":false,\"errors\":[],\"hits\":[]}",
       "said"},
      {result_with("\"said\":\"s\",\"index_state\":\"READY\",\"degraded\":false,\"elapsed_ms\":1,\"total\":1,\"has_more\":false,"),
       "READY"},
      {result_with("\"said\":\"s\",\"index_state\":\"ready\",\"degraded\":false,\"elapsed_ms\":12.0,\"total\":1,\"has_more\":false,"),
       "elapsed_ms"},
      {result_with("\"said\":\"s\",\"index_state\":\"ready\",\"degraded\":false,\"elapsed_ms\":1,\"total\":-1,\"has_more\":false,"),
       "total"},
      {"{" + kFields + "\"errors\":[],\"hits\":[" + null_path + "]}", "project_path"},
      {result_with(kFields + "\"\xe7\xad\x94\":{\"\xe8\xaf\x9d\":\"a\",\"\xe5\x87\xba\xe5\xa4\x84\":[[1,\"/b\"]]},"), "该有 3 项"},
  };
  for (const Bad& b : bad) {
    auto r = result(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_NE(r.error().to_string().find(b.names), std::string::npos) << r.error().to_string();
  }
  // The array form: nine fields without the answer; eleven are too many.
  auto nine = result("[\"s\",\"none\",false,1,0,false,null,[],[]]");
  EXPECT_TRUE(nine) << nine.error().to_string();
  // The same nine values followed by null and 1.
  EXPECT_FALSE(result("[\"s\",\"none\",false,1,0,false,null,[],[],null,1]"));
}

// Reads the sample hit, writes it and reads it again; the two readings must be equal although the
// text differs in key order.
TEST(AskRecords, HitsRoundTripAndSpansCountCharacters) {
  auto hits = ask::read_hits_text("[" + kHit + "]");
  ASSERT_TRUE(hits) << hits.error().to_string();
  const std::string written = ask::write_hits(*hits);
  // Shows compact output, since the sample itself holds no space.
  EXPECT_EQ(written.find(' '), std::string::npos);
  EXPECT_NE(written.find("\"dims\":{\"a\":[],\"z\":[\"1\"]}"), std::string::npos) << written;
  // Position 2 comes right after "[{", so project_id must be the first key written.
  EXPECT_EQ(written.find("\"project_id\""), 2u);
  auto again = ask::read_hits_text(written);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *hits);

  // A hit with default fields: the writer must keep an empty path as "" and a missing span as null
  // instead of leaving the keys out.
  ask::AskHit bare;
  bare.match_span = std::nullopt;
  const std::string no_span = ask::write_hits({bare});
  EXPECT_NE(no_span.find("\"project_path\":\"\""), std::string::npos);
  EXPECT_NE(no_span.find("\"match_span\":null"), std::string::npos);

  // No project_path at all reads as an empty string. The span [2,2], which covers no characters,
  // is accepted too.
  auto without_path = ask::read_hits_text(
      "[{\"project_id\":\"p\",\"project_name\":\"B\",\"card_id\":\"c\",\"title\":\"t\",\"path\":\"a\",\"chunk_seq\":0,"
      "\"snippet\":\"s\",\"match_span\":[2,2],\"dims\":{},\"matched_by\":[]}]");
  ASSERT_TRUE(without_path) << without_path.error().to_string();
  EXPECT_EQ((*without_path)[0].project_path, "");
  EXPECT_FALSE(ask::read_hits_text("[{\"project_id\":\"p\",\"project_name\":\"B\",\"card_id\":\"c\",\"title\":\"t\",\"path\":"
                                   "\"a\",\"chunk_seq\":0,\"snippet\":\"s\",\"match_span\":[1,2,3],\"dims\":{},"
                                   "\"matched_by\":[]}]"));
  EXPECT_EQ(ask::write_sources({}), "[]");
  EXPECT_EQ(ask::write_sources({{3, "/p", "c"}}), "[[3,\"/p\",\"c\"]]");
}

TEST(ChatLogRecords, PagesAndTurnsReadOrFailWhole) {
  auto page = [](const std::string& text) -> tessomar_common::Result<chat_log::HistoryPage> {
    auto v = sj::parse(text);
    if (!v) return std::move(v).error();
    return chat_log::read_page(*v);
  };
  // A negative time is allowed, so the time fields must stay signed.
  const std::string s = "{\"id\":\"a\",\"title\":\"\",\"scope\":\"\",\"created_ms\":-1,\"updated_ms\":2,\"turns\":3}";
  auto p = page("{\"total\":9,\"sessions\":[" + s + "]}");
  ASSERT_TRUE(p) << p.error().to_string();
  // A missing offset means 0, but the null offset below is refused: here absent and null are not
  // the same.
  EXPECT_EQ(p->offset, 0u);
  EXPECT_EQ(p->sessions[0].created_ms, -1);
  EXPECT_FALSE(page("{\"total\":9,\"offset\":null,\"sessions\":[]}"));
  // The value is whole, yet its exponent form is refused where an integer is expected.
  EXPECT_FALSE(page("{\"total\":9,\"sessions\":[{\"id\":\"a\",\"title\":\"\",\"scope\":\"\",\"created_ms\":1.7e12,"
                    "\"updated_ms\":2,\"turns\":3}]}"));
  EXPECT_FALSE(page("{\"total\":9,\"sessions\":[{\"id\":\"a\",\"title\":\"\",\"scope\":\"\",\"created_ms\":1,"
                    "\"updated_ms\":2,\"turns\":[]}]}"));
  // A key given twice is refused even though both values agree.
  EXPECT_FALSE(page("{\"total\":9,\"total\":9,\"sessions\":[]}"));

  auto turns = [](const std::string& text) -> tessomar_common::Result<std::vector<chat_log::ChatTurn>> {
    auto v = sj::parse(text);
    if (!v) return std::move(v).error();
    return chat_log::read_turns(*v);
  };
  // One list may mix the object form and the array form. "x" is not JSON, yet it is accepted as
  // hits_json, so that field is carried as text and not parsed here.
  auto t = turns("[{\"id\":\"t\",\"session_id\":\"a\",\"seq\":1,\"ask\":\"q\",\"said\":\"s\",\"hits_json\":\"x\","
                 "\"created_ms\":5},[\"t2\",\"a\",2,\"q\",\"s\",\"[]\",6]]");
  ASSERT_TRUE(t) << t.error().to_string();
  // The two fields that may be missing have different defaults: an empty string for the answer,
  // the text of an empty list for the cites.
  EXPECT_EQ((*t)[0].answer, "");
  EXPECT_EQ((*t)[0].cites_json, "[]");
  EXPECT_EQ((*t)[1].id, "t2");
  auto no_seq = turns("[{\"id\":\"t\",\"session_id\":\"a\",\"ask\":\"q\",\"said\":\"s\",\"hits_json\":\"x\",\"created_ms\":5}]");
  ASSERT_FALSE(no_seq);
  EXPECT_NE(no_seq.error().to_string().find("seq"), std::string::npos);
  // Leaving the answer out is fine, but null in its place is refused.
  EXPECT_FALSE(turns("[{\"id\":\"t\",\"session_id\":\"a\",\"seq\":1,\"ask\":\"q\",\"said\":\"s\",\"hits_json\":\"x\","
                     "\"created_ms\":5,\"answer\":null}]"));
  // Ten items are too many for a turn in the array form, and a lone object below is no list of
  // turns.
  EXPECT_FALSE(turns("[[\"t\",\"a\",1,\"q\",\"s\",\"[]\",6,\"\",\"[]\",1]]"));
  EXPECT_FALSE(turns("{\"id\":\"t\"}"));
}

}  // namespace
