#include "desktop/look/font_register.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QStringList>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "common/fd.h"
#include "common/fill.h"
#include "common/utf8.h"
#include "export/fonts.h"

namespace tessomar_desktop {

namespace fs = std::filesystem;

namespace {

enum class ReadOutcome { ok, missing, unreadable };

// The output is assigned only after the end of the file is reached, so a failure halfway never
// leaves partial data in it.
ReadOutcome read_all(const fs::path& path, QByteArray& out) {
  tessomar_common::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::unreadable;
  QByteArray data;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // A read interrupted by a signal has failed at nothing and is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadOutcome::unreadable;
    if (n == 0) break;
    data.append(buf, static_cast<qsizetype>(n));
  }
  out = std::move(data);
  return ReadOutcome::ok;
}

}  // namespace

FontDatabase qt_font_database() {
  return {
      [](const std::vector<QByteArray>& fonts) {
        // One refused file doesn't stop the rest from being added, and those accepted stay in the
        // database although the answer is false.
        bool all = true;
        for (const QByteArray& data : fonts) {
          if (QFontDatabase::addApplicationFontFromData(data) < 0) all = false;
        }
        return all;
      },
      [] {
        std::vector<std::string> out;
        for (const QString& family : QFontDatabase::families()) out.push_back(family.toStdString());
        return out;
      },
  };
}

std::optional<std::string> selected_prose_family(const PrefGet& prefs) {
  std::optional<std::string> value = prefs("prose_font");
  if (!value) return std::nullopt;
  std::string_view trimmed = tessomar_common::utf8::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  // The trimmed view points into the local value, so it is copied before that goes away.
  return std::string(trimmed);
}

std::optional<std::vector<fs::path>> font_files_of(std::string_view family) {
  const exporter::FontEntry* entry = exporter::font_by_family(family);
  if (entry == nullptr) return std::nullopt;
  fs::path dir = exporter::fonts_dir();
  std::vector<fs::path> out;
  for (std::string_view file : entry->files) out.push_back(dir / file);
  return out;
}

std::string family_for_interface(const std::optional<std::string>& selected, const std::set<std::string>& registered) {
  // Trimming serves only the blank test; the lookup uses the text as given, so a name with spaces
  // around it falls back unless registered in that form.
  if (selected && !tessomar_common::utf8::trim(*selected).empty() && registered.count(*selected) != 0) {
    return *selected;
  }
  return std::string(kFallbackProseFamily);
}

// All files are read before any is handed over, so a missing or unreadable one leaves the database
// untouched. The first failure decides the outcome, and later files aren't looked at.
FontOutcome register_font_files(const std::string& family, const std::vector<fs::path>& paths,
                                const FontDatabase& db) {
  std::vector<QByteArray> fonts;
  for (const fs::path& path : paths) {
    std::error_code ec;
    // The size is checked before reading so that an oversized file is never loaded into memory.
    // The file may still vanish before it is opened, which is why read_all reports missing as
    // well.
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return ec == std::errc::no_such_file_or_directory ? FontOutcome::missing : FontOutcome::unreadable;
    if (size > kMaxFontFileBytes) return FontOutcome::refused;
    QByteArray data;
    switch (read_all(path, data)) {
      case ReadOutcome::missing: return FontOutcome::missing;
      case ReadOutcome::unreadable: return FontOutcome::unreadable;
      case ReadOutcome::ok: break;
    }
    fonts.push_back(std::move(data));
  }
  if (fonts.empty()) return FontOutcome::no_files;
  if (!db.add(fonts)) return FontOutcome::refused;
  // Accepted data doesn't prove the family name, so the listed names are searched for an exact
  // match.
  for (const std::string& known : db.families()) {
    if (known == family) return FontOutcome::registered;
  }
  return FontOutcome::unknown_family;
}

std::optional<std::string> font_diagnostic(FontOutcome outcome, std::string_view family) {
  using tessomar_common::fill;
  switch (outcome) {
    case FontOutcome::unreadable:
      return fill("字体「{}」的文件读不出来（权限或磁盘故障）——写作界面回落到默认字体", family);
    case FontOutcome::refused:
      return fill("字体「{}」没能装进渲染引擎（文件可能损坏）——写作界面回落到默认字体", family);
    case FontOutcome::unknown_family:
      return fill("字体「{}」装进去了，渲染引擎却不认这个族名——`export::CATALOG` 里登记的族名多半写错了", family);
    case FontOutcome::no_files:
      return fill("字体「{}」在 `export::CATALOG` 里一个文件都没登记——没东西可喂", family);
    // These two give no message: a missing file may simply not be downloaded yet, and a registered
    // font has nothing to report.
    case FontOutcome::missing:
    case FontOutcome::registered: break;
  }
  return std::nullopt;
}

namespace {

// Each name the interface uses for a system font with the installed faces that stand for it, best
// first.
struct StandIns {
  std::string_view name;
  // A row with two faces leaves the third view empty, and install_font_substitutions skips it. The
  // first must always be filled, because installed_family returns it without a check.
  std::array<std::string_view, 3> faces;
};
constexpr std::array<StandIns, 4> kSystemFonts = {{
    {"PingFang SC", {"Noto Sans CJK SC", "Droid Sans Fallback"}},
    {"Songti SC", {"Noto Serif CJK SC", "Noto Sans CJK SC"}},
    {"Kaiti SC", {"LXGW WenKai", "Noto Serif CJK SC"}},
    {"Georgia", {"DejaVu Serif", "Nimbus Roman", "Noto Serif CJK SC"}},
}};

}  // namespace

void install_font_substitutions() {
  for (const StandIns& font : kSystemFonts) {
    QStringList faces;
    for (std::string_view face : font.faces) {
      if (!face.empty()) faces.push_back(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
    }
    QFont::insertSubstitutions(QString::fromUtf8(font.name.data(), static_cast<qsizetype>(font.name.size())), faces);
  }
}

// "Songti SC" gives "Noto Serif CJK SC", the first face in its row. The table is consulted, not
// the system, so the face may not actually be present.
std::string installed_family(std::string_view family) {
  for (const StandIns& font : kSystemFonts) {
    if (font.name == family) return std::string(font.faces.front());
  }
  return std::string(family);
}

namespace {

// Mixes Chinese, Latin, digits and punctuation so that the fallback faces for Chinese text are
// loaded along with the font itself.
QString warm_sample() { return QStringLiteral("砚舟 Tessomar：写作，从一张卡片开始。“Draft” 1—2"); }

}  // namespace

void warm_font(const QFont& font) {
  QTextLayout layout(warm_sample(), font);
  // QTextLayout accepts lines only between beginLayout and endLayout, and must be laid out before
  // it can be drawn.
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(600);
  layout.endLayout();
  // A QImage can be painted outside the GUI thread, unlike a QPixmap. The sheet is smaller than
  // the text because the picture is thrown away; drawing is only there to make the engine produce
  // glyphs.
  QImage sheet(64, 64, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  QPainter painter(&sheet);
  layout.draw(&painter, QPointF(0, 0));
}

void warm_fonts_below(const QWidget& root, QSet<QString>& warmed) {
  // findChildren returns descendants without the root, so the root is put in first.
  QList<const QWidget*> widgets{&root};
  for (const QWidget* below : root.findChildren<const QWidget*>()) widgets.push_back(below);
  for (const QWidget* widget : widgets) {
    const QFont font = widget->font();
    // The key describes the font's attributes, so fifty labels in one font cost a single
    // measurement. The caller keeps the set, which lets later windows skip fonts already loaded.
    const QString key = font.key();
    if (warmed.contains(key)) continue;
    warmed.insert(key);
    (void)QFontMetrics(font).horizontalAdvance(warm_sample());
  }
}

}  // namespace tessomar_desktop
