// The readers and the writer of the two metadata records. Any text may come from a project folder,
// so reading must never fail in any other way than an error; and a record, read or built, must be
// written so that both the fast reader and the general one give it back unchanged.

#include <string>

#include "common/utf8.h"
#include "fuzz/fuzz_input.h"
#include "project/yaml.h"
#include "project/yaml_fast.h"

namespace {

namespace format = tessomar_project::format;
namespace utf8 = tessomar_common::utf8;
using tessomar_project::CharCount;
using tessomar_project::CombineOrigin;
using tessomar_project::NodeMeta;
using tessomar_project::ProjectFile;
using tessomar_project::RecordedKind;
using tessomar_project::TreeFile;
using tsm_fuzz::require;

// Record strings are text: the readers only ever give valid UTF-8.
std::string text(tsm_fuzz::Input& in) { return utf8::lossy(in.text()); }

std::optional<std::string> maybe_text(tsm_fuzz::Input& in, unsigned bits, unsigned bit) {
  if ((bits & bit) == 0) return std::nullopt;
  return text(in);
}

TreeFile tree_from(tsm_fuzz::Input& in) {
  TreeFile tree;
  for (unsigned n = in.byte() % 4; n > 0; --n) {
    std::string id = text(in);
    NodeMeta m;
    unsigned bits = in.byte();
    m.path = text(in);
    m.kind = RecordedKind::from_word(text(in));
    m.sha256 = maybe_text(in, bits, 1);
    if (bits & 2) m.bytes = in.number();
    if (bits & 4) m.mtime = in.number();
    if (bits & 8) m.chars = (bits & 16) ? CharCount::unreadable() : CharCount::of(in.number());
    m.title = maybe_text(in, bits, 32);
    m.status = maybe_text(in, bits, 64);
    for (unsigned k = in.byte() % 3; k > 0; --k) m.tags.push_back(text(in));
    m.lost = (bits & 128) != 0;
    if (in.byte() & 1) {
      CombineOrigin origin;
      for (unsigned k = in.byte() % 3; k > 0; --k) origin.trashed_entries.push_back(text(in));
      origin.fingerprint_at_combine = text(in);
      m.combined_from = std::move(origin);
    }
    tree.nodes.emplace(std::move(id), std::move(m));
  }
  for (unsigned n = in.byte() % 3; n > 0; --n) {
    std::string parent = text(in);
    std::vector<std::string> kids;
    for (unsigned k = in.byte() % 3; k > 0; --k) kids.push_back(text(in));
    tree.order.emplace(std::move(parent), std::move(kids));
  }
  if (in.byte() & 1) tree.work_root = text(in);
  return tree;
}

void written_reads_back(const TreeFile& tree) {
  std::string written = format::yaml_text(tree);
  std::optional<TreeFile> fast = format::parse_tree_yaml_canonical(written);
  require(fast && *fast == tree, "the fast reader gives back what was written");
  // A comment is enough to leave the fast reader's layout, so this is the general reader's turn.
  auto general = format::parse_tree_yaml("# note\n" + written);
  require(general && *general == tree, "the general reader gives back what was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view whole(reinterpret_cast<const char*>(data), size);
  if (auto tree = format::parse_tree_yaml(whole)) written_reads_back(*tree);
  if (auto project = format::parse_project_yaml(whole)) {
    auto again = format::parse_project_yaml(format::yaml_text(*project));
    require(again && *again == *project, "project.yaml reads back as written");
  }
  tsm_fuzz::Input in(data, size);
  written_reads_back(tree_from(in));
  return 0;
}
