// The scope fallback, the companion call and the owner key of a search over the author's writing.

#include <gtest/gtest.h>

#include "desktop/search/corpus_search.h"

namespace {

using tessomar_desktop::SearchSlot;
namespace cs = tessomar_desktop::corpus_search;
using Args = tessomar_desktop::jobs::Args;

TEST(CorpusSearch, ArgumentsPerSlotAndScope) {
  const cs::Context none;
  const cs::Context open{"/书/雨", std::nullopt};
  const cs::Context chapter{"/书/雨", "c0ffee"};
  const struct {
    SearchSlot slot;
    cs::Scope wanted;
    cs::Context context;
    std::string query;
    Args args;
  } table[] = {
      // The palette always searches the library, at most 200 hits.
      {SearchSlot::palette, cs::Scope::library, chapter, "雨", {"--json", "corpus", "find", "--limit", "200", "--", "雨"}},
      {SearchSlot::chat, cs::Scope::library, open, "雨", {"--json", "corpus", "find", "--", "雨"}},
      {SearchSlot::chat, cs::Scope::work, open, "雨", {"--json", "--project", "/书/雨", "find", "--", "雨"}},
      {SearchSlot::chat, cs::Scope::chapter, chapter, "雨",
       {"--json", "--project", "/书/雨", "find", "--scope=c0ffee", "--", "雨"}},
      // The find panel asks for every hit in every scope, to say how many there are.
      {SearchSlot::find, cs::Scope::work, open, "雨", {"--json", "--project", "/书/雨", "find", "--all", "--", "雨"}},
      {SearchSlot::find, cs::Scope::chapter, chapter, "雨",
       {"--json", "--project", "/书/雨", "find", "--scope=c0ffee", "--all", "--", "雨"}},
      {SearchSlot::find, cs::Scope::library, open, "雨", {"--json", "corpus", "find", "--all", "--", "雨"}},
      // The chapter of a top-level card is the work; without a project everything is the library.
      {SearchSlot::find, cs::Scope::chapter, open, "雨", {"--json", "--project", "/书/雨", "find", "--all", "--", "雨"}},
      {SearchSlot::find, cs::Scope::chapter, none, "雨", {"--json", "corpus", "find", "--all", "--", "雨"}},
      // A query that is a word the companion knows, or looks like a flag, stays the query.
      {SearchSlot::find, cs::Scope::work, open, "corpus",
       {"--json", "--project", "/书/雨", "find", "--all", "--", "corpus"}},
      {SearchSlot::chat, cs::Scope::library, open, "--all", {"--json", "corpus", "find", "--", "--all"}},
  };
  for (const auto& row : table) {
    const cs::Scope scope = cs::fall_back(row.wanted, row.context);
    EXPECT_EQ(cs::search_args(row.slot, scope, row.context, row.query), row.args) << row.query;
  }
}

TEST(CorpusSearch, OwnerKey) {
  const cs::Context chapter{"/书/雨", "c0ffee"};
  EXPECT_EQ(cs::owner_key("雨", cs::Scope::library, chapter), "全库\x01\x01雨");
  EXPECT_EQ(cs::owner_key("雨", cs::Scope::work, chapter), "本作品\x01/书/雨\x01雨");
  EXPECT_EQ(cs::owner_key("雨", cs::Scope::chapter, chapter), "本章\x01/书/雨\x02" "c0ffee\x01雨");
}

}  // namespace
