/*
 * Checks that tree and project records survive being written as YAML and read back, that the
 * written text has one exact form, and that bad input is refused with a precise message. Most
 * tests build a record, turn it into text with yaml_text and pass the text to two readers: a fast
 * one that accepts just the layout yaml_text writes, and a general one that also takes other YAML.
 * Where the fast reader accepts a text, the record it gives is compared with the expected one. The
 * file tests repeat this on disk in a temporary folder, adding absent, empty, linked and cut-off
 * files and the SHA-256 fingerprint of the bytes. Some tests change process-wide state, a
 * file-system hook or a size limit, and put it back before they assert on the result.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <set>

#include "common/fill.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/tests/support.h"
#include "platform/fs.h"
#include "project/status.h"
#include "project/yaml.h"
#include "project/yaml_fast.h"

using namespace tessomar_project;
using namespace tessomar_project::format;
using tsm_test::read_file;
using tsm_test::TempDir;
using tsm_test::write_file;

namespace {

// Texts that YAML could take for something else if written bare: numbers, booleans, nulls, dates,
// indicators, outer spaces, line breaks and control characters. "unreadable" is here because the
// chars field uses that word as a mark. tree_with adds a fixed node "b", so a "b" in this list
// would be overwritten by it.
const std::string kTricky[] = {
    "2024", "true", "True", "FALSE", "yes", "No", "on", "OFF", "y", "null", "Null", "~", "", " lead", "trail ",
    "a: b", "a:b", "key:", "#x", "a #b", "-", "- x", "-1", "+5", "---", "...", ".md", "1.5", "1e3", "1.2.3",
    "0x1F", "0o17", "0b101", "0123", "1_000", ".inf", "-.5", ".NaN", "2024-01-01", "multi\nline\n", "\ttab",
    "cr\r\n", "雨季手记", "\u3000全角空格\u3000", "引号\"和\\反斜杠", "'single'", "{a}", "[a]", "*star", "&amp",
    "!bang", "|pipe", ">gt", "%pct", "@at", "`tick", "?q", "a,b", "\u0085", "a\u2028b", "\uFEFFbom", "\x7F",
    "\x01ctl", "emoji 😀", "unreadable", "第一章/开头.md", "<<", "=",
};

// Puts one string in every text position of a node, and uses it as node id, order parent, child
// and work root, so that quoting is tried both for keys and for values. The second node, "b",
// leaves most fields unset, which tries absent fields beside full ones.
TreeFile tree_with(const std::string& s) {
  TreeFile t;
  NodeMeta n;
  n.path = s;
  // The kind goes in as free text, so a tricky word here has to be quoted and kept like the other
  // strings.
  n.kind = RecordedKind::from_word(s);
  n.sha256 = s;
  // This is 2^64 - 1, the largest value an unsigned 64-bit field can hold. One more,
  // 18446744073709551616, is refused in MalformedMessages.
  n.bytes = 18446744073709551615ull;
  n.mtime = 0;
  n.chars = CharCount::unreadable();
  n.title = s;
  n.status = s;
  n.tags = {s, "x"};
  n.lost = true;
  n.combined_from = CombineOrigin{{s}, s};
  t.nodes[s] = n;
  t.nodes["b"] = NodeMeta{.path = "b", .kind = NodeKind::folder, .chars = CharCount::of(0)};
  // The same child stands twice in the list: children are a sequence, so repeats have to survive,
  // unlike repeated keys.
  t.order[s] = {s, s};
  t.order["b"] = {};
  t.work_root = s;
  return t;
}

}  // namespace

TEST(StoredWords, EveryKindAndStatusHasItsOwnWordAndReadsBack) {
  std::set<std::string_view> kind_words;
  for (NodeKind kind : {NodeKind::file, NodeKind::folder}) {
    // insert gives false when the word is already in the set, so two kinds sharing a word fail
    // here, before the read-back below could return the wrong one.
    EXPECT_TRUE(kind_words.insert(node_kind_word(kind)).second) << node_kind_word(kind);
    EXPECT_EQ(node_kind_from_word(node_kind_word(kind)), kind);
    EXPECT_EQ(RecordedKind::from_word(node_kind_word(kind)), RecordedKind(kind));
  }
  // Any other text is kept as read and is neither kind.
  for (std::string_view word : {"", "k", "File", "folder "}) {
    // "File" and "folder " differ from the real words by one capital and one trailing space, which
    // shows that matching is exact, with no case folding or trimming.
    RecordedKind other = RecordedKind::from_word(word);
    EXPECT_EQ(other.word(), word);
    EXPECT_FALSE(other.known()) << word;
  }
  EXPECT_EQ(RecordedKind().word(), "");

  std::set<std::string_view> status_words;
  for (CardStatus status : kCardStatuses) {
    EXPECT_TRUE(status_words.insert(status_word(status)).second) << status_word(status);
    EXPECT_EQ(status_from_word(status_word(status)), status);
  }
  EXPECT_EQ(status_from_word("完成"), std::nullopt);
  EXPECT_EQ(status_word(kDefaultStatus), "草稿");
}

// Goes from record to text to record, then to text again. Comparing the second text with the first
// catches a reader that changes something equality overlooks, and a writer whose output is not
// stable.
TEST(YamlRecords, TrickyStringsRoundTrip) {
  for (const std::string& s : kTricky) {
    TreeFile tree = tree_with(s);
    std::string text = yaml_text(tree);
    auto back = parse_tree_yaml(text);
    ASSERT_TRUE(back) << text << back.error().to_string();
    EXPECT_EQ(*back, tree) << text;
    EXPECT_EQ(yaml_text(*back), text);

    ProjectFile p{s, s, s, s, s, s, false};
    auto pback = parse_project_yaml(yaml_text(p));
    ASSERT_TRUE(pback) << yaml_text(p) << pback.error().to_string();
    EXPECT_EQ(*pback, p) << yaml_text(p);
  }
}

// Fixes the border between the two readers. The fast one must accept whatever yaml_text writes and
// return nullopt for any other text tried here, even when that text holds the same record; a wrong
// acceptance would bypass the general reader's checks.
TEST(YamlRecords, CanonicalTextTakesTheFastPathAndEverythingElseTheGeneralReader) {
  for (const std::string& s : kTricky) {
    TreeFile tree = tree_with(s);
    std::optional<TreeFile> fast = parse_tree_yaml_canonical(yaml_text(tree));
    ASSERT_TRUE(fast) << yaml_text(tree);
    EXPECT_EQ(*fast, tree);
  }
  TreeFile small;
  small.nodes["a"] = NodeMeta{.path = "a.md", .kind = NodeKind::file, .bytes = 3};
  small.order["_root"] = {"a"};
  const std::string text = yaml_text(small);
  ASSERT_TRUE(parse_tree_yaml_canonical(text));
  const std::string variants[] = {
      "# note\n" + text,                                            // a comment
      "nodes:\n  a:\n    kind: file\n    path: a.md\n    bytes: 3\norder:\n  _root:\n  - a\n",  // key order
      "nodes:\n  a:\n    path: 'a.md'\n    kind: file\n    bytes: 3\norder:\n  _root:\n  - a\n",  // quoting
      "nodes:\n  a:\n    path: a.md\n    kind: file\n    bytes: 3\n    extra: 1\norder:\n  _root:\n  - a\n",
  };
  // The four texts all mean the same record as small. The unknown field "extra" is dropped by the
  // general reader, so that variant compares equal as well.
  for (const std::string& v : variants) {
    EXPECT_FALSE(parse_tree_yaml_canonical(v)) << v;
    auto general = parse_tree_yaml(v);
    ASSERT_TRUE(general) << v;
    EXPECT_EQ(*general, small) << v;
  }
  // A field repeated within one node is refused by both readers even though the two values agree.
  // The byte 0xFF further down cannot occur in UTF-8, so the fast reader must turn that text down
  // too.
  const std::string dup = "nodes:\n  a:\n    path: a.md\n    path: a.md\n    kind: file\norder: {}\n";
  EXPECT_FALSE(parse_tree_yaml_canonical(dup));
  EXPECT_FALSE(parse_tree_yaml(dup));
  EXPECT_FALSE(parse_tree_yaml_canonical(text + "\xff"));

  // The layout is checked while it is read: anything yaml_text would not write is left to the
  // general reader, which then decides (here it reads each to the same record or refuses it).
  small.nodes["b"] = NodeMeta{.path = "b.md", .kind = NodeKind::file, .bytes = 4};
  small.order["_root"].push_back("b");
  const std::string two = yaml_text(small);
  ASSERT_TRUE(parse_tree_yaml_canonical(two));
  // Replaces the first match of from in a copy of two. The searched text must be present: find
  // would otherwise give npos, and replace throws std::out_of_range for it. "bytes: 4" is a usable
  // target because node "a" has bytes 3.
  auto changed = [&](std::string_view from, std::string_view to) {
    std::string v = two;
    v.replace(v.find(from), from.size(), to);
    return v;
  };
  const std::string off_layout[] = {
      two.substr(0, two.size() - 1),                                    // no final line break
      two + "\n",                                                       // trailing text
      changed("bytes: 4", "bytes: 04"),                                 // not the shortest number
      changed("path: b.md", "path: \"b.md\""),                          // quoted though plain
      changed("    bytes: 4\n", "    bytes: 4\n    tags: []\n"),        // an empty list written
      changed("  b:\n    path: b.md", "  b:\n    kind: file\n    path: b.md"),  // field order
      changed("    kind: file\n    bytes: 4", "    bytes: 4"),          // a required field missing
      changed("  b:\n", "  A:\n"),                                     // ids out of order
      changed("order:\n  _root:", "order:\n  _root: []\n  _root:"),     // a repeated parent
      std::string("nodes:\norder: {}\n"),                               // an empty map, not as {}
      std::string(),
  };
  // The general reader may accept or refuse these texts, and both are fine. When it accepts one,
  // writing the result again must bring it into the exact layout, so the fast reader then has to
  // return that same record.
  for (const std::string& v : off_layout) {
    EXPECT_FALSE(parse_tree_yaml_canonical(v)) << v;
    auto general = parse_tree_yaml(v);
    if (general) {
      std::optional<TreeFile> fast = parse_tree_yaml_canonical(yaml_text(*general));
      EXPECT_EQ(fast, *general) << v;
    }
  }
}

// A long key has to switch to YAML's explicit form, with "? " before it, as soon as its written
// length passes the limit. The cases sit on both sides of 1024 and show that characters are
// counted, not bytes. The key is used in the nodes map, in the order map and as a list item.
TEST(YamlRecords, LongKeysReadBackThroughBothReaders) {
  auto repeat = [](std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  // YAML readers take an implicit key of at most 1024 characters, as written (quotes included).
  struct Case {
    std::string key;
    bool explicit_form;
  } cases[] = {
      {repeat("k", 1024), false},
      {repeat("k", 1025), true},
      {"#" + repeat("k", 1022), true},   // quoted: 1025 characters written
      {repeat("书", 1024), false},        // 3072 bytes, 1024 characters
      {repeat("书", 1100), true},
  };
  for (const Case& c : cases) {
    TreeFile tree;
    tree.nodes[c.key] = NodeMeta{.path = "a.md", .kind = NodeKind::file};
    tree.nodes["b"] = NodeMeta{.path = "b", .kind = NodeKind::folder};
    tree.order[c.key] = {"b"};
    tree.order["b"] = {};
    tree.order["_root"] = {c.key, "b"};
    const std::string text = yaml_text(tree);
    // "  ? " is an explicit key at the two-space indent of map entries. None of the keys or values
    // here contains that sequence, so finding it proves which form was written.
    EXPECT_EQ(text.find("  ? ") != std::string::npos, c.explicit_form) << c.key.size();
    std::optional<TreeFile> fast = parse_tree_yaml_canonical(text);
    ASSERT_TRUE(fast) << c.key.size();
    EXPECT_EQ(*fast, tree);
    // A comment leaves the fast reader's exact layout, so the general reader has to read it.
    auto general = parse_tree_yaml("# note\n" + text);
    ASSERT_TRUE(general) << c.key.size() << ": " << general.error().to_string();
    EXPECT_EQ(*general, tree);
  }
}

TEST(YamlRecords, WrittenForm) {
  // The fifth value is unset, and its line is missing from the expected text rather than written
  // as null.
  ProjectFile p{"3f6c1b2e-9a47-4d5e-8c21-7b0e4a9d5f16", "雨季手记", "tessomar/2", "作者甲", std::nullopt, "md", true};
  EXPECT_EQ(yaml_text(p),
            "id: 3f6c1b2e-9a47-4d5e-8c21-7b0e4a9d5f16\n"
            "title: 雨季手记\n"
            "format: tessomar/2\n"
            "author: 作者甲\n"
            "default_card_format: md\n"
            "ignore_owned: true\n");
  // The title is quoted because a bare 2024 would read as a number. ignore_owned is written even
  // when it is false, whereas a false "lost" on a node is left out, as the tree text below shows.
  EXPECT_EQ(yaml_text(ProjectFile{"i", "2024", "f", {}, {}, {}, false}),
            "id: i\ntitle: \"2024\"\nformat: f\nignore_owned: false\n");

  EXPECT_EQ(yaml_text(TreeFile{}), "nodes: {}\norder: {}\n");
  // Flow style, mixed field order and unsorted ids: valid YAML, but far from the written layout.
  // Rewriting must sort ids and parents, put fields in their fixed order, and drop the empty tags
  // and the false "lost". Children are not sorted: _root keeps a1, c3, 9z as given.
  const std::string text =
      "order:\n"
      "  c3: []\n"
      "  9z: [a1]\n"
      "  a1: [b2]\n"
      "  _root: [a1, c3, 9z]\n"
      "nodes:\n"
      "  c3: {path: 后记.txt, kind: file, sha256: ab, bytes: 96, mtime: 7, chars: unreadable, title: 尾声}\n"
      "  b2: {kind: file, path: 第一章/开头.md, chars: 270, tags: [草稿], lost: false}\n"
      "  a1: {path: 第一章, kind: folder, tags: []}\n"
      "work_root: a1\n";
  auto tree = parse_tree_yaml(text);
  ASSERT_TRUE(tree) << tree.error().to_string();
  EXPECT_EQ(yaml_text(*tree),
            "nodes:\n"
            "  a1:\n"
            "    path: 第一章\n"
            "    kind: folder\n"
            "  b2:\n"
            "    path: 第一章/开头.md\n"
            "    kind: file\n"
            "    chars: 270\n"
            "    tags:\n"
            "    - 草稿\n"
            "  c3:\n"
            "    path: 后记.txt\n"
            "    kind: file\n"
            "    sha256: ab\n"
            "    bytes: 96\n"
            "    mtime: 7\n"
            "    chars: unreadable\n"
            "    title: 尾声\n"
            "order:\n"
            "  9z:\n"  // a digit-first id sorts before _root, which sorts before letters
            "  - a1\n"
            "  _root:\n"
            "  - a1\n"
            "  - c3\n"
            "  - 9z\n"
            "  a1:\n"
            "  - b2\n"
            "  c3: []\n"
            "work_root: a1\n");
}

// Lists what the general reader forgives: missing maps, unknown keys at several depths, nulls
// standing for absent fields, and a repeated id or parent, where the later entry replaces the
// earlier one whole. In the "y" case the later empty list wins over [a]; the two are not joined.
// Repeated fields are not forgiven, see MalformedMessages.
TEST(YamlRecords, LenientReads) {
  struct Case {
    std::string name, text;
    TreeFile want;
  };
  NodeMeta plain{.path = "p", .kind = RecordedKind::from_word("k")};
  NodeMeta zero = plain;
  // A count of zero is a value of its own. Losing it as if it were absent would make this node
  // equal to plain, and the "count zero" case is there to tell them apart.
  zero.chars = CharCount::of(0);
  NodeMeta mark = plain;
  mark.chars = CharCount::unreadable();
  const Case cases[] = {
      {"only nodes", "nodes: {}\n", {}},
      {"empty mapping", "{}\n", {}},
      {"unknown keys everywhere",
       "extra: [1, {a: b}]\nnodes:\n  x:\n    path: p\n    kind: k\n    more: {deep: [1]}\n    组合自: null\n",
       {.nodes = {{"x", plain}}}},
      {"nulls are absent", "nodes:\n  x: {path: p, kind: k, chars: ~, title: null, bytes: , sha256: ~}\nwork_root: ~\n",
       {.nodes = {{"x", plain}}}},
      {"later id wins", "nodes:\n  x: {path: q, kind: k}\n  x: {path: p, kind: k}\norder:\n  y: [a]\n  y: []\n",
       {.nodes = {{"x", plain}}, .order = {{"y", {}}}}},
      {"count zero", "nodes: {x: {path: p, kind: k, chars: 0}}", {.nodes = {{"x", zero}}}},
      {"quoted mark", "nodes: {x: {path: p, kind: k, chars: 'unreadable'}}", {.nodes = {{"x", mark}}}},
      {"strings from plain scalars", "nodes: {x: {path: p, kind: k}}\nwork_root: 12\n", {.nodes = {{"x", plain}}, .work_root = "12"}},
  };
  for (const Case& c : cases) {
    auto got = parse_tree_yaml(c.text);
    ASSERT_TRUE(got) << c.name << ": " << got.error().to_string();
    EXPECT_EQ(*got, c.want) << c.name;
  }
  auto p = parse_project_yaml("id: a\ntitle: b\nformat: c\nsomething: [else]\n");
  ASSERT_TRUE(p);
  // ignore_owned was absent from the text and stays absent when written, so reading and rewriting
  // an older or shorter record does not add a false of its own.
  EXPECT_EQ(yaml_text(*p), "id: a\ntitle: b\nformat: c\n");
}

// Pins down the wording and the position of errors. Lines and columns count from 1, and the
// message is searched for as a part of the whole error, which is why several cases leave the
// position out.
TEST(YamlRecords, MalformedMessages) {
  struct Case {
    std::string text, message;
  };
  const std::string node = "nodes:\n  x:\n    path: p\n    kind: file\n";
  const Case trees[] = {
      {"- a\n", "第 1 行第 1 列：这份记录该是一组字段，这里却是一个列表"},
      {"~\n", "第 1 行第 1 列：这份记录该是一组字段，这里却是空值"},
      {"", "文件是空的，没有内容"},
      {"# only a comment\n", "文件是空的，没有内容"},
      {"nodes: {}\n---\nnodes: {}\n", "第 2 行第 1 列：这里起是第二个 YAML 文档，一个文件只能有一个"},
      {"nodes: [\n", "第 2 行第 1 列：这里缺一个值（这一段从第 2 行第 1 列开始）"},
      {"nodes: {}\nnodes: {}\n", "第 2 行第 1 列：字段「nodes」写了两次"},
      {"nodes:\n  x: {path: p, kind: file, kind: folder}\n", "第 2 行第 28 列：字段「nodes.x.kind」写了两次"},
      {"nodes:\n  x: {kind: file}\n", "第 2 行第 6 列：缺少字段「nodes.x.path」"},
      {"nodes:\n  x: text\n", "第 2 行第 6 列：字段「nodes.x」该是一组字段，这里却是文本「text」"},
      {node + "    chars: Unreadable\n", "第 5 行第 12 列：字段「nodes.x.chars」该是字数（不小于 0 的整数）或 unreadable，这里却是文本「Unreadable」"},
      {node + "    chars: -1\n", "该是字数（不小于 0 的整数）或 unreadable，这里却是数字 -1"},
      {node + "    chars: 1.5\n", "该是字数（不小于 0 的整数）或 unreadable，这里却是数字 1.5"},
      {node + "    chars: '12'\n", "该是字数（不小于 0 的整数）或 unreadable，这里却是文本「12」"},
      {node + "    chars: [1]\n", "该是字数（不小于 0 的整数）或 unreadable，这里却是一个列表"},
      {node + "    bytes: -1\n", "字段「nodes.x.bytes」的值 -1 超出了范围，该是不小于 0 的整数"},
      {node + "    bytes: 18446744073709551616\n", "的值 18446744073709551616 超出了范围，该是不小于 0 的整数"},
      {node + "    mtime: \"12\"\n", "字段「nodes.x.mtime」该是不小于 0 的整数，这里却是文本「12」"},
      {node + "    mtime: 1.5\n", "该是不小于 0 的整数，这里却是数字 1.5"},
      {node + "    lost: yes\n", "字段「nodes.x.lost」该是布尔值 true 或 false，这里却是文本「yes」"},
      {node + "    tags: 5\n", "字段「nodes.x.tags」该是一列文本，这里却是数字 5"},
      {node + "    tags: [a, {b: c}]\n", "字段「nodes.x.tags[1]」该是一段文本，这里却是一组「键: 值」"},
      {node + "    组合自: {回收站条目: [a]}\n", "缺少字段「nodes.x.组合自.组合时指纹」"},
      {node + "    组合自: [a]\n", "字段「nodes.x.组合自」该是一组字段，这里却是一个列表"},
      {"order: {_root: a}\n", "字段「order._root」该是一列文本，这里却是文本「a」"},
      {"nodes: []\n", "字段「nodes」该是一组「键: 值」，这里却是一个列表"},
      {"a: &x [1]\nb: *x\n", "第 2 行第 4 列：这个文件里不能用 YAML 别名（& 和 *）"},
      {std::string(200, '[') + std::string(200, ']'), "第 1 行第 129 列：嵌套超过了 128 层"},
      {"nodes: {}\x01\n", "第 1 行第 1 列：有不许出现的控制字符"},
  };
  for (const Case& c : trees) {
    auto got = parse_tree_yaml(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_NE(got.error().to_string().find(c.message), std::string::npos) << c.text << " -> " << got.error().to_string();
  }
  const Case projects[] = {
      {"id: a\nformat: f\n", "第 1 行第 1 列：缺少字段「title」"},
      {"id: a\ntitle: t\nformat: f\nid: b\n", "第 4 行第 1 列：字段「id」写了两次"},
      {"id: a\ntitle: t\nformat: f\nignore_owned: 1\n", "第 4 行第 15 列：字段「ignore_owned」该是布尔值 true 或 false，这里却是数字 1"},
      {"id: a\ntitle: [t]\nformat: f\n", "第 2 行第 8 列：字段「title」该是一段文本，这里却是一个列表"},
  };
  for (const Case& c : projects) {
    auto got = parse_project_yaml(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_NE(got.error().to_string().find(c.message), std::string::npos) << c.text << " -> " << got.error().to_string();
  }
}

TEST(YamlFiles, TreeReadOutcomes) {
  TempDir dir;
  const auto tree = dir / ".tessomar" / "tree.yaml";
  // An absent file is a successful read with an empty optional, not an error, so callers must test
  // two levels: the result first, then the optional inside it. Both readers have to agree on this.
  auto absent = read_yaml_present_with_raw(tree);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  auto absent_fingerprinted = read_yaml_present_fingerprinted(tree);
  ASSERT_TRUE(absent_fingerprinted);
  EXPECT_FALSE(absent_fingerprinted->has_value());

  TreeFile t;
  t.nodes["a"] = NodeMeta{.path = "a.md", .kind = NodeKind::file};
  ASSERT_TRUE(write_yaml(dir.path(), ".tessomar/tree.yaml", t));
  auto read = read_yaml_present_with_raw(tree);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->first, t);
  EXPECT_EQ((*read)->second, read_file(tree));
  // The open's reader gives the same record with the fingerprint of the text in place of it, and
  // a text the fast reader hands on (a comment) is read again whole, fingerprint and all.
  for (const std::string& bytes : {read_file(tree), read_file(tree) + "# kept by hand\n"}) {
    write_file(tree, bytes);
    auto fingerprinted = read_yaml_present_fingerprinted(tree);
    ASSERT_TRUE(fingerprinted && fingerprinted->has_value()) << bytes;
    EXPECT_EQ((*fingerprinted)->first, t) << bytes;
    EXPECT_EQ((*fingerprinted)->second, tessomar_common::sha256_hex(bytes)) << bytes;
  }

  struct Case {
    std::string name, bytes, message;
  };
  // An existing file that cannot be used must be told apart from an absent one, even when it is
  // empty. The last case has 2^20 + 1 letters on one line, just past the bound of 1 MB. Messages
  // are compared whole here, and both readers must give the same one.
  const Case cases[] = {
      {"empty", "", "文件存在但是空的（上次写盘可能没写完）"},
      {"not utf-8", "nodes: {}\n\xFF", "读失败: 不是 UTF-8 文本"},
      {"bad record", "nodes:\n  x: {kind: file}\n", "解析失败: 第 2 行第 6 列：缺少字段「nodes.x.path」"},
      {"a line past the bound", "nodes:\n  x:\n    path: " + std::string((std::size_t{1} << 20) + 1, 'a') + ".md\n",
       "结构文件 tree.yaml 里有一行长过 1 MB，不是砚舟会写出的结构，没有读它"},
  };
  for (const Case& c : cases) {
    write_file(tree, c.bytes);
    auto got = read_yaml_present_with_raw(tree);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().to_string(), c.message) << c.name;
    auto fingerprinted = read_yaml_present_fingerprinted(tree);
    ASSERT_FALSE(fingerprinted) << c.name;
    EXPECT_EQ(fingerprinted.error().to_string(), c.message) << c.name;
  }

  // The path has to be free before the link can be made. The target gone.yaml does not exist, so a
  // reader that followed the link would see an absent file and report success with nothing in it.
  fs::remove(tree);
  fs::create_symlink(dir / "gone.yaml", tree);
  // A link is not followed, wherever it points.
  auto dangling = read_yaml_present_with_raw(tree);
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.error().kind(), tessomar_common::ErrorKind::not_regular);
  // rfind with start 0 can match only at the very beginning, so comparing it with 0 is a test for
  // a prefix.
  EXPECT_EQ(dangling.error().to_string().rfind("读失败：这里该是一个普通的结构文件 tree.yaml，却是链接", 0), 0u)
      << dangling.error().to_string();
  EXPECT_NE(dangling.error().to_string().find("是符号链接，为了安全没有跟着走"), std::string::npos)
      << "the system's reason in the author's words: " << dangling.error().to_string();

  // remove takes away the link itself. A directory now stands at the path, and it must also give
  // an error rather than count as absent.
  fs::remove(tree);
  fs::create_directory(tree);
  auto dir_read = read_yaml_present_with_raw(tree);
  ASSERT_FALSE(dir_read);
  EXPECT_EQ(dir_read.error().to_string().rfind("读失败：", 0), 0u);

  // The path is still a directory, yet the cloud message is expected, so the placeholder check has
  // to come before the check for a regular file. The hook is shared by the process and is cleared
  // right after the read, because a failing ASSERT returns early and would leave it set for later
  // tests.
  platform::fs_hooks().is_dataless = [](const char*) { return true; };
  auto cloud = read_yaml_present_with_raw(tree);
  platform::fs_hooks().is_dataless = nullptr;
  ASSERT_FALSE(cloud);
  EXPECT_EQ(cloud.error().to_string(), "文件还在云端没有下载下来（占位文件）");
}

// read_yaml_strict treats absence as an error carrying ENOENT, unlike the "present" readers. Its
// messages include the path.
TEST(YamlFiles, ProjectReadAndWriteErrors) {
  TempDir dir;
  const auto path = dir / "project.yaml";
  auto missing = read_yaml_strict(path);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "读失败: " + path.string());
  EXPECT_EQ(missing.error().errnum(), ENOENT);

  write_file(path, "id: a\nformat: f\n");
  auto bad = read_yaml_strict(path);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "解析 yaml 失败: " + path.string() + ": 第 1 行第 1 列：缺少字段「title」");

  write_file(path, "");
  EXPECT_FALSE(read_yaml_strict(path));

  ProjectFile p{"a", "t", "tessomar/2", {}, "book", {}, {}};
  ASSERT_TRUE(write_yaml(path.parent_path(), path.filename().string(), p));
  auto back = read_yaml_strict(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);

  // A regular file stands where the write needs a folder, so the write cannot succeed. The error
  // names the full target path and keeps the underlying cause below it in the chain.
  write_file(dir / "file", "x");
  auto st = write_yaml(dir.path(), "file/project.yaml", p);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "原子写失败: " + (dir / "file" / "project.yaml").string());
  EXPECT_GT(st.error().chain().size(), 1u);
}

TEST(YamlRecords, FastReaderGivesTheSameRecordWhateverPartsItCutsTheTextInto) {
  // Every tricky string as an id and a parent of its own, and one long id in the explicit form:
  // wherever a cut falls, the parts must join into the one record the whole text holds.
  TreeFile tree;
  for (const std::string& s : kTricky) {
    TreeFile one = tree_with(s);
    // merge moves over just the entries whose key is not there yet. Each small tree brings its own
    // "b", so the first one stays and the later ones are left behind, which is harmless as they
    // are all alike.
    tree.nodes.merge(one.nodes);
    tree.order.merge(one.order);
  }
  const std::string long_id(1100, 'k');
  tree.nodes[long_id] = NodeMeta{.path = "long.md", .kind = NodeKind::file, .tags = {"a", "b"}};
  tree.order[long_id] = {"b"};
  const std::string text = yaml_text(tree);
  ASSERT_NE(text.find("  ? "), std::string::npos);
  // The counts run from one undivided text to 1000, more parts than the record has entries, so the
  // reader must also cope when there is not enough text to give each part an entry.
  for (std::size_t pieces : {1, 2, 3, 7, 40, 1000}) {
    std::optional<TreeFile> fast = parse_tree_yaml_canonical(text, pieces);
    ASSERT_TRUE(fast) << pieces;
    EXPECT_EQ(*fast, tree) << pieces;
  }

  // Keys must still rise through the whole map when a repeat or a step back lies across a cut.
  TreeFile small;
  for (const char* id : {"a", "b", "c", "d"}) small.nodes[id] = NodeMeta{.path = id, .kind = NodeKind::folder};
  small.order["_root"] = {"a", "b", "c", "d"};
  small.order["a"] = {};
  const std::string four = yaml_text(small);
  auto changed = [&](std::string_view from, std::string_view to) {
    std::string v = four;
    v.replace(v.find(from), from.size(), to);
    return v;
  };
  const std::string broken[] = {
      changed("  c:\n    path: c\n", "  b:\n    path: c\n"),  // a repeated id
      changed("  d:\n    path: d\n", "  a:\n    path: d\n"),  // an id out of order
      changed("  _root:\n", "  a:\n"),                        // a repeated parent in the order map
      changed("    path: c\n", "    path: c\n  x\n"),         // a stray line that looks like an entry
  };
  // With four nodes and up to eight parts, the cuts fall in different places around the bad line,
  // so a check made only inside a part would let some of these through.
  for (const std::string& v : broken)
    for (std::size_t pieces : {1, 2, 3, 4, 8}) EXPECT_FALSE(parse_tree_yaml_canonical(v, pieces)) << pieces << v;
}

TEST(YamlRecords, FastReaderThatLetsGoOfItsTextAsItReadsGivesTheSameRecord) {
  // Parts of many pages each, so that whole pages are handed back while later parts are read.
  TreeFile tree;
  std::vector<std::string>& top = tree.order[kRootId];
  for (int i = 0; i < 400; ++i) {
    // Hashing the number gives ids that are the same on every run but unrelated to i, so the order
    // of children in top differs from the sorted order of the nodes.
    std::string id = tessomar_common::sha256_hex(std::to_string(i)).substr(0, 36);
    tree.nodes[id] = NodeMeta{.path = "卷/卡片" + std::to_string(i) + ".md",
                              .kind = NodeKind::file,
                              .sha256 = tessomar_common::sha256_hex(id),
                              .bytes = 1000u + static_cast<unsigned>(i),
                              .mtime = 1797273674952406869u,
                              .chars = CharCount::of(300),
                              .tags = {"甲"}};
    top.push_back(id);
  }
  const std::string text = yaml_text(tree);
  for (std::size_t pieces : {1, 3, 8}) {
    // The releasing reader gives up the text it has read, so each run gets a fresh copy and does
    // not look at it again afterwards.
    std::string consumed = text;
    std::optional<TreeFile> fast = parse_tree_yaml_canonical_releasing(consumed, pieces);
    ASSERT_TRUE(fast) << pieces;
    EXPECT_EQ(*fast, tree) << pieces;
  }
  // A fault in the last part is still found after the parts before it were let go of.
  std::string broken = text;
  // rfind picks the last node's path line, and the unknown field goes in just before it. The fault
  // therefore shows up as late as possible, when most of the text is already gone.
  broken.insert(broken.rfind("    path: "), "    stray: x\n");
  for (std::size_t pieces : {1, 3, 8}) {
    std::string consumed = broken;
    EXPECT_FALSE(parse_tree_yaml_canonical_releasing(consumed, pieces)) << pieces;
  }
}

TEST(YamlFiles, LargeTreeReadByTheOpenMatchesItsFingerprint) {
  // Large enough for the pages to be handed back as the text is read: a text the fast reader
  // refuses after that is read again whole, and record and fingerprint are still the file's.
  TempDir dir;
  const auto path = dir / "tree.yaml";
  TreeFile t;
  // Of lines no longer than a record's lines may be.
  for (std::size_t i = 0; i * 1024 < 2 * kReleaseBytes; ++i) {
    const std::string id = "a" + std::to_string(i);
    t.nodes[id] = NodeMeta{.path = id + ".md", .kind = NodeKind::file, .title = std::string(1024, 'x')};
    t.order[kRootId].push_back(id);
  }
  ASSERT_TRUE(write_yaml(path.parent_path(), path.filename().string(), t));
  const std::string canonical = read_file(path);
  ASSERT_GT(canonical.size(), kReleaseBytes);
  ASSERT_TRUE(parse_tree_yaml_canonical(canonical));
  for (const std::string& bytes : {canonical, canonical + "# kept by hand\n"}) {
    write_file(path, bytes);
    auto read = read_yaml_present_fingerprinted(path);
    ASSERT_TRUE(read && read->has_value());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two records of this size.
    EXPECT_TRUE((*read)->first == t);
    EXPECT_EQ((*read)->second, tessomar_common::sha256_hex(bytes));
  }
}

TEST(YamlRecords, ALargeRecordBuiltInPartsHasTheTextOfOneBuiltNodeByNode) {
  // Enough nodes for several parts, every tricky string among them, ids and parents in the order
  // map: the text must be each node's own text in id order, cut nowhere and repeated nowhere.
  TreeFile big;
  std::string expected_nodes;
  for (std::size_t i = 0; i < 5000; ++i) {
    const std::string& s = kTricky[i % std::size(kTricky)];
    TreeFile one = tree_with(s);
    NodeMeta n = one.nodes[s];
    n.tags.push_back(std::to_string(i));
    // Adding 100000 and dropping the first digit pads with zeros: i = 42 gives 100042, then
    // "00042". Text order thus equals number order, and the number keeps ids distinct although the
    // tricky strings repeat.
    std::string id = std::to_string(100000 + i).substr(1) + s;  // ids in the order of i
    big.nodes[id] = n;
    big.order[std::to_string(i % 97)].push_back(std::to_string(i));
  }
  // Writes each node alone and strips the frame around it. "nodes:\n" has 7 characters and "order:
  // {}\n" has 10, so for a text of 100 the slice starts at 7 and is 83 long, ending just before
  // the order line.
  for (const auto& [id, n] : big.nodes) {
    TreeFile one;
    one.nodes[id] = n;
    const std::string text = yaml_text(one);
    expected_nodes += text.substr(std::string_view("nodes:\n").size(),
                                  text.size() - std::string_view("nodes:\norder: {}\n").size());
  }
  big.work_root = "00001true";
  // The same record without nodes supplies the text after the node map. Its leading "nodes: {}\n"
  // is cut off and replaced by the blocks collected above.
  TreeFile rest = big;
  rest.nodes.clear();
  const std::string expected =
      "nodes:\n" + expected_nodes + yaml_text(rest).substr(std::string_view("nodes: {}\n").size());

  EXPECT_EQ(yaml_text(big), expected);
  std::size_t blocks = 0;
  // The callback counts the blocks and returns a default Status, which lets the stream go on. More
  // than two blocks shows that the text was not handed over in one piece, so the comparison above
  // did cover joins.
  ASSERT_TRUE(yaml_stream(big, [&](std::string_view) {
    ++blocks;
    return tessomar_common::Status();
  }));
  EXPECT_GT(blocks, 2u);
  auto back = parse_tree_yaml(expected);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, big);

  TempDir dir;
  tessomar_common::Result<std::string> digest = write_yaml_fingerprinted(dir.path(), "tree.yaml", big);
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, tessomar_common::sha256_hex(expected));
  EXPECT_EQ(read_file(dir.path() / "tree.yaml"), expected);
}

TEST(YamlFiles, ATreeRecordCutOffWhileWrittenLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const fs::path path = dir / "tree.yaml";
  TreeFile old;
  old.nodes["a"] = NodeMeta{.path = "a.md", .kind = NodeKind::file};
  ASSERT_TRUE(write_yaml(path.parent_path(), path.filename().string(), old));
  const std::string old_text = read_file(path);
  TreeFile big;
  // Six-digit ids alone take 10 bytes per entry line, so 20000 nodes give over 200000 bytes, well
  // past the 64 KiB limit set below.
  for (int i = 0; i < 20000; ++i)
    big.nodes[std::to_string(100000 + i)] = NodeMeta{.path = tessomar_common::fill("第{}章/卡片{}.md", i / 100, i), .kind = NodeKind::file};

  // The file may not grow past 64 KiB: the write fails part way, after blocks were written.
  struct rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
  // restored without special rights.
  small.rlim_cur = 64 * 1024;
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignoring it
  // makes the write call fail with an error instead, which is what this test needs.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  tessomar_common::Result<std::string> digest = write_yaml_fingerprinted(path.parent_path(), path.filename().string(), big);
  ::setrlimit(RLIMIT_FSIZE, &before);
  // The limit and the signal handling apply to the whole process, so both are put back before the
  // first assertion on the result. Reading the old file afterwards checks that it was not touched,
  // and the folder listing checks that no temporary was left.
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().message(), "原子写失败: " + path.string());
  EXPECT_EQ(read_file(path), old_text);
  EXPECT_EQ(tsm_test::list_dir(dir.path()), std::vector<std::string>{"tree.yaml"});
}

TEST(YamlRecords, FingerprintsKeepTheirTextWhateverItIs) {
  const std::string digest = tessomar_common::sha256_hex("正文");
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Around one valid digest of 64 lower-case hex characters stand its upper-case form, one
  // character too few, one too many, an all-digit text of the right length, a short text and an
  // empty one. Just the first and the all-digit one count as hex digests, but all must come back
  // unchanged.
  const std::string texts[] = {digest, upper, digest.substr(1), digest + "0", std::string(64, '1'), "ab", ""};
  for (const std::string& text : texts) {
    const Fingerprint fp(text);
    EXPECT_EQ(fp.text(), text);
    EXPECT_EQ(fp, text);
    EXPECT_EQ(Fingerprint(fp), fp);
    EXPECT_EQ(Fingerprint::is_hex_digest(text), text == digest || text == std::string(64, '1')) << text;
    // Compares every pair, so the upper-case form must differ from the lower-case one although
    // both spell the same hash value: equality goes by text.
    for (const std::string& other : texts) {
      if (other != text) {
        EXPECT_NE(fp, Fingerprint(other)) << text << " " << other;
      }
    }

    // Each reads back through both readers and is written back as it stood, the all-digit one
    // quoted (it would read as a number).
    TreeFile tree;
    tree.nodes["a"] = NodeMeta{.path = "a.md", .kind = NodeKind::file, .sha256 = text, .bytes = 6};
    const std::string yaml = yaml_text(tree);
    // The empty text needs quotes as well, since a bare "sha256:" would read as null and the field
    // would come back absent.
    EXPECT_EQ(yaml.find("sha256: \"") != std::string::npos, text == std::string(64, '1') || text.empty()) << yaml;
    std::optional<TreeFile> fast = parse_tree_yaml_canonical(yaml);
    ASSERT_TRUE(fast) << yaml;
    EXPECT_EQ(*fast, tree);
    auto general = parse_tree_yaml("# note\n" + yaml);
    ASSERT_TRUE(general) << yaml;
    EXPECT_EQ(*general, tree);
    EXPECT_EQ(yaml_text(*general), yaml);
  }
}
