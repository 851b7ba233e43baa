/*
 * Finds interface assets by path and draws SVG icons in a given colour. Assets answers from the
 * compiled-in icons first and hands other paths to the kit's Qt resources. icon_pixmap loads
 * through app_assets, draws with render_svg and keeps the picture for later calls.
 */
#include "desktop/look/assets.h"

#include <QDirIterator>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "common/fill.h"
#include "desktop/look/icons_data.h"

namespace tessomar_desktop {

using tessomar_common::Error;
using tessomar_common::Result;

namespace {

constexpr std::string_view kKitRoot = ":/kit/";

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

Result<std::optional<QByteArray>> KitAssets::load(std::string_view path) const {
  if (path.empty()) return std::optional<QByteArray>();
  QFile file(q(kKitRoot) + q(path));
  if (!file.open(QIODevice::ReadOnly)) return Error::msg(tessomar_common::fill("找不到界面资源：{}", path));
  return std::optional<QByteArray>(file.readAll());
}

// Walks every kit resource and filters afterwards, so the prefix may end in the middle of a name.
// The six characters of ":/kit/" are cut off, turning ":/kit/a/b.svg" into "a/b.svg", the form
// load takes. Sorting makes the result independent of the iterator's order.
Result<std::vector<std::string>> KitAssets::list(std::string_view prefix) const {
  std::vector<std::string> out;
  QDirIterator it(q(kKitRoot), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    std::string path = it.next().mid(static_cast<qsizetype>(kKitRoot.size())).toStdString();
    if (path.starts_with(prefix)) out.push_back(std::move(path));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::span<const BuiltinIcon> builtin_icons() { return icons_data::kIcons; }

Result<std::optional<QByteArray>> Assets::load(std::string_view path) const {
  for (const BuiltinIcon& icon : builtin_icons()) {
    if (icon.path.size() == path.size() && icon.path == path) {
      // The array borrows the icon's bytes, so they must outlive it and every unmodified copy.
      // Changing a copy makes it detach first.
      return std::optional<QByteArray>(
          QByteArray::fromRawData(icon.svg.data(), static_cast<qsizetype>(icon.svg.size())));
    }
  }
  return kit_.load(path);
}

Result<std::vector<std::string>> Assets::list(std::string_view prefix) const {
  Result<std::vector<std::string>> kit = kit_.list(prefix);
  if (!kit) return kit;
  std::vector<std::string> out = std::move(kit).value();
  for (const BuiltinIcon& icon : builtin_icons()) {
    if (icon.path.starts_with(prefix)) out.emplace_back(icon.path);
  }
  return out;
}

// The kit is declared before the assets because they hold a reference to it.
const Assets& app_assets() {
  static const KitAssets kit;
  static const Assets assets(kit);
  return assets;
}

QPixmap render_svg(const QByteArray& svg, const QColor& colour, int size) {
  QByteArray tinted = svg;
  // The replacement edits a detached copy and leaves the caller's bytes alone. HexRgb has no
  // alpha, so a translucent colour is drawn opaque.
  tinted.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
  QSvgRenderer renderer(tinted);
  if (!renderer.isValid()) return {};
  QPixmap pixmap(size, size);
  // A new pixmap's contents are undefined, so it is cleared before the icon is painted over it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

// The map has no lock and holds QPixmaps, so this belongs on the GUI thread. A path that fails to
// load is not remembered and is looked up again next time, while an invalid SVG is stored as a
// null pixmap.
QPixmap icon_pixmap(const char* path, const QColor& colour, int size) {
  // Views ask for their icons on every render pass; drawing the SVG each time was a good part of a
  // pass in which nothing changed, and the same picture lets a label see that nothing did. The
  // assets are built in, so a drawn icon never goes stale; themes and sizes are few.
  static std::map<std::tuple<std::string, QRgb, int>, QPixmap> drawn;
  auto key = std::make_tuple(std::string(path), colour.rgba(), size);
  if (auto it = drawn.find(key); it != drawn.end()) return it->second;
  auto bytes = app_assets().load(path);
  if (!bytes || !bytes.value()) return {};
  return drawn.emplace(std::move(key), render_svg(*bytes.value(), colour, size)).first->second;
}

}  // namespace tessomar_desktop
