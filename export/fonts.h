#pragma once
// The font catalog of the downloadable font pack, and the folder under the data root where its
// files lie. Typesetting and the prose font of the writing view both look fonts up here.

#include <filesystem>
#include <span>
#include <string_view>

namespace exporter {

struct FontEntry {
  std::string_view id;
  std::string_view display_name;
  // The family name the font files declare; entries are looked up by it, byte for byte.
  std::string_view family;
  std::string_view category;
  std::string_view licence;
  std::string_view description;
  std::span<const std::string_view> files;
};

// The fixed catalog, in its display order.
extern const std::span<const FontEntry> CATALOG;

// The entry whose family equals `family` exactly, or null.
const FontEntry* font_by_family(std::string_view family);

// `<data root>/fonts`. Does not create the folder.
std::filesystem::path fonts_dir();

}  // namespace exporter
