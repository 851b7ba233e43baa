/*
 * Checks the table of built-in icons and the way Assets combines it with another AssetSource. The
 * first test parses and draws each table entry by itself. The next two put a small in-memory kit
 * behind Assets, so that every answer can be traced either to the table or to the kit, including
 * the kit's errors and its empty result. The last one runs against the real app_assets() and pins
 * the exact set of kit icons it may list. Loading has three outcomes that the tests keep apart:
 * bytes, success without a value, and an error.
 */
#include <QDomDocument>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <map>

#include "desktop/look/assets.h"

namespace tessomar_desktop {
namespace {

// A kit source with two assets of its own.
class FakeKit final : public AssetSource {
 public:
  // The second path is also a built-in icon, with different bytes, so a test can tell which source
  // answered. std::less<> lets find() take a string_view without building a string, and the sorted
  // map fixes the order in which list() returns paths.
  std::map<std::string, QByteArray, std::less<>> assets{{"icons/folder.svg", "<svg/>"},
                                                         {"icons/tessomar-trash.svg", "kit's own"}};
  tessomar_common::Result<std::optional<QByteArray>> load(std::string_view path) const override {
    // An empty path is a success without a value, unlike an unknown path, which is an error;
    // Assets has to hand both on unchanged.
    if (path.empty()) return std::optional<QByteArray>();
    auto it = assets.find(path);
    if (it == assets.end()) return tessomar_common::Error::msg("unknown asset");
    return std::optional<QByteArray>(it->second);
  }
  tessomar_common::Result<std::vector<std::string>> list(std::string_view prefix) const override {
    // This prefix gives the tests a way to make the kit's listing fail on demand.
    if (prefix == "broken/") return tessomar_common::Error::msg("kit list failed");
    std::vector<std::string> out;
    for (const auto& [path, bytes] : assets) {
      if (path.starts_with(prefix)) out.push_back(path);
    }
    return out;
  }
};

TEST(Icons, EveryIconIsAValidSvgOfTheSharedForm) {
  ASSERT_EQ(builtin_icons().size(), 19u);
  for (const BuiltinIcon& icon : builtin_icons()) {
    SCOPED_TRACE(std::string(icon.path));
    EXPECT_TRUE(icon.path.starts_with("icons/tessomar-") && icon.path.ends_with(".svg"));
    EXPECT_GE(icon.svg.size(), 237u);
    EXPECT_LE(icon.svg.size(), 417u);
    // The length is passed explicitly, so the icon bytes need no terminating zero.
    QByteArray bytes(icon.svg.data(), static_cast<qsizetype>(icon.svg.size()));
    QDomDocument doc;
    // The second argument turns on namespace processing; without it namespaceURI() below would be
    // empty.
    ASSERT_TRUE(doc.setContent(bytes, true));
    QDomElement svg = doc.documentElement();
    EXPECT_EQ(svg.tagName(), "svg");
    EXPECT_EQ(svg.namespaceURI(), "http://www.w3.org/2000/svg");
    EXPECT_EQ(svg.attribute("viewBox"), "0 0 24 24");
    EXPECT_EQ(svg.attribute("stroke"), "currentColor");
    EXPECT_EQ(svg.attribute("stroke-linecap"), "round");
    EXPECT_EQ(svg.attribute("stroke-linejoin"), "round");
    // This icon alone has no width attribute; the others carry a width and a height of 24.
    bool sparkles = icon.path == "icons/tessomar-sparkles.svg";
    EXPECT_EQ(svg.hasAttribute("width"), !sparkles);
    if (!sparkles) {
      EXPECT_EQ(svg.attribute("height"), "24");
    }
    EXPECT_EQ(svg.attribute("stroke-width"), icon.path == "icons/tessomar-seal-cheng.svg" ? "1.6" : "2");
    EXPECT_EQ(svg.attribute("fill"), icon.path == "icons/tessomar-cloud-on.svg" ? "currentColor" : "none");
    EXPECT_TRUE(QSvgRenderer(bytes).isValid());
    QPixmap drawn = render_svg(bytes, QColor("#d0483e"), 24);
    ASSERT_FALSE(drawn.isNull());
    // The red drawing colour has unequal channels, so a coloured pixel proves that currentColor
    // was replaced. An icon drawn in black, or an empty transparent image, would count as all gray
    // and fail.
    EXPECT_FALSE(drawn.toImage().allGray());
  }
}

TEST(Icons, LoadMatchesExactBytesOnlyAndPassesTheRestToTheKit) {
  FakeKit kit;
  Assets assets(kit);
  auto trash = assets.load("icons/tessomar-trash.svg");
  ASSERT_TRUE(trash && *trash);
  // The kit holds "kit's own" under the same path, so this start shows that the built-in icon
  // wins.
  EXPECT_TRUE((*trash)->startsWith("<svg"));
  // Served from the program's own bytes, not copied.
  EXPECT_EQ((*trash)->constData(), builtin_icons()[0].svg.data());
  // Another letter case or a trailing space misses the table, and the kit then reports the path as
  // unknown.
  EXPECT_FALSE(assets.load("icons/Tessomar-trash.svg"));
  EXPECT_FALSE(assets.load("icons/tessomar-trash.svg "));
  auto folder = assets.load("icons/folder.svg");
  ASSERT_TRUE(folder && *folder);
  EXPECT_EQ(**folder, "<svg/>");
  auto empty = assets.load("");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty);
}

TEST(Icons, ListAppendsIconsInTableOrderAfterTheKit) {
  FakeKit kit;
  Assets assets(kit);
  auto clouds = assets.list("icons/tessomar-cloud");
  ASSERT_TRUE(clouds);
  // The kit has nothing under this prefix, so these are table entries only, and their order is not
  // alphabetical.
  EXPECT_EQ(*clouds, (std::vector<std::string>{"icons/tessomar-cloud-up.svg", "icons/tessomar-cloud-on.svg",
                                               "icons/tessomar-cloud-sync.svg", "icons/tessomar-cloud-ask.svg",
                                               "icons/tessomar-cloud-down.svg"}));
  auto all = assets.list("");
  ASSERT_TRUE(all);
  // The trash path is counted twice, at index 1 from the kit and at index 2 from the table: list()
  // does not remove duplicates.
  ASSERT_EQ(all->size(), 2u + 19u);
  EXPECT_EQ((*all)[0], "icons/folder.svg");
  EXPECT_EQ((*all)[1], "icons/tessomar-trash.svg");
  EXPECT_EQ((*all)[2], "icons/tessomar-trash.svg");
  EXPECT_EQ(all->back(), "icons/tessomar-import.svg");
  // A failing kit fails the whole listing; the built-in icons are not returned on their own.
  auto broken = assets.list("broken/");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "kit list failed");
}

TEST(Icons, TheApplicationSourceServesTheKitIconsTheViewsName) {
  EXPECT_TRUE(app_assets().load("icons/tessomar-home.svg"));
  const char* kit_icons[] = {"icons/arrow-down.svg",    "icons/arrow-left.svg", "icons/arrow-right.svg",
                             "icons/arrow-up.svg",      "icons/book-open.svg",  "icons/copy.svg",
                             "icons/delete.svg",        "icons/external-link.svg", "icons/folder.svg",
                             "icons/reference-panel.svg",     "icons/plus.svg",       "icons/settings.svg",
                             "icons/chevron-left.svg",  "icons/chevron-right.svg", "icons/file.svg",
                             "icons/panel-left-open.svg", "icons/panel-left-close.svg", "icons/folder-open.svg",
                             "icons/folder-closed.svg", "icons/maximize.svg", "icons/eye.svg",
                             "icons/eye-off.svg", "icons/chart-pie.svg", "icons/search.svg",
                             // The command palette's.
                             "icons/chevron-up.svg", "icons/chevron-down.svg", "icons/inbox.svg",
                             "icons/square-plus.svg", "icons/undo-2.svg", "icons/scissors.svg", "icons/combine.svg",
                             "icons/keyboard.svg",
                             // The new-project dialog's categories.
                             "icons/file-text.svg", "icons/newspaper.svg", "icons/leaf.svg"};
  for (const char* name : kit_icons) {
    auto icon = app_assets().load(name);
    ASSERT_TRUE(icon && *icon) << name;
    EXPECT_TRUE(QSvgRenderer(**icon).isValid()) << name;
  }
  EXPECT_FALSE(app_assets().load("icons/no-such.svg"));
  auto listed = app_assets().list("icons/");
  ASSERT_TRUE(listed);
  // The count is exact: 19 built-in icons plus the 35 names above make 54. Adding a kit icon to
  // the application therefore also means adding its name to the array.
  EXPECT_EQ(listed->size(), 19u + std::size(kit_icons));
}

}  // namespace
}  // namespace tessomar_desktop
