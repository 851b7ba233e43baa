#include "export/fonts.h"

#include <array>

#include "common/fs.h"

namespace exporter {

namespace {

constexpr std::array<std::string_view, 1> kWenKaiFiles{"LXGWWenKai-Regular.ttf"};
constexpr std::array<std::string_view, 1> kHanSerifFiles{"SourceHanSerifSC-Regular.otf"};
constexpr std::array<std::string_view, 1> kHanSansFiles{"SourceHanSansSC-Regular.otf"};
constexpr std::array<std::string_view, 2> kNewCmFiles{"NewCM10-Regular.otf", "NewCMMath-Regular.otf"};

const std::array<FontEntry, 4> kCatalog{{
    {"lxgw-wenkai", "霞鹜文楷", "LXGW WenKai", "楷体", "SIL Open Font License 1.1",
     "温润的开源楷体，适合散文、随笔与书信。", kWenKaiFiles},
    {"source-han-serif", "思源宋体", "Source Han Serif SC", "宋体", "SIL Open Font License 1.1",
     "端正的宋体，长篇正文与书籍排版的稳妥之选。", kHanSerifFiles},
    {"source-han-sans", "思源黑体", "Source Han Sans SC", "黑体", "SIL Open Font License 1.1",
     "清晰的黑体，适合标题、讲义与屏幕阅读。", kHanSansFiles},
    {"new-cm", "New Computer Modern", "New Computer Modern", "西文衬线", "GUST Font License",
     "经典的西文学术字体，附带与之相配的数学字体。", kNewCmFiles},
}};

}  // namespace

const std::span<const FontEntry> CATALOG{kCatalog};

const FontEntry* font_by_family(std::string_view family) {
  for (const FontEntry& entry : CATALOG) {
    if (entry.family == family) return &entry;
  }
  return nullptr;
}

std::filesystem::path fonts_dir() { return tessomar_common::root() / "fonts"; }

}  // namespace exporter
