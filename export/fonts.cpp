/*
 * Keeps a fixed table of fonts in static storage and finds entries by a linear scan over family
 * names, so lookups touch no disk.
 */
#include "export/fonts.h"

#include <array>

#include "common/fs.h"

namespace exporter {

namespace {

// The pack is the fonts the built-in layouts name, in the files the system's font packages hold.
constexpr std::array<std::string_view, 2> kWenKaiFiles{"LXGWWenKai-Regular.ttf", "LXGWWenKai-Bold.ttf"};
constexpr std::array<std::string_view, 2> kSerifFiles{"NotoSerifCJK-Regular.ttc", "NotoSerifCJK-Bold.ttc"};
constexpr std::array<std::string_view, 2> kSansFiles{"NotoSansCJK-Regular.ttc", "NotoSansCJK-Bold.ttc"};

// Each entry only views its file array above, so those arrays must keep static storage.
const std::array<FontEntry, 3> kCatalog{{
    {"lxgw-wenkai", "霞鹜文楷", "LXGW WenKai", "楷体", "SIL Open Font License 1.1",
     "温润的开源楷体，适合散文、随笔与书信。", kWenKaiFiles},
    {"noto-serif-cjk", "思源宋体", "Noto Serif CJK SC", "宋体", "SIL Open Font License 1.1",
     "端正的宋体，长篇正文与书籍排版的稳妥之选。", kSerifFiles},
    {"noto-sans-cjk", "思源黑体", "Noto Sans CJK SC", "黑体", "SIL Open Font License 1.1",
     "清晰的黑体，适合标题、讲义与屏幕阅读。", kSansFiles},
}};

}  // namespace

const std::span<const FontEntry> CATALOG{kCatalog};

// The pointer aims into kCatalog and is never the caller's to free; "Noto Serif CJK SC" gives the
// second entry, while the display name "思源宋体" gives null.
const FontEntry* font_by_family(std::string_view family) {
  for (const FontEntry& entry : CATALOG) {
    if (entry.family == family) return &entry;
  }
  return nullptr;
}

std::filesystem::path fonts_dir() { return tessomar_common::root() / "fonts"; }

}  // namespace exporter
