// The stand-in's previews and exports, run as whole processes with the real Typst, pdftoppm and
// pandoc, and read back with poppler's and pandoc's own readers.

#include <sys/stat.h>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <set>

#include "common/card_text.h"
#include "common/tests/support.h"
#include "common/utf8.h"
#include "companion/tests/run_standin.h"
#include "companion/word_reference.h"
#include "export/book.h"
#include "export/tests/neighbours.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tessomar_project::Project;
using tsm_test::Ran;

class Typeset : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    auto p = Project::create(root_, "\u4e66");
    ASSERT_TRUE(p);
    project_.emplace(std::move(*p));
  }
  std::string add(const std::optional<std::string>& parent, const std::string& title, const std::string& body,
                  const std::string& format) {
    auto id = project_->add_card_fmt(parent, title, body, false, format);
    EXPECT_TRUE(id) << id.error().to_string();
    return id ? *id : std::string();
  }
  Ran run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--json", "--project", root_.string()});
    return tsm_test::run_standin(args);
  }
  // The stand-in's own working folders left in the runtime folder.
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (const std::string& name : tsm_test::list_dir(runtime_))
      if (name.starts_with("tsm-typeset-")) out.push_back(name);
    return out;
  }

  tsm_test::TempDir dir_;
  fs::path runtime_ = dir_ / "run";
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"TESSOMAR_ROOT", (dir_ / "data").string()},
                          {"XDG_RUNTIME_DIR", runtime_.string()}};
  fs::path root_ = dir_ / "\u4e66";
  std::optional<Project> project_;
};

TEST_F(Typeset, CardPreviewGivesPagesAndLinksAndReadsNothingOutsideItsSources) {
  const std::string card = add(std::nullopt, "\u516c\u5f0f",
                               "= \u516c\u5f0f\n\u770b #link(\"https://example.com\")[\u7f51\u7ad9]\u3002$x^2$\n", "typ");
  // A folder a dead run of the stand-in left behind is removed by the next run.
  fs::create_directories(runtime_ / "tsm-typeset-4194305-abcdef");
  const fs::path out = runtime_ / "card-1";
  Ran r = run({"preview-typst", "--card", card, "--out-dir", out.string(), "--page-width-px", "400"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const json answer = json::parse(r.out);
  EXPECT_EQ(answer["pages"], 1);
  EXPECT_EQ(answer["page_w"], 400);
  EXPECT_EQ(answer["truncated"], false);
  EXPECT_EQ(tsm_test::list_dir(out), std::vector<std::string>{"page-1.png"});
  ASSERT_EQ(answer["links"].size(), 1u);
  const json& link = answer["links"][0];
  EXPECT_EQ(link["url"], "https://example.com");
  EXPECT_EQ(link["page"], 1);
  for (const char* k : {"x", "y", "w", "h"}) EXPECT_TRUE(link[k] > 0.0 && link[k] < 1.0) << k;
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  // Outside files are out of reach, by an absolute path or by climbing out.
  tsm_test::write_file(dir_ / "secret.txt", "secret");
  struct Case {
    std::string body;
    std::string said;
  };
  const Case cases[] = {
      {"#read(\"" + (dir_ / "secret.txt").string() + "\")", "file not found"},
      {"#read(\"../../../../../../../../" + (dir_ / "secret.txt").relative_path().string() + "\")", "outside of project root"},
      {"#read(\"/etc/hostname\")", "file not found"},
  };
  for (const Case& c : cases) {
    const std::string reader = add(std::nullopt, "\u8bfb", c.body, "typ");
    Ran refused = run({"preview-typst", "--card", reader, "--out-dir", (runtime_ / ("r-" + reader)).string()});
    EXPECT_EQ(refused.exit_code, 1) << c.body;
    EXPECT_NE(refused.out.find(c.said), std::string::npos) << c.body << "\n" << refused.out;
  }

  const std::string md = add(std::nullopt, "\u5f00\u5934", "\u7b2c\u4e00\u53e5\u3002\n", "md");
  Ran plain = run({"preview-typst", "--card", md, "--out-dir", (runtime_ / "card-2").string()});
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_EQ(json::parse(plain.out)["error"]["code"], "preview.not_typst");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(Typeset, BookPreviewNamesACardThatFailsAndTypesetsTheRest) {
  auto folder = project_->add_card(std::nullopt, "\u7b2c\u4e00\u7ae0", "", true);
  ASSERT_TRUE(folder);
  add(*folder, "\u5f00\u5934", "\u7b2c\u4e00\u53e5\uff0c\u770b[\u4fe1](mailto:a@example.com)\u3002\n", "md");
  const std::string bad = add(*folder, "\u574f\u7684", "#bad(\n", "typ");
  add(std::nullopt, "\u7b14\u8bb0", "\u4e0d\u5728\u4f5c\u54c1\u91cc\u3002\n", "md");
  ASSERT_TRUE(project_->set_work_root(*folder));

  const fs::path out = runtime_ / "book-1";
  Ran r = run({"preview-book", "--out-dir", out.string(), "--template", "book", "--page-width-px", "300"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const json answer = json::parse(r.out);
  ASSERT_GE(answer["pages"], 1);
  EXPECT_EQ(tsm_test::list_dir(out).size(), answer["pages"].get<std::size_t>());
  EXPECT_EQ(answer["page_w"], 300);
  EXPECT_EQ(answer["truncated"], false);
  EXPECT_EQ(answer["words"], 31);  // the visible characters of the Markdown card's source
  ASSERT_EQ(answer["unreadable"].size(), 1u);
  EXPECT_EQ(answer["unreadable"][0]["id"], bad);
  EXPECT_EQ(answer["unreadable"][0]["title"], "\u574f\u7684");
  EXPECT_FALSE(answer["unreadable"][0]["why"].get<std::string>().empty());
  ASSERT_EQ(answer["links"].size(), 1u);
  EXPECT_EQ(answer["links"][0]["url"], "mailto:a@example.com");

  // A name that cannot be a style's key names no layout at all (a key could be a deleted style's).
  Ran unknown = run({"preview-book", "--out-dir", (runtime_ / "book-2").string(), "--template", "Poster"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(json::parse(unknown.out)["error"]["code"], "usage.unknown_template");
  Ran gone = run({"preview-book", "--out-dir", (runtime_ / "book-3").string(), "--template=", "--scope", "nothing"});
  EXPECT_EQ(gone.exit_code, 1);
  EXPECT_EQ(json::parse(gone.out)["error"]["code"], "preview.scope_gone");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(Typeset, PdfExportLandsBesideEarlierOnesAndSaysWhatItSays) {
  add(std::nullopt, "\u5f00\u5934", "# \u5f00\u5934\n\nOpening line, see [the end](#nowhere).\n", "md");
  add(std::nullopt, "\u5c0f\u9875", "#set page(paper: \"a5\")\nSmall page text.\n", "typ");
  const fs::path out = dir_ / "exports" / "new";
  auto pdf = [&] {
    return run({"pdf", "--out-dir", out.string(), "--title=-../\u4e66/x", "--template", "academic"});
  };
  Ran first = pdf();
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  const json landed = json::parse(first.out);
  EXPECT_EQ(fs::path(landed["path"].get<std::string>()).parent_path(), out);
  EXPECT_EQ(landed["renamed"], false);
  EXPECT_EQ(landed["page_setup_yielded"], json::array({"\u5c0f\u9875"}));
  EXPECT_EQ(landed["dangling_anchors"], json::array({"#nowhere"}));
  Ran second = pdf();
  ASSERT_EQ(second.exit_code, 0) << second.out;
  const json again = json::parse(second.out);
  EXPECT_EQ(again["renamed"], true);
  EXPECT_NE(again["path"], landed["path"]);
  EXPECT_EQ(tsm_test::list_dir(out).size(), 2u);

  Ran info = tsm_test::run_program("/usr/bin/pdfinfo", {landed["path"].get<std::string>()});
  const std::size_t pages = info.out.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info.out;
  EXPECT_EQ(std::stoi(info.out.substr(pages + 6)), 1) << info.out;
  EXPECT_NE(info.out.find("Typst 0.14.2"), std::string::npos) << info.out;
  Ran text = tsm_test::run_program("/usr/bin/pdftotext", {landed["path"].get<std::string>(), "-"});
  EXPECT_NE(text.out.find("Opening line, see the end"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Small page text."), std::string::npos) << text.out;
}

TEST_F(Typeset, AFormulaTypstRefusesCostsThatFormulaAndTheAnswerNamesItsCard) {
  // The double-bar matrix once stopped the whole export; what the conversion refuses is a
  // placeholder named with its card; the author's characters print as typed.
  add(std::nullopt, "\u77e9\u9635", "$$\\begin{Vmatrix}a&b\\\\c&d\\end{Vmatrix}$$\n\nthen $x<-1$, $0!=1$, $|x||y|$.\n", "md");
  add(std::nullopt, "\u574f\u5f0f", "before $\\unknowncmd{x}$ after\n", "md");
  const fs::path out = dir_ / "exports";
  Ran r = run({"pdf", "--out-dir", out.string(), "--title", "\u516c\u5f0f"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const json landed = json::parse(r.out);
  EXPECT_EQ(landed["unrendered_formulas"], json::array({"\u574f\u5f0f\uff1a\\unknowncmd{x}"}));
  const Ran text = tsm_test::run_program("/usr/bin/pdftotext", {landed["path"].get<std::string>(), "-"});
  EXPECT_NE(text.out.find("\u2016"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("after"), std::string::npos) << text.out;
  for (std::string_view changed : {"\u2190", "\u2260", "\u2016\U0001D466"}) EXPECT_EQ(text.out.find(changed), std::string::npos) << changed;

  // Whatever Typst refuses of what the conversion wrote: the typesetter puts the formula's
  // placeholder in its place, typesets the rest and names it.
  const fs::path root = dir_ / "job" / "src";
  fs::create_directories(root);
  const std::string refused = "#box[$mat(delim: \"||\", a)$]";
  const json job = {{"root", root.string()}, {"fonts", json::array()}, {"pdf", (dir_ / "job" / "out.pdf").string()},
                    {"preamble", ""},
                    {"pieces", json::array({{{"text", "kept " + refused + "; and $x$ too"},
                                             {"formulas", json::array({{{"typst", refused}, {"placeholder", "PLACEHOLDER"},
                                                                        {"name", "\u5361\uff1ax"}}})}}})}};
  tsm_test::write_file(dir_ / "job" / "job.json", job.dump());
  tsm_test::write_file(root / "main.typ", "kept " + refused + "; and $x$ too");
  const Ran typeset = tsm_test::run_program(TSM_NODE, {TSM_TYPESET_SCRIPT, TSM_DEPS_DIR "/typst/node_modules/@myriaddreamin/typst-ts-node-compiler",
                                                       (dir_ / "job" / "job.json").string()});
  const json answer = json::parse(typeset.out, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << typeset.out << typeset.err;
  EXPECT_EQ(answer["pages"], 1) << typeset.out;
  EXPECT_EQ(answer["refused_formulas"], json::array({"\u5361\uff1ax"}));
  const Ran made = tsm_test::run_program("/usr/bin/pdftotext", {(dir_ / "job" / "out.pdf").string(), "-"});
  EXPECT_NE(made.out.find("kept PLACEHOLDER; and"), std::string::npos) << made.out;
}

TEST_F(Typeset, TheBookLayoutOpensWithACoverBearingTheTitle) {
  add(std::nullopt, "\u7b2c\u4e00\u7ae0", "\u6b63\u6587\u3002\n", "md");
  const fs::path out = dir_ / "exports";
  for (const char* layout : {"book", "essay"}) {
    Ran r = run({"pdf", "--out-dir", out.string(), "--title", " \u6625\u6c5f #*\"\u82b1\u6708\"* ", "--template", layout});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string pdf = json::parse(r.out)["path"].get<std::string>();
    const std::string first = tsm_test::run_program("/usr/bin/pdftotext", {"-f", "1", "-l", "1", pdf, "-"}).out;
    const std::string all = tsm_test::run_program("/usr/bin/pdftotext", {pdf, "-"}).out;
    if (std::string(layout) == "book") {
      // The title as written, alone on its page; the chapter starts on the next, numbered 1.
      EXPECT_EQ(tessomar_common::utf8::trim(first), "\u6625\u6c5f #*\"\u82b1\u6708\"*") << first;
      const std::string second = tsm_test::run_program("/usr/bin/pdftotext", {"-f", "2", "-l", "2", pdf, "-"}).out;
      EXPECT_NE(second.find("\u6b63\u6587\u3002"), std::string::npos) << second;
      EXPECT_NE(second.find("\n1\n"), std::string::npos) << second;
    } else {
      EXPECT_EQ(all.find("\u82b1\u6708"), std::string::npos) << all;
    }
  }
}

TEST_F(Typeset, WordEbookAndMarkdownSayWhatThePdfSaysOrRefuseTypstCards) {
  add(std::nullopt, "\u5f00\u5934",
      "# \u5f00\u5934\n\n\"Straight\" -- quotes ~~gone~~ $x$ ![p](/etc/hostname)<img src=\"/etc/hostname\">\n\n"
      "<div>\n*kept* <img src=\"/etc/hostname\" alt=\"h\">\n</div>\n\nThis is <xmp> not okay\n\n<div>\n<TITLE>t</TITLE>\n</div>\n",
      "md");
  const fs::path out = dir_ / "exports";
  for (const char* command : {"docx", "ebook", "export-md"}) {
    Ran r = run({command, "--out-dir", out.string(), "--title", "\u4e66", "--template", "book"});
    EXPECT_EQ(r.exit_code, 2) << command;  // only a PDF has a layout
    r = run({command, "--out-dir", out.string(), "--title", "\u4e66"});
    ASSERT_EQ(r.exit_code, 0) << command << r.out << r.err;
    const fs::path path = json::parse(r.out)["path"].get<std::string>();
    if (std::string(command) == "export-md") {
      EXPECT_EQ(path.filename(), "\u4e66.md");
      EXPECT_NE(tsm_test::read_file(path).find("\"Straight\" -- quotes"), std::string::npos);
      continue;
    }
    Ran back = tsm_test::run_program("/usr/bin/pandoc", {"--to=plain", path.string()});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_NE(back.out.find("\"Straight\" -- quotes ~~gone~~ x \u3014\u56fe\uff1ap\u3015"), std::string::npos) << command << back.out;
    // An HTML block keeps its text, as the typeset book does.
    EXPECT_NE(back.out.find("*kept* \u3014\u56fe\uff1ah\u3015"), std::string::npos) << command << back.out;
    // The tags GitHub's tag filter disallows are shown as text, inline and in a block.
    EXPECT_NE(back.out.find("This is <xmp> not okay"), std::string::npos) << command << back.out;
    EXPECT_NE(back.out.find("<TITLE>t</TITLE>"), std::string::npos) << command << back.out;
    // A zip's directory names its members in the clear: nothing was fetched into the document.
    EXPECT_EQ(tsm_test::read_file(path).find("media/"), std::string::npos) << command;
  }

  add(std::nullopt, "\u516c\u5f0f", "$x$\n", "typ");
  Ran refused = run({"docx", "--out-dir", out.string(), "--title", "\u4e66"});
  EXPECT_EQ(refused.exit_code, 1);
  const json error = json::parse(refused.out)["error"];
  EXPECT_EQ(error["code"], "export.typst_cards");
  EXPECT_NE(error["message"].get<std::string>().find("\u300c\u516c\u5f0f\u300d"), std::string::npos);
}

// Every card an export leaves out is named, whatever the reason: a card whose name is not UTF-8
// text and a folder that is a link (for every card in it), which the book's walk never takes in,
// and a card with a line past the bound of a line; within a scope, only what lies inside it.
TEST_F(Typeset, AnExportNamesEveryCardItLeavesOut) {
  add(std::nullopt, "\u5f00\u5934", "\u6b63\u6587\u3002\n", "md");
  add(std::nullopt, "\u957f", std::string(tessomar_common::card_text::kLineBytes + 1, 'x') + "\n", "md");
  tsm_test::write_file(root_ / "bad\xff.md", "\u540d\u5b57\u4e0d\u662f\u6587\u5b57\n");
  fs::create_directories(dir_ / "elsewhere");
  tsm_test::write_file(dir_ / "elsewhere" / "x.md", "\u522b\u5904\u7684\u5361\n");
  fs::create_symlink(dir_ / "elsewhere", root_ / "linked");
  fs::create_directories(root_ / "part");
  tsm_test::write_file(root_ / "part" / "in.md", "\u90e8\u5206\n");
  auto reopened = Project::open_impl(root_, false);
  ASSERT_TRUE(reopened);
  project_.emplace(std::move(*reopened));

  const fs::path out = dir_ / "exports";
  Ran whole = run({"export-md", "--out-dir", out.string(), "--title", "whole"});
  ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
  std::vector<std::string> left_out = json::parse(whole.out)["left_out_cards"].get<std::vector<std::string>>();
  std::sort(left_out.begin(), left_out.end());
  EXPECT_EQ(left_out, (std::vector<std::string>{"bad\ufffd.md", "linked/", "\u957f"}));
  EXPECT_EQ(tsm_test::read_file(json::parse(whole.out)["path"].get<std::string>()).find("xxxx"), std::string::npos);

  std::string part;
  for (const auto& [id, meta] : project_->tree().nodes)
    if (meta.path == "part") part = id;
  ASSERT_FALSE(part.empty());
  Ran scoped = run({"export-md", "--out-dir", out.string(), "--title", "part", "--scope", part});
  ASSERT_EQ(scoped.exit_code, 0) << scoped.out << scoped.err;
  EXPECT_EQ(json::parse(scoped.out)["left_out_cards"], json::array());
}

TEST_F(Typeset, EveryFormatNamesTheCardsItCouldNotReadAndStatisticsCountThem) {
  add(std::nullopt, "\u5f00\u5934", "\u6b63\u6587\u3002\n", "md");
  // A link out of the project, a FIFO and a sparse file far over any card's size.
  tsm_test::write_file(dir_ / "outside.md", "\u5916\u9762\u7684\u79d8\u5bc6\n");
  fs::create_symlink(dir_ / "outside.md", root_ / "a.md");
  ASSERT_EQ(::mkfifo((root_ / "b.md").c_str(), 0600), 0);
  tsm_test::write_file(root_ / "c.md", "");
  fs::resize_file(root_ / "c.md", std::uintmax_t{64} << 30);
  auto reopened = Project::open_impl(root_, false);
  ASSERT_TRUE(reopened);
  project_.emplace(std::move(*reopened));

  const fs::path out = dir_ / "exports";
  for (const char* command : {"pdf", "docx", "ebook", "export-md"}) {
    Ran r = run({command, "--out-dir", out.string(), "--title", command});
    ASSERT_EQ(r.exit_code, 0) << command << r.out << r.err;
    const json landed = json::parse(r.out);
    std::vector<std::string> left_out = landed["left_out_cards"].get<std::vector<std::string>>();
    std::sort(left_out.begin(), left_out.end());
    EXPECT_EQ(left_out, (std::vector<std::string>{"a", "b", "c"})) << command;
    if (std::string(command) == "export-md") {
      const std::string text = tsm_test::read_file(landed["path"].get<std::string>());
      EXPECT_NE(text.find("\u6b63\u6587\u3002"), std::string::npos);
      EXPECT_EQ(text.find("\u79d8\u5bc6"), std::string::npos);
    }
  }
  // The book's preview names them among its unreadable cards, with why.
  Ran preview = run({"preview-book", "--out-dir", (runtime_ / "book").string()});
  ASSERT_EQ(preview.exit_code, 0) << preview.out << preview.err;
  std::vector<std::string> unreadable;
  const json previewed = json::parse(preview.out);
  for (const json& card : previewed["unreadable"]) {
    unreadable.push_back(card["title"].get<std::string>());
    EXPECT_FALSE(card["why"].get<std::string>().empty());
  }
  std::sort(unreadable.begin(), unreadable.end());
  EXPECT_EQ(unreadable, (std::vector<std::string>{"a", "b", "c"}));
  Ran stats = run({"projects", "stats"});
  ASSERT_EQ(stats.exit_code, 0) << stats.out;
  const json figures = json::parse(stats.out);
  EXPECT_EQ(figures["cards"], 4);
  EXPECT_EQ(figures["unreadable"], 3);
  EXPECT_EQ(figures["uncounted"], 0);
}

TEST_F(Typeset, ListsNestedDeeperThanAReaderFollowsAreFlattenedAndSaidSo) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "- ";
  add(std::nullopt, "\u6df1", deep + "x\n", "md");
  add(std::nullopt, "\u6d45", "- a\n  - b\n", "md");
  const fs::path out = dir_ / "exports";
  for (const char* command : {"pdf", "docx", "ebook"}) {
    Ran r = run({command, "--out-dir", out.string(), "--title", command});
    ASSERT_EQ(r.exit_code, 0) << command << r.out << r.err;
    const json landed = json::parse(r.out);
    EXPECT_EQ(landed["flattened_cards"], json::array({"\u6df1"})) << command;
    const std::string path = landed["path"].get<std::string>();
    if (std::string(command) == "pdf") {
      // One page: the levels holding only the next level are gone, not ten thousand empty items.
      Ran info = tsm_test::run_program("/usr/bin/pdfinfo", {path});
      EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    } else {
      Ran back = tsm_test::run_program("/usr/bin/pandoc", {"--to=plain", path});
      EXPECT_NE(back.out.find("x"), std::string::npos) << command;
    }
  }
}

std::string without_spaces_beside_chinese(std::string_view text) {
  std::string out;
  char32_t before = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    const char32_t c = tessomar_common::utf8::next(text, at);
    if (c == ' ') {
      std::size_t peek = at;
      const char32_t after = peek < text.size() ? tessomar_common::utf8::next(text, peek) : 0;
      if (before >= 0x2E80 || after >= 0x2E80) continue;
    }
    out.append(text.substr(from, at - from));
    before = c;
  }
  return out;
}

TEST_F(Typeset, ALineBreakBetweenChineseCharactersIsNoSpaceInEveryFormat) {
  // Emphasis between does not matter; a Latin word, a digit or code beside Chinese text joins it
  // too; Latin and Korean words between themselves keep it.
  add(std::nullopt, "\u65ad\u884c",
      "\u3002\n\u7532\n\u4e59\u4e19\u4e01\n\nLatin\nwords \u4e2d\nx\n\n**\u7532**\n*\u4e59*\u4e19 "
      "\ud55c\uad6d\n\uc5b4 \u7532\n`\u4e59`\n\n"
      // Quotation marks, dashes and ellipses beside Chinese characters are Chinese marks.
      "\u4ed6\u8bf4\uff1a\n\u201c\u8d70\u5427\u3002\u201d\n\u4ed6\u70b9\u5934\u2014\u2014\n\u6ca1\u8bf4\u8bdd\u2026\u2026\n\u7136\u540e\n\n"
      "\u7528Typst\uff0c\nLaTeX \u300a\nTeX\u300b\u7b2c\n3\n\u7ae0\n",
      "md");
  const std::string joined[] = {"\u3002\u7532\u4e59\u4e19\u4e01", "Latin words \u4e2dx",
                                "\u7532\u4e59\u4e19 \ud55c\uad6d \uc5b4 \u7532\u4e59",
                                "\u7528Typst\uff0cLaTeX \u300aTeX\u300b\u7b2c3\u7ae0",
                                "\u4ed6\u8bf4\uff1a\u201c\u8d70\u5427\u3002\u201d\u4ed6\u70b9\u5934\u2014\u2014\u6ca1\u8bf4\u8bdd\u2026\u2026\u7136\u540e"};
  const fs::path out = dir_ / "exports";
  for (const char* command : {"pdf", "docx", "ebook"}) {
    Ran r = run({command, "--out-dir", out.string(), "--title", "\u65ad\u884c"});
    ASSERT_EQ(r.exit_code, 0) << command << r.out << r.err;
    const std::string path = json::parse(r.out)["path"].get<std::string>();
    const Ran text = std::string(command) == "pdf" ? tsm_test::run_program("/usr/bin/pdftotext", {path, "-"})
                                                   : tsm_test::run_program("/usr/bin/pandoc", {"--to=plain", "--wrap=none", path});
    // The page puts a quarter of an em of its own between Chinese and Latin text, which a reader
    // copies as a space: on the page, spaces beside Chinese text are not told apart.
    const bool page = std::string(command) == "pdf";
    const std::string shown = page ? without_spaces_beside_chinese(text.out) : text.out;
    for (const std::string& line : joined) {
      EXPECT_NE(shown.find(page ? without_spaces_beside_chinese(line) : line), std::string::npos) << command << ": " << text.out;
    }
  }
}

// One part of a zip file (a Word or e-book file), "" when it has none of that name.
std::string zip_part(const std::string& path, std::string_view name) {
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  std::string out;
  if (archive_read_open_filename(a, path.c_str(), 1 << 16) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
      if (archive_entry_pathname(entry) != name) continue;
      char chunk[1 << 14];
      for (la_ssize_t n; (n = archive_read_data(a, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
      break;
    }
  }
  archive_read_free(a);
  return out;
}

// Word and the e-book say the book's language, Chinese or English by its text; indent their
// paragraphs by two characters as the PDF's pages do; Word numbers its pages and names the author,
// and the e-book's paragraphs are in its language.
TEST_F(Typeset, WordAndEbookCarryTheBooksLanguageIndentPageNumbersAndAuthor) {
  struct Book {
    std::string body;
    std::string lang;
  };
  const Book books[] = {
      {"\u8239\u592b\u8001\u5468\u6447\u7740\u6a79\u3002\n\n\u7b2c\u4e8c\u6bb5\uff0c\u63d0\u5230 Typst \u548c LaTeX\u3002\n", "zh-CN"},
      {"The ferryman rowed on.\n\nA second paragraph, with one word of Chinese: \u8239.\n", "en"},
  };
  ASSERT_TRUE(project_->set_author(std::string("\u5468\u8001")));
  const fs::path out = dir_ / "exports";
  int n = 0;
  for (const Book& book : books) {
    const std::string title = "book" + std::to_string(n++);
    auto folder = project_->add_card_fmt(std::nullopt, title, "", true, "md");
    ASSERT_TRUE(folder) << folder.error().to_string();
    add(*folder, "\u4e66", book.body, "md");
    const std::string card = *folder;
    Ran word = run({"docx", "--out-dir", out.string(), "--title", title, "--scope", card});
    ASSERT_EQ(word.exit_code, 0) << word.out << word.err;
    const std::string docx = json::parse(word.out)["path"].get<std::string>();
    const std::string styles = zip_part(docx, "word/styles.xml");
    EXPECT_NE(styles.find("w:val=\"" + book.lang + "\""), std::string::npos) << styles.substr(0, 2000);
    EXPECT_NE(styles.find("w:eastAsia=\"zh-CN\""), std::string::npos);
    EXPECT_NE(styles.find("<w:ind w:firstLineChars=\"200\" />"), std::string::npos);
    const std::string document = zip_part(docx, "word/document.xml");
    EXPECT_NE(document.find("<w:footerReference"), std::string::npos) << document;
    EXPECT_NE(zip_part(docx, "word/footer1.xml").find(" PAGE "), std::string::npos);
    EXPECT_NE(zip_part(docx, "docProps/core.xml").find("\u5468\u8001</dc:creator>"), std::string::npos)
        << zip_part(docx, "docProps/core.xml");

    Ran ebook = run({"ebook", "--out-dir", out.string(), "--title", title, "--scope", card});
    ASSERT_EQ(ebook.exit_code, 0) << ebook.out << ebook.err;
    const std::string epub = json::parse(ebook.out)["path"].get<std::string>();
    EXPECT_NE(zip_part(epub, "EPUB/content.opf").find("<dc:language>" + book.lang + "</dc:language>"), std::string::npos);
    EXPECT_NE(zip_part(epub, "EPUB/text/ch001.xhtml").find("xml:lang=\"" + book.lang + "\""), std::string::npos);
    EXPECT_NE(zip_part(epub, "EPUB/styles/stylesheet1.css").find("p:not([class]) { text-indent: 2em; }"), std::string::npos);
  }
}

// A default reference document other than the one the changes are made for is said, not passed on
// unchanged: neither bytes that are no zip file nor a document already changed.
TEST(WordReference, RefusesADefaultItDoesNotKnow) {
  const Ran fetched = tsm_test::run_program("/usr/bin/pandoc", {"--print-default-data-file", "reference.docx"});
  ASSERT_EQ(fetched.exit_code, 0) << fetched.err;
  auto changed = tessomar_standin::word_reference(fetched.out);
  ASSERT_TRUE(changed) << changed.error().to_string();
  EXPECT_FALSE(tessomar_standin::word_reference(*changed));
  EXPECT_FALSE(tessomar_standin::word_reference("not a zip file"));
}

// Word and the e-book join the lines of every pair of neighbours as the PDF does: no space where
// either side is Chinese, a space where both are Latin.
TEST_F(Typeset, WordAndEbookJoinLinesBesideEveryNeighbourAsThePdfDoes) {
  const std::vector<exporter::neighbours::Piece> pieces = exporter::neighbours::pieces();
  // What a reader's plain text shows of a piece: its text without the marks of emphasis, code,
  // formulas and links.
  auto shown = [](std::string piece) {
    if (piece.starts_with("[")) piece = piece.substr(1, piece.find(']') - 1);
    std::erase_if(piece, [](char c) { return c == '*' || c == '`' || c == '$'; });
    return piece;
  };
  std::string body;
  std::vector<std::pair<std::string, std::string>> expected;  // the pair, what it shows
  for (const auto& l : pieces) {
    for (const auto& r : pieces) {
      body += "PAIR" + std::to_string(expected.size()) + "\n\n" + l.left + "\n" + r.right + "\n\n";
      expected.emplace_back(l.left + " | " + r.right, shown(l.left) + (l.chinese || r.chinese ? "" : " ") + shown(r.right));
    }
  }
  body += "PAIR" + std::to_string(expected.size()) + "\n";
  add(std::nullopt, "\u90bb", body, "md");
  const fs::path out = dir_ / "exports";
  for (const char* command : {"docx", "ebook"}) {
    Ran r = run({command, "--out-dir", out.string(), "--title", "\u90bb"});
    ASSERT_EQ(r.exit_code, 0) << command << r.out << r.err;
    const Ran text = tsm_test::run_program("/usr/bin/pandoc", {"--to=plain", "--wrap=none", json::parse(r.out)["path"].get<std::string>()});
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::string open = "PAIR" + std::to_string(i) + "\n\n";
      const std::size_t from = text.out.find(open);
      const std::size_t to = text.out.find("\n\nPAIR" + std::to_string(i + 1) + "\n", from);
      ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << command << ": " << expected[i].first;
      EXPECT_EQ(text.out.substr(from + open.size(), to - from - open.size()), expected[i].second) << command << ": " << expected[i].first;
    }
  }
}

TEST_F(Typeset, AMathFenceIsADisplayedFormulaInWordAndEbook) {
  add(std::nullopt, "\u516c\u5f0f", "\u524d\n\n```math\nx^2+1\n```\n\n```\nx^3\n```\n", "md");
  const fs::path out = dir_ / "exports";
  for (const char* command : {"docx", "ebook"}) {
    Ran r = run({command, "--out-dir", out.string(), "--title", "\u516c\u5f0f"});
    ASSERT_EQ(r.exit_code, 0) << command << r.out << r.err;
    const std::string path = json::parse(r.out)["path"].get<std::string>();
    const Ran native = tsm_test::run_program("/usr/bin/pandoc", {"--to=native", path});
    EXPECT_NE(native.out.find("Math DisplayMath \"x^"), std::string::npos) << command << ": " << native.out;
    // A fence of another language stays code.
    EXPECT_NE(native.out.find("CodeBlock"), std::string::npos) << command << ": " << native.out;
  }
}

// The lines of the PDF's text, as poppler reads them, each trimmed.
std::vector<std::string> pdf_lines(const std::string& pdf) {
  Ran text = tsm_test::run_program("/usr/bin/pdftotext", {pdf, "-"});
  std::vector<std::string> out;
  for (std::string_view line : tessomar_common::utf8::lines(text.out)) {
    line = tessomar_common::utf8::trim(line);
    if (!line.empty()) out.emplace_back(line);
  }
  return out;
}

std::string first_char(std::string_view line) {
  std::size_t at = 0;
  tessomar_common::utf8::next(line, at);
  return std::string(line.substr(0, at));
}

// The lines of each page as poppler's word boxes place them (`-layout` moves compressed brackets
// to other lines): words whose middle lies within a line's height belong to it, left to right.
std::vector<std::string> pdf_box_lines(const fs::path& pdf, const fs::path& work) {
  const fs::path boxes = work / "boxes.html";
  Ran ran = tsm_test::run_program("/usr/bin/pdftotext", {"-bbox", pdf.string(), boxes.string()});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  const std::string text = tsm_test::read_file(boxes);
  struct Word {
    int page;
    double top, bottom, left;
    std::string text;
  };
  std::vector<Word> words;
  int page = 0;
  auto number = [&](std::size_t from, std::string_view key) {
    const std::size_t at = text.find(key, from);
    return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + key.size(), nullptr);
  };
  for (std::size_t at = 0; (at = text.find('<', at)) != std::string::npos; ++at) {
    if (text.compare(at, 6, "<page ") == 0) ++page;
    if (text.compare(at, 6, "<word ") != 0) continue;
    const std::size_t open_end = text.find('>', at);
    const std::size_t close = text.find("</word>", open_end);
    std::string word = text.substr(open_end + 1, close - open_end - 1);
    for (const auto& [entity, c] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
      for (std::size_t e = word.find(entity); e != std::string::npos; e = word.find(entity, e + 1)) word.replace(e, std::strlen(entity), c);
    }
    words.push_back({page, number(at, "yMin=\""), number(at, "yMax=\""), number(at, "xMin=\""), std::move(word)});
  }
  auto middle = [](const Word& w) { return (w.top + w.bottom) / 2; };
  std::stable_sort(words.begin(), words.end(), [&](const Word& a, const Word& b) {
    return a.page != b.page ? a.page < b.page : middle(a) < middle(b);
  });
  std::vector<std::string> lines;
  for (std::size_t first = 0; first < words.size();) {
    std::size_t end = first + 1;
    while (end < words.size() && words[end].page == words[first].page && middle(words[end]) <= words[first].bottom) ++end;
    std::sort(words.begin() + static_cast<std::ptrdiff_t>(first), words.begin() + static_cast<std::ptrdiff_t>(end),
              [](const Word& a, const Word& b) { return a.left < b.left; });
    std::string line;
    for (std::size_t k = first; k < end; ++k) line += words[k].text;
    lines.push_back(std::move(line));
    first = end;
  }
  return lines;
}

TEST_F(Typeset, PdfKeepsClosingAndMiddleMarksOffALineStartAndOpeningOnesOffItsEnd) {
  // Every mark right after (or, opening, right before) every inline object, in every layout, the
  // object ending one character further along in each paragraph, so that somewhere it ends a line.
  const std::string poem = "\u6625\u6c5f\u6f6e\u6c34\u8fde\u6d77\u5e73\u6d77\u4e0a\u660e\u6708\u5171\u6f6e\u751f"
                           "\u6edf\u6edf\u968f\u6ce2\u5343\u4e07\u91cc\u4f55\u5904\u6625\u6c5f\u65e0\u6708\u660e"
                           "\u6c5f\u6d41\u5b9b\u8f6c\u7ed5\u82b3\u7538\u6708\u7167\u82b1\u6797\u7686\u4f3c\u9730"
                           "\u7a7a\u91cc\u6d41\u971c\u4e0d\u89c9";
  const std::string tail = "\u540e\u9762\u7684\u6587\u5b57\u7ee7\u7eed\u5199\u4e0b\u53bb\u76f4\u5230\u884c\u5c3e\u3002";
  // Closing marks, then middle marks and signs that stay with what they follow.
  const std::vector<std::string> closing = {
      "\uff0c", "\u3002", "\u3001", "\uff1b", "\uff1a", "\uff1f", "\uff01", "\uff09", "\u300d", "\u300f", "\u300b",
      "\u3009", "\u3011", "\u3015", "\u3017", "\uff5d", "\uff3d", "\u2019", "\u201d", "\u2026", "\u2026\u2026",
      "\u30fb", "\u00b7", "\u30fc", "\u3005", "\u309d", "\u203c", "\u2103", "%", "\uff05", "\u2030", "\u00b0"};
  const std::vector<std::string> opening = {"\uff08", "\u300c", "\u300e", "\u300a", "\u3008", "\u3010", "\u3014",
                                            "\u3016", "\uff5b", "\uff3b", "\u2018", "\u201c"};
  // Formula, code, image, link, footnote mark, and emphasis ending in text.
  const std::vector<std::string> objects = {"$x^2$", "`c`", "![\u56fe](p.png)", "[\u94fe\u63a5](https://example.com)",
                                            "\u6ce8[^n{}]", "**\u52a0\u7c97**"};
  // Every paragraph opens with a character of its own, so that a mark at a paragraph's start is
  // told from one at a line's.
  const std::string start = "\u8d77";
  std::string body;
  int note = 0;
  auto object = [&](std::size_t k) {
    std::string o = objects[k];
    if (const std::size_t at = o.find("{}"); at != std::string::npos) o.replace(at, 2, std::to_string(++note));
    return o;
  };
  for (std::size_t k = 0; k < objects.size(); ++k) {
    for (std::size_t length = 0; length <= 46; ++length) {
      const std::string prefix = start + poem.substr(0, 3 * length);
      // Each closing mark after the object, and an opening mark before it, in turn.
      for (std::size_t m = 0; m < closing.size(); ++m)
        body += prefix + opening[m % opening.size()] + object(k) + closing[m] + tail + "\n\n";
    }
  }
  for (int n = 1; n <= note; ++n) body += "[^n" + std::to_string(n) + "]: \u6ce8\u91ca\u3002\n\n";
  add(std::nullopt, "\u6807\u70b9", body, "md");
  const fs::path out = dir_ / "exports";
  for (std::string_view layout : exporter::book::kLayouts) {
    Ran r = run({"pdf", "--out-dir", out.string(), "--title", std::string(layout), "--template", std::string(layout)});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<std::string> lines = pdf_box_lines(json::parse(r.out)["path"].get<std::string>(), dir_.path());
    ASSERT_GT(lines.size(), 12000u) << layout;
    std::vector<std::string> wrong;
    std::string all;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const bool closes = std::any_of(closing.begin(), closing.end(), [&](const std::string& m) { return line.starts_with(m); });
      const bool opens = std::any_of(opening.begin(), opening.end(), [&](const std::string& m) { return line.ends_with(m); });
      if ((closes || opens) && wrong.size() < 20) wrong.push_back((i > 0 ? lines[i - 1] : "") + " | " + line + "\n");
      all += line;
    }
    EXPECT_TRUE(wrong.empty()) << layout << ", the line before | the line:\n"
                               << std::accumulate(wrong.begin(), wrong.end(), std::string());
    // Text copied from the page is the author's, without a break opportunity between.
    EXPECT_EQ(all.find("\u200b"), std::string::npos);
    EXPECT_NE(all.find(start + poem.substr(0, 3 * 46) + "\uff08\u52a0\u7c97\uff0c" + tail), std::string::npos) << layout;
  }
}

TEST_F(Typeset, PdfHoldsEveryWordOfEveryMarkdownExample) {
  Ran listed = tsm_test::run_program(TSM_NODE, {TSM_EXAMPLES_SCRIPT, TSM_DEPS_DIR});
  const json examples = json::parse(listed.out, nullptr, false);
  ASSERT_TRUE(examples.is_array() && examples.size() > 1000) << "run scripts/setup: " << listed.err;
  // Every example a card of its own, named so that the book's text can be cut at its heading; the
  // same Markdown twice is typeset once.
  std::set<std::string> seen;
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> cards;  // name → (example, words)
  for (const json& e : examples) {
    if (!seen.insert(e["markdown"].get<std::string>()).second) continue;
    char name[16];
    std::snprintf(name, sizeof name, "ex%04zu", cards.size());
    tsm_test::write_file(root_ / (std::string(name) + ".md"), e["markdown"].get<std::string>());
    cards[name] = {e["name"], e["words"].get<std::vector<std::string>>()};
  }
  const fs::path out = dir_ / "exports";
  Ran r = run({"pdf", "--out-dir", out.string(), "--title", "examples"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const json landed = json::parse(r.out);
  // The characters no font has are named, the Malayalam one among them.
  std::vector<std::string> boxes;
  for (const json& g : landed["missing_glyphs"]) boxes.push_back(first_char(g.get<std::string>()));
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "\u0d06"), boxes.end()) << landed.dump();

  std::string text;
  for (const std::string& line : pdf_lines(landed["path"].get<std::string>())) {
    for (char c : line) {
      if (c != ' ') text.push_back(c);
    }
  }
  std::map<std::size_t, std::string> starts;  // where each card's heading stands
  for (const auto& [name, card] : cards) {
    const std::size_t at = text.find(name);
    ASSERT_NE(at, std::string::npos) << name << " " << card.first;
    starts[at] = name;
  }
  for (auto it = starts.begin(); it != starts.end(); ++it) {
    const auto next = std::next(it);
    const std::string own = text.substr(it->first, (next == starts.end() ? text.size() : next->first) - it->first);
    const auto& [example, words] = cards[it->second];
    for (const std::string& word : words) {
      const bool boxed = std::any_of(boxes.begin(), boxes.end(), [&](const std::string& b) { return word.find(b) != std::string::npos; });
      // cmark-gfm 0.29 reads a numeric reference of eight digits ("&#87654321;") as U+FFFD, where
      // both texts keep it as it stands: the parser's word, not the lowering's.
      const bool parser_reads_otherwise = word == "87654321";
      if (!boxed && !parser_reads_otherwise) {
        EXPECT_NE(own.find(word), std::string::npos) << example << ": " << word;
      }
    }
  }
}

}  // namespace
