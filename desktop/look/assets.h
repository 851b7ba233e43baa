#pragma once
// The asset source of the interface: the application's own icons `icons/tessomar-<name>.svg`,
// compiled into the program, and every other path passed on to the widget kit's source (Qt
// resources under ":/kit/"). Icons are drawn with "currentColor", so a view tints one with the
// colour of the text around it.

#include <QByteArray>
#include <QColor>
#include <QPixmap>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tessomar_desktop {

// A source of asset bytes by path.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The asset's bytes; nothing for an empty path; an error for a path the source does not know.
  virtual tessomar_common::Result<std::optional<QByteArray>> load(std::string_view path) const = 0;
  // The paths that start with `prefix`.
  virtual tessomar_common::Result<std::vector<std::string>> list(std::string_view prefix) const = 0;
};

// The widget kit's own assets: Qt resources under ":/kit/".
class KitAssets final : public AssetSource {
 public:
  tessomar_common::Result<std::optional<QByteArray>> load(std::string_view path) const override;
  tessomar_common::Result<std::vector<std::string>> list(std::string_view prefix) const override;
};

struct BuiltinIcon {
  std::string_view path;
  std::string_view svg;
};

// The 19 icons, in their fixed order.
std::span<const BuiltinIcon> builtin_icons();

class Assets final : public AssetSource {
 public:
  explicit Assets(const AssetSource& kit) : kit_(kit) {}
  // A path equal byte for byte to an icon's path gives that icon's bytes without copying (the kit
  // is not asked); any other path is the kit's answer.
  tessomar_common::Result<std::optional<QByteArray>> load(std::string_view path) const override;
  // The kit's list for the prefix (its error as it is), then every icon path with the prefix, in
  // icon order; duplicates are kept.
  tessomar_common::Result<std::vector<std::string>> list(std::string_view prefix) const override;

 private:
  const AssetSource& kit_;
};

// The application's asset source over the kit's.
const Assets& app_assets();

// An SVG document drawn at `size` pixels square with "currentColor" as `colour`; a null pixmap
// when the bytes are not a valid SVG document.
QPixmap render_svg(const QByteArray& svg, const QColor& colour, int size);
// The asset at `path` drawn that way; an empty picture when it is not among the assets.
QPixmap icon_pixmap(const char* path, const QColor& colour, int size);

}  // namespace tessomar_desktop
