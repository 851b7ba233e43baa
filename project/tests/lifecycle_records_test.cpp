// The records the companion's import and adoption dry run answer with.

#include <gtest/gtest.h>

#include "project/import_item.h"
#include "project/precheck.h"

namespace {

using namespace tessomar_project::model;
namespace sj = tessomar_common::strict_json;

// Two steps share one result: text that is not valid JSON fails in the parser, and well-formed
// text of the wrong shape fails in read_import_items. Callers see an error either way.
tessomar_common::Result<std::vector<ImportItem>> items_of(const std::string& json) {
  auto v = sj::parse(json);
  if (!v) return std::move(v).error();
  return read_import_items(*v);
}

TEST(ImportItemRecord, Reads) {
  auto items = items_of(R"([
    {"src": "/a/序.md", "status": "imported", "folder": false, "needs_attention": false},
    {"src": "/a/序.md", "dest": null, "id": null, "status": "imported", "reason": null, "folder": false,
     "needs_attention": false},
    {"extra": {"any": [1]}, "src": "/a/b.txt", "dest": "卷/b.txt", "id": "n1", "status": {"converted": null},
     "reason": "已转成 UTF-8。", "folder": false, "needs_attention": true},
    ["/a/卷", "卷", null, "skipped", "空的", true, false]
  ])");
  ASSERT_TRUE(items) << items.error().to_string();
  ASSERT_EQ(items->size(), 4u);
  EXPECT_EQ((*items)[0], (ImportItem{"/a/序.md", std::nullopt, std::nullopt, ImportStatus::imported, std::nullopt,
                                     false, false}));
  // Written with explicit nulls, the optional fields give the same item as when they are left out.
  EXPECT_EQ((*items)[1], (*items)[0]);
  // The status may also be an object with the word as its key and null as its value, so
  // {"converted": null} reads like "converted". The unknown key "extra" is skipped with its
  // content.
  EXPECT_EQ((*items)[2], (ImportItem{"/a/b.txt", "卷/b.txt", "n1", ImportStatus::converted, "已转成 UTF-8。", false,
                                     true}));
  // In array form the order is src, dest, id, status, reason, folder, needs_attention, with null
  // standing for an absent optional.
  EXPECT_EQ((*items)[3], (ImportItem{"/a/卷", "卷", std::nullopt, ImportStatus::skipped, "空的", true, false}));
}

// A single bad entry must fail the import list as a whole; the good item ahead of it is not
// returned on its own.
TEST(ImportItemRecord, OneBadItemFailsTheWholeList) {
  // This text is 77 characters long. With the opening bracket and the ", " after it, the bad entry
  // starts at column 81, the column expected for missing fields and wrong item counts; editing it
  // means recounting the table.
  const char* good = R"({"src": "s", "status": "imported", "folder": false, "needs_attention": false})";
  struct Case {
    const char* json;
    const char* want;  // the start of the error text
  } cases[] = {
      {R"({"src": "s", "status": "imported", "needs_attention": false})", "第 1 行第 81 列：缺少字段「[1].folder」"},
      {R"({"src": "s", "status": "imported", "folder": false})", "第 1 行第 81 列：缺少字段「[1].needs_attention」"},
      {R"({"status": "imported", "folder": false, "needs_attention": false})", "第 1 行第 81 列：缺少字段「[1].src」"},
      {R"({"src": "s", "status": "Imported", "folder": false, "needs_attention": false})",
       "第 1 行第 113 列：字段「[1].status」不能是「Imported」，该是 `imported`, `converted`, `skipped` 中的一个"},
      {R"({"src": "s", "status": {"skipped": 1}, "folder": false, "needs_attention": false})",
       "第 1 行第 104 列：字段「[1].status」该是规定的几个词之一，这里却是一组「键: 值」"},
      {R"({"src": "s", "status": "imported", "folder": 1, "needs_attention": false})",
       "第 1 行第 127 列：字段「[1].folder」该是布尔值 true 或 false，这里却是数字 1"},
      {R"({"src": "s", "src": "t", "status": "imported", "folder": false, "needs_attention": false})",
       "第 1 行第 103 列：字段「[1].src」写了两次"},
      {R"({"src": "s", "status": "imported", "reason": 3, "folder": false, "needs_attention": false})",
       "第 1 行第 127 列：字段「[1].reason」该是一段文本，这里却是数字 3"},
      {R"(["s", null, null, "imported", null, false])", "第 1 行第 81 列：字段「[1]」该有 7 项，这里却有 6 项"},
      {R"(["s", null, null, "imported", null, false, false, 1])", "第 1 行第 81 列：字段「[1]」该有 7 项，这里却有 8 项"},
  };
  for (const Case& c : cases) {
    auto items = items_of(std::string("[") + good + ", " + c.json + "]");
    ASSERT_FALSE(items) << c.json;
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix and the rest of the message stays free.
    EXPECT_EQ(items.error().message().rfind(c.want, 0), 0u) << c.json << " -> " << items.error().message();
  }
  // A valid item without the surrounding list is refused too; it is not taken as a list of one.
  auto not_list = items_of(good);
  EXPECT_FALSE(not_list);
}

TEST(PrecheckRecord, ReadsAllSevenFields) {
  auto p = read_precheck_text(R"({"files": 15, "bytes": 4096, "folders": 2, "formats": {"txt": 3, "md": 12},
      "cloud_placeholders": 0, "already_project": false, "over_limit": true, "later": "ignored"})");
  ASSERT_TRUE(p) << p.error().to_string();
  // The order of keys in formats does not matter: txt comes first in the text and md in the
  // expected value. The extra key "later" is ignored.
  EXPECT_EQ(*p, (Precheck{15, 4096, 2, {{"md", 12}, {"txt", 3}}, 0, false, true}));

  // Each entry breaks one rule: a missing field, a negative count, a list in place of the formats
  // map, a count written as text, 0 in place of false, and the array form, which import items
  // accept but this record does not.
  const char* bad[] = {
      R"({"files": 1, "bytes": 1, "folders": 0, "formats": {}, "cloud_placeholders": 0, "already_project": false})",
      R"({"files": -1, "bytes": 1, "folders": 0, "formats": {}, "cloud_placeholders": 0, "already_project": false,
          "over_limit": false})",
      R"({"files": 1, "bytes": 1, "folders": 0, "formats": [], "cloud_placeholders": 0, "already_project": false,
          "over_limit": false})",
      R"({"files": 1, "bytes": 1, "folders": 0, "formats": {"md": "1"}, "cloud_placeholders": 0,
          "already_project": false, "over_limit": false})",
      R"({"files": 1, "bytes": 1, "folders": 0, "formats": {}, "cloud_placeholders": 0, "already_project": 0,
          "over_limit": false})",
      R"([1, 1, 0, {}, 0, false, false])",
  };
  // Just the refusal is checked here, not the wording; the text of the entry is printed to show
  // which one got through.
  for (const char* json : bad) EXPECT_FALSE(read_precheck_text(json)) << json;
}

}  // namespace
