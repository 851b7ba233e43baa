// The cloud catalog is trusted only whole: a table of answers and whether each is accepted.

#include <gtest/gtest.h>

#include <string>

#include "desktop/cloud/catalog_reader.h"

namespace tessomar_desktop::cloud {
namespace {

using library::Catalog;
using library::CloudBook;
using library::Membership;

// `extra` lands right after the empty book list, so it must bring its own leading comma:
// `,"enabled":null` gives `"books":[],"enabled":null}`.
std::string missing(const std::string& extra) {
  return R"({"version":1,"account":"a@b","availability":"missing","books":[])" + extra + "}";
}

// `paths` and `state` are pasted in as raw JSON, so a path needs its own quotes and a state can be
// a string, an object or a bare `true`. `lineage` is quoted here.
std::string book(const std::string& lineage, const std::string& paths, const std::string& state = R"("on")") {
  return R"({"lineage":")" + lineage + R"(","state":)" + state + R"(,"local_paths":[)" + paths +
         R"(],"key_available":true})";
}

std::string ready(const std::string& books) {
  return R"({"version":1,"account":"a@b","availability":"ready","books":[)" + books + "]}";
}

TEST(Catalog, AcceptsOnlyWholeValidAnswers) {
  struct Case {
    std::string json;
    // The account the answer must belong to, matched exactly: "A@b" does not match "a@b", nor does
    // " a@b". With nullopt an account with a leading space passes, but one of spaces alone is
    // still refused.
    std::optional<std::string> expected;
    bool valid;
  };
  // Lineages are compared untrimmed, so "L" and " L" are two books, while a blank one is refused.
  // A path may repeat within one book but not across two. A state is a known word or an object
  // with that word as its single key and null as its value. Unknown keys are ignored; repeated
  // keys refuse the whole answer.
  const std::vector<Case> cases = {
      {missing(""), std::nullopt, true},
      {missing(R"(,"enabled":null)"), std::nullopt, true},
      {missing(R"(,"enabled":false)"), std::nullopt, false},
      {missing(R"(,"updated_at_ms":5)"), std::nullopt, false},
      {R"({"version":1,"account":"a@b","availability":"missing","books":[)" + book("L", "") + "]}", std::nullopt, false},
      {R"({"version":1,"account":"a@b","availability":"missing"})", std::nullopt, false},
      {R"({"version":2,"account":"a@b","availability":"missing","books":[]})", std::nullopt, false},
      {R"({"version":1.0,"account":"a@b","availability":"missing","books":[]})", std::nullopt, false},
      {R"({"version":1,"account":"   ","availability":"missing","books":[]})", std::nullopt, false},
      {missing(""), "A@b", false},
      {R"({"version":1,"account":" a@b","availability":"missing","books":[]})", "a@b", false},
      {R"({"version":1,"account":" a@b","availability":"missing","books":[]})", std::nullopt, true},
      {R"({"version":1,"account":"a@b","availability":"Ready","books":[]})", std::nullopt, false},
      {ready(book("L", "") + "," + book("L", "")), std::nullopt, false},
      {ready(book("L", "") + "," + book(" L", "")), std::nullopt, true},
      {ready(book("  ", "")), std::nullopt, false},
      {ready(book("L", R"("/p")") + "," + book("M", R"("/p")")), std::nullopt, false},
      {ready(book("L", R"("/p","/p")")), std::nullopt, true},
      {ready(book("L", R"("")")), std::nullopt, false},
      {ready(book("L", R"(" ")")), std::nullopt, true},
      {ready(book("L", "", R"({"on":null})")), std::nullopt, true},
      {ready(book("L", "", R"({"unknown":null})")), std::nullopt, true},
      {ready(book("L", "", R"({"on":1})")), std::nullopt, false},
      {ready(book("L", "", "{}")), std::nullopt, false},
      {ready(book("L", "", R"({"on":null,"off":null})")), std::nullopt, false},
      {ready(book("L", "", R"("On")")), std::nullopt, false},
      {ready(book("L", "", "true")), std::nullopt, false},
      {ready(R"({"lineage":"L","state":"on","local_paths":[],"key_available":true,"extra":[1]})"), std::nullopt, true},
      {ready(R"({"lineage":"L","state":"on","state":"on","local_paths":[],"key_available":true})"), std::nullopt, false},
      {ready(R"({"lineage":"L","state":"on","local_paths":[],"key_available":true,"updated_at_ms":-1})"), std::nullopt,
       false},
      {R"({"version":1,"account":"a@b","account":"a@b","availability":"missing","books":[]})", std::nullopt, false},
      {"[]", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // Only acceptance is compared, so the printed JSON is what identifies a failing row.
    EXPECT_EQ(read_catalog(c.json, c.expected).has_value(), c.valid) << c.json;
  }
}

TEST(Catalog, KeepsValuesAsReceived) {
  // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value; reading it through a
  // signed integer or a double would not give it back exactly.
  const std::optional<Catalog> c = read_catalog(
      R"({"version":1,"account":" a@b","availability":"ready","updated_at_ms":18446744073709551615,"enabled":true,)"
      R"("books":[{"lineage":"L1","title":null,"state":{"off":null},"local_paths":["/a"],"key_available":false,)"
      R"("updated_at_ms":7}]})",
      std::nullopt);
  // Stops the test here on a refused answer, since the lines below dereference `c`.
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->account, " a@b");
  EXPECT_EQ(c->updated_at_ms, 18446744073709551615u);
  EXPECT_EQ(c->enabled, true);
  ASSERT_EQ(c->books.size(), 1u);
  // The null title reads as absent, `{"off":null}` as plain off, and 7 is the book's own time,
  // apart from the catalog's.
  EXPECT_EQ(c->books[0], (CloudBook{"L1", std::nullopt, Membership::off, {"/a"}, false, 7}));
}

}  // namespace
}  // namespace tessomar_desktop::cloud
