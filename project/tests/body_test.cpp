/*
 * Checks how a card's bytes become text and how text goes back to disk. The tables feed
 * decode_text, canonical and the counting functions directly; the later tests put files, links and
 * pipes in a temporary folder and go through read_body_result, disk_state, the scans and
 * write_body. Two agreements run through them: a scan must count as the decoding of the same bytes
 * does, and a path refused for reading must be refused by the scan and the disk state as well.
 * Chinese reasons are compared word for word, so changing a message means changing it here.
 */
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/tests/support.h"
#include "platform/fs.h"
#include "project/body.h"

using namespace tessomar_project;
using namespace tessomar_project::format;
using tessomar_common::CardFormat;
using tessomar_common::Status;
using tsm_test::TempDir;
using tsm_test::write_file;

namespace {

// Encodes UTF-8 text as GB18030 through iconv, to build legacy input for the decoding table. A
// GB18030 character takes at most 4 bytes, so 4 bytes of room for each input byte always suffice.
std::string gb18030(const std::string& text) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  std::string out(text.size() * 4 + 16, '\0');
  // iconv takes a non-const input pointer although it only reads the bytes.
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &dst, &out_left), static_cast<std::size_t>(-1)) << text;
  iconv_close(cd);
  // iconv counts out_left down as it writes. For "中" the buffer has 3 * 4 + 16 = 28 bytes, 26 stay
  // unused, and the result is cut to 2.
  out.resize(out.size() - out_left);
  return out;
}

using tsm_test::repeat;

// Stands for an empty optional, so that one string column can hold both texts and refusals. No row
// may expect this very text as a decoded result.
const std::string kRefused = "<refused>";

std::string decoded(std::string_view bytes) { return decode_text(bytes).value_or(kRefused); }

}  // namespace

TEST(DecodeText, Table) {
  // Without the space and the line break these are 100 characters, 79 of them Chinese, just below
  // the 80 percent the table expects for GB18030. The 80 percent row puts one "中" in front and
  // cuts the last two bytes, one Cyrillic letter in UTF-8, which gives 80 of 100.
  const std::string mixed = repeat("中", 79) + " \n" + repeat("а", 21);  // Cyrillic lies outside
  struct Case {
    std::string name, bytes, want;
  };
  // Rows with a zero byte pass an explicit length, since a plain literal would end at the zero.
  // Some literals are split after a hex escape because a following "a" would be read as another
  // hex digit. In the UTF-16 pair row, D83D and DE00 combine to U+1F600, whose UTF-8 form is F0 9F
  // 98 80; either half alone is refused. Without a mark, GB18030 needs 16 characters to be
  // accepted, though white space alone passes. The truncated row cuts 20 two-byte characters, 40
  // bytes, to 39 and so ends inside a character.
  const Case cases[] = {
      {"empty", "", ""},
      {"utf-8", "第一章\r\n\tx\f", "第一章\r\n\tx\f"},
      {"utf-8 mark only", "\xEF\xBB\xBF", ""},
      {"utf-8 mark", "\xEF\xBB\xBF开头", "开头"},
      {"utf-8 mark then GB bytes", "\xEF\xBB\xBF" + gb18030(repeat("中文", 10)), kRefused},
      {"utf-16le mark only", "\xFF\xFE", ""},
      {"utf-16le", std::string("\xFF\xFE" "a\0\x2D\x4E", 6), "a中"},
      {"utf-16be", std::string("\xFE\xFF" "\0a\x4E\x2D", 6), "a中"},
      {"utf-16le odd byte", std::string("\xFF\xFE" "a\0b", 5), kRefused},
      {"utf-16le pair", std::string("\xFF\xFE" "\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"utf-16le lone high", std::string("\xFF\xFE" "\x3D\xD8" "a\0", 6), kRefused},
      {"utf-16le high at end", std::string("\xFF\xFE" "\x3D\xD8", 4), kRefused},
      {"utf-16le lone low", std::string("\xFF\xFE" "\x00\xDE", 4), kRefused},
      {"utf-16le control", std::string("\xFF\xFE" "\x01\0", 4), kRefused},
      {"zero byte in utf-8", std::string("a\0b", 3), kRefused},
      {"zero byte in legacy", gb18030(repeat("中文", 10)) + std::string("\0", 1), kRefused},
      {"U+0001", "a\x01", kRefused},
      {"VT", "a\x0B", kRefused},
      {"NEL", "a\xC2\x85", kRefused},
      {"DEL", "a\x7F", kRefused},
      {"gb18030 15 chars", gb18030(repeat("中", 15)), kRefused},
      {"gb18030 16 chars", gb18030(repeat("中", 16)), repeat("中", 16)},
      {"gb18030 white space only", gb18030("\xE3\x80\x80"), "\xE3\x80\x80"},
      {"gb18030 79 percent", gb18030(mixed), kRefused},
      {"gb18030 80 percent", gb18030("中" + mixed.substr(0, mixed.size() - 2)),
       "中" + mixed.substr(0, mixed.size() - 2)},
      {"gb18030 control", gb18030(repeat("中", 20) + "\x01"), kRefused},
      {"gb18030 truncated", gb18030(repeat("中", 20)).substr(0, 39), kRefused},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.bytes), c.want) << c.name;
}

TEST(CardBody, CanonicalAndCount) {
  struct Case {
    std::string text, canonical;
  };
  // Trailing white space goes, the ideographic space U+3000 included, and exactly one line feed
  // ends the text, even an empty one. CR LF becomes LF inside the text too, while leading white
  // space stays.
  const Case cases[] = {
      {"", "\n"},
      {" \n\t\xE3\x80\x80", "\n"},
      {"结尾 \n\n", "结尾\n"},
      {"a\r\n", "a\n"},
      {"a\xE3\x80\x80", "a\n"},
      {" a\r\nb", " a\r\nb\n"},
      {"a\n", "a\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical(c.text), c.canonical) << c.text;
    // Canonical text must come back unchanged, or saving an untouched card would alter its bytes
    // and its fingerprint.
    EXPECT_EQ(canonical(c.canonical), c.canonical) << c.text;
  }
  // White space is not counted: "你好，" gives 3 and "hello" 5, so 8.
  EXPECT_EQ(count_of("你好，  hello\n", CardFormat::md), CharCount::of(8));
  EXPECT_EQ(count_of(" \n\n", CardFormat::md), CharCount::of(0));
  // No text is a state of its own, distinct from a count of 0 for a blank card.
  EXPECT_EQ(count_of(std::nullopt, CardFormat::md), CharCount::unreadable());
  EXPECT_EQ(count_chars_bytes(std::string("\0\1", 2), CardFormat::md), CharCount::unreadable());
}

TEST(CardBody, ReadOutcomes) {
  TempDir dir;
  const auto& root = dir.path();
  write_file(root / "bom.md", "\xEF\xBB\xBF正文\n");
  write_file(root / "bin.md", std::string("PK\0\3", 4));
  write_file(root / "odd.md", "\xC4\xE3\xBA\xC3");  // 你好 in GB18030: too short to trust
  write_file(root / "ff.md", "a\fb");
  mkdir((root / "dir.md").c_str(), 0700);
  mkfifo((root / "pipe.md").c_str(), 0600);

  EXPECT_EQ(read_body_result(root / "bom.md", root), BodyRead{BodyRead::Text{"正文\n"}});
  EXPECT_EQ(read_body_result(root / "ff.md", root), BodyRead{BodyRead::Text{"a\fb"}});
  // A file that does not exist is Missing, not Unreadable, so callers can tell a deleted card from
  // one they may not read.
  EXPECT_EQ(read_body_result(root / "none.md", root), BodyRead{BodyRead::Missing{}});
  // Neither a pipe nor a folder with a card's name is a card: the pipe is never waited on.
  for (const char* name : {"pipe.md", "dir.md"}) {
    EXPECT_EQ(read_body_result(root / name, root),
              (BodyRead{BodyRead::Unreadable{"这张卡片不是普通文件（是管道、设备或文件夹），为了安全不去读它",
                                             BodyRead::Why::not_regular, 0}}))
        << name;
  }
  EXPECT_EQ(read_body_result(root / "bin.md", root),
            (BodyRead{BodyRead::Unreadable{"这看起来是二进制文件，不是文稿", BodyRead::Why::binary, 0}}));
  EXPECT_EQ(read_body_result(root / "odd.md", root),
            (BodyRead{BodyRead::Unreadable{"这个文件的编码认不出来（试过 UTF-8 / UTF-16 / GB18030）", BodyRead::Why::encoding, 0}}));

  // The text fingerprint ignores the byte-order mark; the raw-byte one does not.
  EXPECT_EQ(disk_state(root / "bom.md", root), DiskState{DiskState::Present{fingerprint_text("正文\n")}});
  auto scan = scan_leaf(root / "bom.md", root);
  ASSERT_TRUE(scan);
  // The scan hashes the file as it lies on disk, mark included, which is why its hash differs from
  // the fingerprint of the decoded text.
  EXPECT_EQ(scan->sha256, fingerprint_bytes("\xEF\xBB\xBF正文\n").first);
  EXPECT_NE(scan->sha256, fingerprint_text("正文\n"));
  // 3 bytes of mark, 6 for the two characters and 1 for the line feed.
  EXPECT_EQ(scan->bytes, 10u);
  EXPECT_EQ(scan->text, "正文\n");
  EXPECT_EQ(scan->chars, CharCount::of(2));

  // An undecodable file still yields a scan with its size, an empty text and an unreadable count;
  // only a file that cannot be opened, like none.md below, yields no scan.
  auto bin = scan_leaf(root / "bin.md", root);
  ASSERT_TRUE(bin);
  EXPECT_EQ(bin->chars, CharCount::unreadable());
  EXPECT_EQ(bin->text, "");
  EXPECT_EQ(bin->bytes, 4u);
  EXPECT_FALSE(scan_leaf(root / "none.md", root));
}

TEST(CardBody, ScanCountsAsTheFullDecodingDoes) {
  // The scan counts plain UTF-8 in one pass and leaves everything else to the full decoding; both
  // must agree on every kind of text.
  const std::string cases[] = {
      "",
      "plain ascii words\n",
      "雨季 手记，\u3000全角\u00A0空格\u2028行\t制表\r\n",
      "tab\tand\fform feed\n",
      std::string("nul\0inside", 11),
      "vertical\vtab",
      "c1 \u0085 control",
      "del\x7F",
      "\xEF\xBB\xBF带标记的正文",
      "\xFF\xFE\x2D\x4E",
      "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3\xD5\xE2\xCA\xC7\xD2\xBB\xB6\xCE\xD6\xD0\xCE\xC4",
      "broken \xE4\xB8 utf-8",
      "emoji 😀 and \xF4\x90\x80\x80",
      "spaces\u1680of\u2009every\u205Fwidth\u3000。",
      "cut short 末\xE4\xB8",
      "bad tail \xE4\x41\x42 and surrogate \xED\xA0\x80",
  };
  TempDir dir;
  for (const std::string& bytes : cases) {
    write_file(dir / "c.md", bytes);
    // With false as the last argument the scan hands back no text, yet the count and the size must
    // still be right, also for the inputs that cannot be decoded.
    auto scan = scan_card(dir / "c.md", dir.path(), false);
    ASSERT_TRUE(scan) << bytes;
    EXPECT_EQ(scan->chars, count_chars_bytes(bytes, CardFormat::md)) << bytes;
    EXPECT_EQ(scan->text, "") << bytes;
    EXPECT_EQ(scan->bytes, bytes.size());
  }
}

// A Typst card's figure is its text, whichever way it was read: its code is not counted, and the
// same body as Markdown counts it.
TEST(CardBody, ATypstCardIsCountedByItsText) {
  const std::string body = "#set page(paper: \"a5\")\n\u6b63\u6587 #strong[ok] \u7eed // \u6ce8\u91ca\n";
  TempDir dir;
  // The byte-order mark sends the same body down the other way of reading, and neither the figure
  // for Typst nor that for Markdown may depend on it.
  for (const std::string& bytes : {body, "\xEF\xBB\xBF" + body}) {
    write_file(dir / "c.typ", bytes);
    write_file(dir / "c.md", bytes);
    auto typ = scan_card(dir / "c.typ", dir.path(), false);
    auto md = scan_card(dir / "c.md", dir.path(), false);
    ASSERT_TRUE(typ && md);
    // The #set line, the #strong call around "ok" and the trailing comment add nothing: 2 + 2 + 1
    // characters remain.
    EXPECT_EQ(typ->chars, CharCount::of(5));  // 正文 ok 续
    EXPECT_EQ(typ->chars, count_chars_bytes(bytes, CardFormat::typ));
    EXPECT_EQ(md->chars, count_chars_bytes(bytes, CardFormat::md));
    EXPECT_NE(md->chars, typ->chars);
  }
}

TEST(CardBody, ScanNeverOpensPlaceholder) {
  TempDir dir;
  write_file(dir / "a.md", "x");
  // The hook reports every path as a placeholder, so the scan must give up although a.md is there
  // and readable. The hooks are shared by the whole process; left set, this one would make later
  // tests see placeholders too.
  platform::fs_hooks().is_dataless = [](const char*) { return true; };
  auto scan = scan_leaf(dir / "a.md", dir.path());
  platform::fs_hooks().is_dataless = nullptr;
  EXPECT_FALSE(scan);
}

TEST(CardBody, LinksLeavingTheProjectAreNotRead) {
  TempDir outside, dir;
  const auto root = dir / "proj";
  fs::create_directories(root / "sub");
  write_file(outside / "secret.txt", "私人日记");
  write_file(root / "inner.md", "项目里的");
  fs::create_symlink(outside / "secret.txt", root / "out.md");
  // The relative target resolves from the folder of the link, so ../inner.md means inner.md in the
  // project folder and stays inside.
  fs::create_symlink("../inner.md", root / "sub" / "in.md");
  // The target lies inside the project but does not exist, so the card reads as Missing and not as
  // a link leading out.
  fs::create_symlink(root / "gone.md", root / "dangling.md");

  EXPECT_EQ(read_body_result(root / "out.md", root),
            (BodyRead{BodyRead::Unreadable{"这张卡片是指向项目文件夹之外的符号链接，为了安全不去读它", BodyRead::Why::link_outside, 0}}));
  // The scan and the disk state must refuse the link as well, or the outside file's text or hash
  // could still get in through them.
  EXPECT_FALSE(scan_leaf(root / "out.md", root));
  EXPECT_TRUE(std::holds_alternative<DiskState::Unreadable>(disk_state(root / "out.md", root).v));
  // Without a project folder to stay in, no link is followed.
  EXPECT_TRUE(std::holds_alternative<BodyRead::Unreadable>(read_body_result(root / "sub" / "in.md", {}).v));

  EXPECT_EQ(read_body_result(root / "sub" / "in.md", root), BodyRead{BodyRead::Text{"项目里的"}});
  EXPECT_EQ(read_body_result(root / "dangling.md", root), BodyRead{BodyRead::Missing{}});
}

TEST(CardBody, WriteIsCanonicalUtf8) {
  TempDir dir;
  write_file(dir / "a.md", "\xFF\xFE" "a\0");
  // The old file starts with a UTF-16 mark; the write does not carry that encoding over but puts
  // plain UTF-8 without a mark in its place.
  ASSERT_TRUE(write_body(dir.path(), "a.md", "正文  \r\n\n"));
  EXPECT_EQ(tsm_test::read_file(dir / "a.md"), "正文\n");

  // A regular file stands where the card's parent folder would have to be, which makes the write
  // fail.
  write_file(dir / "file", "x");
  Status st = write_body(dir.path(), "file/b.md", "x");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "原子写失败: " + (dir / "file" / "b.md").string());
  // The top message names the full path, and the chain must hold at least one further entry below
  // it.
  EXPECT_GT(st.error().chain().size(), 1u);
  EXPECT_EQ(tsm_test::read_file(dir / "file"), "x");
}
