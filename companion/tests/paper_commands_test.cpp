// The typesetting side of the stand-in as whole processes: the font pack installed from a small
// fake font source, the AI-made style with the local engine played by a scripted loopback server,
// and the layout a PDF export names when it is one of the author's styles, or a deleted one.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/fs.h"
#include "common/tests/support.h"
#include "companion/tests/chat_server.h"
#include "companion/tests/run_standin.h"
#include "export/book.h"
#include "project/project.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsm_test::ChatServer;
using tsm_test::Ran;
using tsm_test::Reply;

Ran run_json(std::vector<std::string> args, const std::optional<std::string>& input = std::nullopt) {
  args.insert(args.begin(), "--json");
  return tsm_test::run_standin(args, input);
}

// ---- Font pack ---------------------------------------------------------------------------------

class FontPack : public tsm_test::StandinDataTest {
 protected:
  fs::path source_ = dir_ / "system-fonts";
  tsm_test::EnvScope font_env_{{"TESSOMAR_FONT_SOURCE", source_.string()}};
  fs::path fonts_ = data_ / "fonts";

  void put_source(const std::string& rel, const std::string& bytes) {
    fs::create_directories((source_ / rel).parent_path());
    tsm_test::write_file(source_ / rel, bytes);
  }
  static std::map<std::string, bool> installed(const Ran& r) {
    std::map<std::string, bool> out;
    for (const json& f : json::parse(r.out)) out[f["id"]] = f["installed"];
    return out;
  }
};

TEST_F(FontPack, InstallsFromTheSystemPackagesAndListsWhatIsThereTruthfully) {
  put_source("truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf", "kai regular");
  put_source("truetype/lxgw-wenkai/LXGWWenKai-Bold.ttf", "kai bold");
  put_source("opentype/noto/NotoSerifCJK-Regular.ttc", "serif regular");
  put_source("opentype/noto/NotoSerifCJK-Bold.ttc", "serif bold");

  Ran listed = run_json({"font", "list"});
  ASSERT_EQ(listed.exit_code, 0) << listed.out;
  const json fonts = json::parse(listed.out);
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_EQ(fonts[0], (json{{"id", "lxgw-wenkai"}, {"name", "\u971e\u9e5c\u6587\u6977"}, {"family", "LXGW WenKai"},
                            {"category", "\u6977\u4f53"}, {"installed", false}}));
  EXPECT_EQ(fonts[1]["family"], "Noto Serif CJK SC");
  EXPECT_EQ(fonts[2]["family"], "Noto Sans CJK SC");

  // The sans files are missing: what can be installed is, and the package to install is named.
  Ran partly = run_json({"font", "download", "--all"});
  EXPECT_EQ(partly.exit_code, 1);
  EXPECT_EQ(json::parse(partly.out)["error"]["code"], "font.source_missing");
  EXPECT_NE(json::parse(partly.out)["error"]["message"].get<std::string>().find("fonts-noto-cjk"), std::string::npos);
  EXPECT_EQ(installed(run_json({"font", "list"})),
            (std::map<std::string, bool>{{"lxgw-wenkai", true}, {"noto-serif-cjk", true}, {"noto-sans-cjk", false}}));
  EXPECT_EQ(tessomar_common::read_whole(fonts_ / "LXGWWenKai-Bold.ttf").value(), "kai bold");
  // Nothing half-copied is left beside the fonts.
  EXPECT_EQ(tsm_test::tree_of(fonts_), (std::vector<std::string>{".download.lock", "LXGWWenKai-Bold.ttf", "LXGWWenKai-Regular.ttf",
                                                                  "NotoSerifCJK-Bold.ttc", "NotoSerifCJK-Regular.ttc"}));

  put_source("opentype/noto/NotoSansCJK-Regular.ttc", "sans regular");
  put_source("opentype/noto/NotoSansCJK-Bold.ttc", "sans bold");
  Ran rest = run_json({"font", "download", "--all"});
  ASSERT_EQ(rest.exit_code, 0) << rest.out;
  EXPECT_EQ(json::parse(rest.out),
            (json{{"installed", {"noto-sans-cjk"}}, {"already", {"lxgw-wenkai", "noto-serif-cjk"}}}));

  // A file that no longer matches its source is not installed; --force copies everything again.
  put_source("truetype/lxgw-wenkai/LXGWWenKai-Bold.ttf", "kai bold, a newer release");
  EXPECT_FALSE(installed(run_json({"font", "list"}))["lxgw-wenkai"]);
  Ran forced = run_json({"font", "download", "--all", "--force"});
  ASSERT_EQ(forced.exit_code, 0) << forced.out;
  EXPECT_EQ(json::parse(forced.out)["installed"].size(), 3u);
  EXPECT_EQ(tessomar_common::read_whole(fonts_ / "LXGWWenKai-Bold.ttf").value(), "kai bold, a newer release");
}

// One face copied, the next cannot be put in place: the download ends naming the font, the whole
// file stays, no partial copy is left, and the font is not listed as installed until it is whole.
TEST_F(FontPack, AFaceThatCannotBePutInPlaceLeavesOnlyWholeFiles) {
  put_source("truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf", "kai regular");
  put_source("truetype/lxgw-wenkai/LXGWWenKai-Bold.ttf", "kai bold");
  fs::create_directories(fonts_ / "LXGWWenKai-Bold.ttf" / "taken");
  Ran failed = run_json({"font", "download", "--all"});
  EXPECT_EQ(failed.exit_code, 1);
  const json error = json::parse(failed.out)["error"];
  EXPECT_EQ(error["code"], "font.store_failed");
  EXPECT_EQ(error["message"].get<std::string>().rfind("\u971e\u9e5c\u6587\u6977", 0), 0u) << error;
  EXPECT_EQ(tsm_test::tree_of(fonts_),
            (std::vector<std::string>{".download.lock", "LXGWWenKai-Bold.ttf", "LXGWWenKai-Bold.ttf/taken", "LXGWWenKai-Regular.ttf"}));
  EXPECT_FALSE(installed(run_json({"font", "list"}))["lxgw-wenkai"]);
}

TEST_F(FontPack, ASecondDownloadNeverRunsBesideTheFirstAndBadCallsAreRefused) {
  fs::create_directories(fonts_);
  auto held = tessomar_common::lock_exclusive(fonts_ / ".download.lock", std::chrono::nanoseconds(0));
  ASSERT_TRUE(held);
  Ran beside = run_json({"font", "download", "--all"});
  EXPECT_EQ(beside.exit_code, 1);
  EXPECT_EQ(json::parse(beside.out)["error"]["code"], "font.busy");

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"font", "download"}, {"font", "download", "lxgw-wenkai"}, {"font", "list", "--all"}, {"font", "get"}}) {
    Ran r = run_json(args);
    EXPECT_EQ(r.exit_code, 2) << args.back();
  }
}

// ---- AI-made style -----------------------------------------------------------------------------

class AiStyle : public tsm_test::StandinDataTest {
 protected:
  void SetUp() override { fs::create_directories(data_); }
  void set_engine(const ChatServer& server) {
    tsm_test::write_file(data_ / "engine.json",
                         json{{"address", "http://127.0.0.1:" + std::to_string(server.port())}}.dump());
  }
  static json styles() {
    Ran listed = run_json({"prefs", "list", "style"});
    return json::parse(listed.out)["kinds"][0]["items"];
  }
};

TEST_F(AiStyle, DescriptionsNeverBecomeOptionsAndBadRequestsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string code;
  };
  const Case cases[] = {
      {{"prefs", "ai"}, 2, "usage.bad_arguments"},
      {{"prefs", "ai", "--based-on", "book"}, 2, "usage.bad_arguments"},
      {{"prefs", "ai", "--help"}, 2, "usage.unknown_option"},
      {{"prefs", "ai", "--", "  \n"}, 2, "usage.bad_arguments"},
      {{"prefs", "ai", "--", std::string(501, 'a')}, 2, "usage.bad_arguments"},
      {{"prefs", "ai", "--based-on", "poster", "--", "warm"}, 2, "usage.bad_arguments"},
      {{"prefs", "ai", "--", "warm", "and", "cosy"}, 2, "usage.bad_arguments"},
      // No engine: nothing is stored and the author learns how to set one up.
      {{"prefs", "ai", "--", "--based-on book"}, 1, "ai.no_engine"},
  };
  for (const Case& c : cases) {
    Ran r = run_json(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(json::parse(r.out)["error"]["code"], c.code);
  }
  EXPECT_TRUE(styles().empty());
}

TEST_F(AiStyle, TheEnginesRulesAreScreenedCompiledAndStored) {
  // The first answer reads a file: refused by the screening, the engine is told why and tries again.
  ChatServer server({tsm_test::chat_reply("#let secret = read(\"/etc/passwd\")", 10),
                     tsm_test::chat_reply("```\n#set text(size: 12pt)\n#set par(leading: 1em)\n```", 12)});
  set_engine(server);
  Ran made = run_json({"prefs", "ai", "--based-on", "book", "--", "--warm, like an old letter"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  const json answer = json::parse(made.out);
  EXPECT_EQ(answer["fallback"], false);
  EXPECT_EQ(answer["service"], "local:m1");
  EXPECT_EQ(answer["quota"]["billedTokens"], 22);
  const std::string slug = answer["slug"];
  EXPECT_TRUE(slug.starts_with("ai-") && slug.size() == 11) << slug;

  const std::vector<json> sent = server.requests();
  ASSERT_EQ(sent.size(), 2u);
  const std::string asked = sent[0]["messages"][1]["content"];
  EXPECT_NE(asked.find("--warm, like an old letter"), std::string::npos);
  EXPECT_NE(asked.find(*exporter::book::layout_preamble("book")), std::string::npos);
  EXPECT_EQ(sent[1]["messages"].size(), 4u);

  const json stored = styles();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["slug"], slug);
  EXPECT_EQ(stored[0]["name"], answer["name"]);
  EXPECT_EQ(stored[0]["origin"], "ai");
  EXPECT_EQ(stored[0]["why"], "--warm, like an old letter");
  EXPECT_EQ(stored[0]["content"], "#set text(size: 12pt)\n#set par(leading: 1em)\n");
}

TEST_F(AiStyle, RulesThatNeverPassKeepTheBaseLayoutAsAFallback) {
  ChatServer server({tsm_test::chat_reply("#image(\"/etc/hostname\")"), tsm_test::chat_reply("#set text(size: )")});
  set_engine(server);
  Ran made = run_json({"prefs", "ai", "--description=\u6696\u4e00\u70b9"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  EXPECT_EQ(json::parse(made.out)["fallback"], true);
  EXPECT_EQ(styles()[0]["content"], *exporter::book::layout_preamble(""));

  // An engine that fails says so, with the record of what was sent.
  ChatServer failing({Reply{Reply::Kind::answer, 503, "busy"}});
  set_engine(failing);
  Ran failed = run_json({"prefs", "ai", "--", "\u6696\u4e00\u70b9"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(json::parse(failed.out)["error"]["code"], "ai.engine_failed");
  EXPECT_EQ(styles().size(), 1u);
}

// ---- The layout an export names ------------------------------------------------------------------

class StyleLayout : public tsm_test::StandinDataTest {
 protected:
  void SetUp() override {
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    auto p = tessomar_project::Project::create(root_, "\u4e66");
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->add_card_fmt(std::nullopt, "\u5f00\u5934", "Opening line.\n", false, "md"));
  }
  Ran pdf(const std::string& layout) {
    return run_json({"--project", root_.string(), "pdf", "--out-dir", (dir_ / "out").string(), "--title", "book",
                "--template=" + layout});
  }
  fs::path runtime_ = dir_ / "run";
  tsm_test::EnvScope runtime_env_{{"XDG_RUNTIME_DIR", runtime_.string()}};
  fs::path root_ = dir_ / "\u4e66";
};

TEST_F(StyleLayout, AStyleIsUsedADeletedOneFallsBackAndUnsafeRulesAreRefused) {
  ASSERT_EQ(run_json({"prefs", "add", "style", "--", "wide"}, "#set page(paper: \"a5\")\n").exit_code, 0);
  Ran styled = pdf("wide");
  ASSERT_EQ(styled.exit_code, 0) << styled.out << styled.err;
  EXPECT_FALSE(json::parse(styled.out).contains("notice"));
  Ran info = tsm_test::run_program("/usr/bin/pdfinfo", {json::parse(styled.out)["path"].get<std::string>()});
  EXPECT_NE(info.out.find("419.528 x 595.276"), std::string::npos) << info.out;  // A5

  ASSERT_EQ(run_json({"prefs", "remove", "style", "wide"}).exit_code, 0);
  Ran fallen = pdf("wide");
  ASSERT_EQ(fallen.exit_code, 0) << fallen.out << fallen.err;
  const std::string notice = json::parse(fallen.out)["notice"];
  EXPECT_NE(notice.find("wide"), std::string::npos);

  // Rules put into the store behind the screening's back are screened again before compiling.
  {
    auto store = tessomar_workspace::open_active_at(data_);
    ASSERT_TRUE(store);
    auto st = store->db().prepare(
        "INSERT INTO preference (kind, scope_work, slug, name, content, origin, created_ms, updated_ms) "
        "VALUES ('style', '', 'sneaky', 'sneaky', '#read(\"/etc/passwd\")', 'user', 0, 0)");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->run());
  }
  EXPECT_EQ(json::parse(pdf("sneaky").out)["error"]["code"], "export.bad_style");
  EXPECT_EQ(json::parse(pdf("-x").out)["error"]["code"], "usage.unknown_template");
}

// Chinese that a style's fonts do not cover is set in the author's prose font, never in a face of
// another language that Typst would find first; the style's own font keeps what it covers.
TEST_F(StyleLayout, ChineseAStyleDoesNotCoverIsSetInTheProseFont) {
  {
    auto p = tessomar_project::Project::open_impl(root_, false);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->add_card_fmt(std::nullopt, "雨夜", "雨夜里，船长说：开船。Rain.\n", false, "md"));
  }
  ASSERT_EQ(run_json({"prefs", "add", "style", "--", "latin"}, "#set text(font: \"DejaVu Serif\")\n").exit_code, 0);
  Ran made = run_json({"--project", root_.string(), "pdf", "--out-dir", (dir_ / "out").string(), "--title", "book",
                       "--template=latin", "--prose-font=Noto Serif CJK SC"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  const json landed = json::parse(made.out);
  EXPECT_FALSE(landed.contains("missing_fonts")) << made.out;
  Ran fonts = tsm_test::run_program("/usr/bin/pdffonts", {landed["path"].get<std::string>()});
  ASSERT_EQ(fonts.exit_code, 0) << fonts.err;
  EXPECT_NE(fonts.out.find("DejaVuSerif"), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("NotoSerifCJKsc"), std::string::npos) << fonts.out;
  for (const char* other : {"JP", "KR", "TC", "HK", "LXGW"}) EXPECT_EQ(fonts.out.find(other), std::string::npos) << other << "\n" << fonts.out;

  // A prose font that is not installed leaves the fallback as it was, and is no missing font of
  // the style's.
  Ran absent = run_json({"--project", root_.string(), "pdf", "--out-dir", (dir_ / "out").string(), "--title", "book",
                         "--template=latin", "--prose-font=Nonexistent Family Q"});
  ASSERT_EQ(absent.exit_code, 0) << absent.out << absent.err;
  EXPECT_FALSE(json::parse(absent.out).contains("missing_fonts")) << absent.out;
}

// A style that does not compile is named with the compiler's line, worded by the window; a style
// naming a family no font folder holds still makes the PDF and names the family and the style.
TEST_F(StyleLayout, AStyleThatFailsOrNamesAMissingFontIsToldByName) {
  ASSERT_EQ(run_json({"prefs", "add", "style", "--", "broken"}, "#set text(size: 12pt\n").exit_code, 0);
  Ran broken = pdf("broken");
  EXPECT_NE(broken.exit_code, 0);
  const json error = json::parse(broken.out)["error"];
  EXPECT_EQ(error["code"], "export.bad_style");
  EXPECT_EQ(error["text"]["key"], "said.style_does_not_compile") << broken.out;
  EXPECT_EQ(error["text"]["args"]["style"], "broken");
  EXPECT_NE(error["text"]["args"]["line"].get<std::string>().find("unclosed delimiter"), std::string::npos) << broken.out;
  EXPECT_FALSE(fs::exists(dir_ / "out" / "book.pdf"));

  ASSERT_EQ(run_json({"prefs", "add", "style", "--", "fancy"}, "#set text(font: (\"Nonexistent Family Q\", \"Noto Serif CJK SC\"))\n").exit_code, 0);
  Ran fancy = pdf("fancy");
  ASSERT_EQ(fancy.exit_code, 0) << fancy.out << fancy.err;
  const json landed = json::parse(fancy.out);
  EXPECT_EQ(landed["missing_fonts"], json::array({"Nonexistent Family Q"}));
  EXPECT_EQ(landed["style"], "fancy");

  // A built-in layout names no font that is missing here.
  Ran plain = pdf("book");
  ASSERT_EQ(plain.exit_code, 0) << plain.out << plain.err;
  EXPECT_FALSE(json::parse(plain.out).contains("missing_fonts")) << plain.out;
}

}  // namespace
