#include <gtest/gtest.h>

#include "project/hit.h"

using namespace tessomar_project::model;

TEST(Hit, Reads) {
  auto hits = read_hits(R"([
    {"card_id": "c1", "title": "序", "snippet": "…前文"},
    {"snippet": "s", "title": "t", "card_id": "c2", "match_span": null, "body_span": [4, 9],
     "ancestors": [], "score": {"x": [1, 2]}, "rank": -1.5},
    ["c3", "t3", "s3", [1, 2], null, ["卷一", "第二章"]],
    ["c4", "t4", "s4"]
  ])");
  ASSERT_TRUE(hits) << hits.error().to_string();
  ASSERT_EQ(hits->size(), 4u);
  EXPECT_EQ((*hits)[0], (Hit{"c1", "序", "…前文", std::nullopt, std::nullopt, {}}));
  EXPECT_EQ((*hits)[1], (Hit{"c2", "t", "s", std::nullopt, std::pair<std::uint64_t, std::uint64_t>{4, 9}, {}}));
  EXPECT_EQ((*hits)[2], (Hit{"c3", "t3", "s3", std::pair<std::uint64_t, std::uint64_t>{1, 2}, std::nullopt,
                             {"卷一", "第二章"}}));
  EXPECT_EQ((*hits)[3].card_id, "c4");
}

TEST(Hit, Errors) {
  struct Case {
    const char* json;
    const char* want;  // the start of the error text
  } cases[] = {
      {R"({"card_id": "c", "title": "t"})", "missing field `snippet` of struct Hit"},
      {R"({"title": "t", "snippet": "s"})", "missing field `card_id`"},
      {R"({"card_id": "c", "title": "t", "title": "u", "snippet": "s"})", "duplicate field `title`"},
      {R"({"card_id": null, "title": "t", "snippet": "s"})", "invalid type: null, expected a string in field `card_id`"},
      {R"({"card_id": "c", "title": 3, "snippet": "s"})", "invalid type: integer `3`, expected a string"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "match_span": [1, 2, 3]})",
       "invalid length 3, expected a tuple of size 2 in field `match_span` of struct Hit"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "match_span": [-1, 2]})",
       "invalid value: integer `-1`, expected u64 in field `match_span`"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "body_span": "1-2"})",
       "invalid type: string \"1-2\", expected a tuple of size 2 in field `body_span`"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "ancestors": null})",
       "invalid type: null, expected a sequence in field `ancestors`"},
      {R"({"card_id": "c", "title": "t", "snippet": "s", "ancestors": [1]})", "invalid type: integer `1`"},
      {R"(["c", "t"])", "invalid length 2, expected struct Hit with 6 elements"},
      {R"(["c", "t", "s", null, null, [], 7])", "invalid length 7, expected struct Hit with 6 elements"},
      {R"("c")", "invalid type: string \"c\", expected struct Hit"},
  };
  for (const Case& c : cases) {
    auto hits = read_hits(std::string("[{\"card_id\": \"ok\", \"title\": \"t\", \"snippet\": \"s\"}, ") + c.json + "]");
    ASSERT_FALSE(hits) << c.json;
    EXPECT_EQ(hits.error().message().rfind(c.want, 0), 0u) << c.json << " -> " << hits.error().message();
  }
  auto not_list = read_hits(R"({"card_id": "c", "title": "t", "snippet": "s"})");
  ASSERT_FALSE(not_list);
  EXPECT_EQ(not_list.error().message().rfind("invalid type: map, expected a sequence", 0), 0u);
}
