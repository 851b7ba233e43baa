// A stored record's reader's faults as the author reads them: every kind of fault, every shape a
// value should be or is, every fault of a document's writing, in both languages, whole in the
// window's language with the field, the line and the column; and the real readers' faults alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/record_fault.h"
#include "common/strict_json.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"
#include "project/import_item.h"
#include "project/precheck.h"
#include "project/yaml.h"

namespace {

using tessomar_common::Error;
using tessomar_common::FaultKind;
using tessomar_common::Problem;
using tessomar_common::RecordFault;
using tessomar_common::Shape;

// Every fault the readers can make, from the lists of kinds, shapes and problems: each kind once
// per shape it names, each problem once, with and without a place.
std::vector<RecordFault> every_fault(const std::string& field, const std::string& value) {
  std::vector<RecordFault> out;
  // A new RecordFault is made for each kind, so what one branch below clears or zeroes doesn't
  // carry over to the next kind.
  for (std::size_t k = 0; k < tessomar_common::kFaultKinds; ++k) {
    RecordFault f;
    f.kind = static_cast<FaultKind>(k);
    f.field = field;
    f.line = 3;
    f.column = 14;
    f.allowed = {"path", "kind"};
    f.count = 5;
    f.wanted = 7;
    f.found_text = value;
    // These two kinds are made once for each ordered pair of shapes, equal pairs included: kShapes
    // × kShapes records per kind, so a shape without words shows on whichever side it stands.
    if (f.kind == FaultKind::wrong_type || f.kind == FaultKind::out_of_range) {
      for (std::size_t e = 0; e < tessomar_common::kShapes; ++e) {
        for (std::size_t g = 0; g < tessomar_common::kShapes; ++g) {
          f.expected = static_cast<Shape>(e);
          f.found = static_cast<Shape>(g);
          out.push_back(f);
        }
      }
    } else if (f.kind == FaultKind::syntax) {
      for (std::size_t p = 0; p < tessomar_common::kProblems; ++p) {
        f.problem = static_cast<Problem>(p);
        out.push_back(f);
        f.begun_line = 2;
        f.begun_column = 9;
        out.push_back(f);
        // Only the lines go to 0 while the columns keep 14 and 9, so a line of 0 alone has to mean
        // that there is no place.
        f.begun_line = f.line = 0;
        out.push_back(f);
        f.line = 3;
      }
    } else {
      out.push_back(f);
      // The same fault once more without a field name, as for a fault of the record itself; the
      // English sentence then has to say “the record”.
      f.field.clear();
      out.push_back(f);
    }
  }
  return out;
}

// The library's words are the Chinese table's, key by key.
TEST(RecordFaultText, TheLibrarysChineseIsTheChineseTables) {
  tsm_i18n_test::Lang zh(false);
  for (const auto& [key, words] : tessomar_common::record_fault_texts()) {
    // An unknown key ends the test here, before tr is asked for it; a known key with other words
    // fails on its own and the loop goes on.
    ASSERT_TRUE(i18n::known_key(key)) << key;
    EXPECT_EQ(i18n::tr(key), words) << key;
  }
}

TEST(RecordFaultText, EveryFaultReadsWholeInEitherLanguageWithItsFieldAndPlace) {
  // Field and value are plain ASCII here, so a Chinese character in the English text can only come
  // from the sentence or from the wrap below.
  for (const RecordFault& f : every_fault("bytes", "x")) {
    // The Chinese text keeps this wrap as its lead, while the English text has to open with its
    // own words and drop the wrap.
    const Error e = Error::record(f).wrap("解析失败");
    const std::string words = tessomar_common::record_fault_words(f);
    {
      tsm_i18n_test::Lang zh(false);
      // The file name is passed in both languages, but only the English text is expected to show
      // it, as an ending in brackets.
      const std::string text = i18n::error_text(e, "tree.yaml");
      EXPECT_EQ(text, "解析失败: " + words);
      EXPECT_FALSE(tsm_i18n_test::has_english_sentence(text)) << text;
      EXPECT_EQ(i18n::error_phrase(e).text(), "记录读不懂：" + words);
      if (f.line != 0) {
        EXPECT_NE(text.find("第 3 行第 14 列"), std::string::npos) << text;
      }
      if (f.kind != FaultKind::syntax && f.kind != FaultKind::too_deep && !f.field.empty()) {
        EXPECT_NE(text.find("「bytes」"), std::string::npos) << text;
      }
    }
    tsm_i18n_test::Lang en(true);
    const std::string text = i18n::error_text(e, "tree.yaml");
    EXPECT_FALSE(tsm_i18n_test::has_cjk(text)) << text;
    EXPECT_TRUE(text.starts_with("The record can't be read: ")) << text;
    EXPECT_TRUE(text.ends_with(" (tree.yaml)")) << text;
    // The phrase is the same sentence without the file name, so the two may differ by that ending
    // alone.
    EXPECT_EQ(i18n::error_phrase(e).text() + " (tree.yaml)", text);
    if (f.line != 0) {
      EXPECT_NE(text.find("at line 3, column 14, "), std::string::npos) << text;
    }
    if (f.kind != FaultKind::syntax && f.kind != FaultKind::too_deep) {
      EXPECT_NE(text.find(f.field.empty() ? "the record" : "the field “bytes”"), std::string::npos) << text;
    }
  }
}

// A field or a value in Chinese is the author's own: it stands as it is in the English sentence,
// and no placeholder is left unfilled in either language.
TEST(RecordFaultText, AuthorsNamesStandAsTheyAreAndNoPlaceholderIsLeft) {
  for (const RecordFault& f : every_fault("nodes.甲.组合自", "第三章")) {
    const Error e = Error::record(f);
    for (const bool english : {false, true}) {
      tsm_i18n_test::Lang lang(english);
      const std::string text = i18n::error_text(e);
      // Neither the field, the value nor the allowed words hold a brace, so one found here is a
      // placeholder that nothing filled.
      EXPECT_EQ(text.find('{'), std::string::npos) << text;
      if (f.kind != FaultKind::syntax && f.kind != FaultKind::too_deep && !f.field.empty()) {
        EXPECT_NE(text.find("nodes.甲.组合自"), std::string::npos) << text;
      }
      // These are the faults held to quoting found_text: a word that isn't one of those allowed,
      // and a wrong-typed value that was found to be a text.
      if (f.kind == FaultKind::unknown_word || (f.kind == FaultKind::wrong_type && f.found == Shape::text)) {
        EXPECT_NE(text.find("第三章"), std::string::npos) << text;
      }
    }
  }
}

// What the readers make of damaged records: each fault a record reader meets, in both languages.
TEST(RecordFaultText, TheReadersFaultsReachTheAuthorInTheWindowsLanguage) {
  namespace format = tessomar_project::format;
  namespace model = tessomar_project::model;
  namespace sj = tessomar_common::strict_json;
  // Gives the strict parser's fault when the text isn't JSON, else the fault `read` makes of the
  // parsed value. A reader that accepts the damaged text fails the test, and a plain message takes
  // the place of the error it doesn't have.
  const auto json = [](std::string_view text, auto read) -> Error {
    tessomar_common::Result<sj::Value> v = sj::parse(text);
    if (!v) return std::move(v).error();
    auto r = read(*v);
    EXPECT_FALSE(r) << text;
    return r ? Error::msg("read") : std::move(r).error();
  };
  const auto tree = [](std::string_view text) {
    auto r = format::parse_tree_yaml(text);
    EXPECT_FALSE(r) << text;
    return r ? Error::msg("read") : std::move(r).error();
  };
  const auto project = [](std::string_view text) {
    auto r = format::parse_project_yaml(text);
    EXPECT_FALSE(r) << text;
    return r ? Error::msg("read") : std::move(r).error();
  };
  // `en` leaves out the sentence's opening, which the loop below adds; `zh` is the full text.
  struct Case {
    const char* what;
    Error e;
    const char* zh;
    const char* en;
  };
  // The errors are made before a language is set, so they must carry the fault and not finished
  // words. Columns count from 1. A YAML value is placed where it begins: the m of “many” stands at
  // column 12. A JSON text is placed at its closing quote: "3" fills columns 11 to 13 and is
  // reported at 13. The record cut short has 12 characters, so its end is column 13.
  const Case cases[] = {
      {"a wrong-typed field of tree.yaml", tree("nodes:\n  a:\n    path: a.md\n    kind: file\n    bytes: many\n"),
       "第 5 行第 12 列：字段「nodes.a.bytes」该是不小于 0 的整数，这里却是文本「many」",
       "at line 5, column 12, the field “nodes.a.bytes” should be a whole number of 0 or more, but it's the text "
       "“many”"},
      {"a missing field of tree.yaml", tree("nodes:\n  x: {kind: file}\n"), "第 2 行第 6 列：缺少字段「nodes.x.path」",
       "at line 2, column 6, the field “nodes.x.path” is missing"},
      {"a field twice in project.yaml", project("id: a\ntitle: b\ntitle: c\nformat: '1'\n"),
       "第 3 行第 1 列：字段「title」写了两次", "at line 3, column 1, the field “title” is given twice"},
      {"a number out of range", tree("nodes:\n  a: {path: a.md, kind: file, mtime: -4}\n"),
       "第 2 行第 38 列：字段「nodes.a.mtime」的值 -4 超出了范围，该是不小于 0 的整数",
       "at line 2, column 38, the field “nodes.a.mtime” holds -4, which is out of range: it should be a whole number "
       "of 0 or more"},
      {"a tab opening a line of tree.yaml", tree("nodes:\n\ta: 1\n"),
       "第 2 行第 1 列：有一个字符不能出现在这里（这一段从第 2 行第 1 列开始）",
       "at line 2, column 1, a character here can't stand where it is (this part begins at line 2, column 1)"},
      {"bytes that are not UTF-8", tree("nodes: {}\n\xFF"), "不是 UTF-8 文本", "it isn't UTF-8 text"},
      {"an import record without its status",
       json(R"({"src": "/a.md", "folder": false, "needs_attention": false})", model::read_import_item),
       "第 1 行第 1 列：缺少字段「status」", "at line 1, column 1, the field “status” is missing"},
      {"an import status of another word",
       json(R"({"src": "/a.md", "status": "eaten", "folder": false, "needs_attention": false})",
            model::read_import_item),
       "第 1 行第 34 列：字段「status」不能是「eaten」，该是 `imported`, `converted`, `skipped` 中的一个",
       "at line 1, column 34, the field “status” can't be “eaten”; it should be one of `imported`, `converted`, "
       "`skipped`"},
      {"an import record of six items", json(R"(["/a.md", null, null, "imported", null, false])", model::read_import_item),
       "第 1 行第 1 列：这份记录该有 7 项，这里却有 6 项", "at line 1, column 1, the record should have 7 items, but it has 6"},
      {"a precheck with a text for a count",
       json(R"({"files": "3", "bytes": 1, "folders": 0, "formats": {}, "cloud_placeholders": 0,
                "already_project": false, "over_limit": false})",
            model::read_precheck),
       "第 1 行第 13 列：字段「files」该是不小于 0 的整数，这里却是文本「3」",
       "at line 1, column 13, the field “files” should be a whole number of 0 or more, but it's the text “3”"},
      {"a JSON record cut short", json(R"({"files": 3,)", model::read_precheck),
       "第 1 行第 13 列：文本在一段没写完的地方就结束了", "at line 1, column 13, the text ends before a part of it is finished"},
      {"a JSON word without quotes", json(R"({"files": three})", model::read_precheck),
       "第 1 行第 12 列：有一个词不是 JSON 的写法（文本要加引号）",
       "at line 1, column 12, a word here isn't written as JSON (a text needs quotes)"},
  };
  for (const Case& c : cases) {
    // Stops at the first error that carries no record fault and prints what it says, since the
    // wording checks below assume one.
    ASSERT_NE(c.e.record_fault(), nullptr) << c.what << ": " << c.e.to_string();
    {
      tsm_i18n_test::Lang zh(false);
      EXPECT_EQ(i18n::error_text(c.e), c.zh) << c.what;
    }
    tsm_i18n_test::Lang en(true);
    EXPECT_EQ(i18n::error_text(c.e), std::string("The record can't be read: ") + c.en) << c.what;
  }
}

}  // namespace
