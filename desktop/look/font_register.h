#pragma once
// The prose font: the family the preference `prose_font` chooses is not installed in the system;
// its files come with the downloaded font pack under `<data root>/fonts` and are handed to Qt's
// font database at run time, on a background task. Until a family is registered the prose is set
// in the fallback family.
//
// Per run a family goes: not started, started (in flight), then registered, given up (an unreadable
// file, refused data, an unknown family name, no files listed: no retry until the next start), or
// back to not started when a file was missing, so the next trigger after a download retries.

#include <QByteArray>
#include <QFont>
#include <QSet>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/look/layout_prefs.h"

class QWidget;

namespace tessomar_desktop {

// Files larger than this are not handed to the font database; a file of exactly this size is.
inline constexpr std::uint64_t kMaxFontFileBytes = 134'217'728;

// The prose family until the chosen one is registered; mapped to an installed CJK serif by the
// font substitutions.
inline constexpr std::string_view kFallbackProseFamily = "Songti SC";

enum class FontOutcome : std::uint8_t {
  missing = 0,         // a file does not exist (not downloaded yet)
  unreadable = 1,      // a file exists but cannot be read
  refused = 2,         // a file is too large, or the font database refused the data
  unknown_family = 3,  // the data was accepted but the family is not listed
  no_files = 4,        // the catalog lists no file for the family
  registered = 5,
};

// The window's record of prose font registrations; touched on the UI thread only.
struct ProseFonts {
  std::set<std::string> started;
  std::uint32_t in_flight = 0;
  bool rerun = false;
  std::set<std::string> registered;
};

// The font database as the background task uses it: hand over all font data in one call (false
// when any of it is refused), and list every family it knows.
struct FontDatabase {
  std::function<bool(const std::vector<QByteArray>& fonts)> add;
  std::function<std::vector<std::string>()> families;
};
// Qt's application font database.
FontDatabase qt_font_database();

// The preference `prose_font`, trimmed; none when absent, unreadable or blank.
std::optional<std::string> selected_prose_family(const PrefGet& prefs);
// The catalog's files of the family (exact match), joined to the fonts folder, in catalog order;
// none when the catalog has no such family.
std::optional<std::vector<std::filesystem::path>> font_files_of(std::string_view family);
// The selected family when it is registered, else the fallback.
std::string family_for_interface(const std::optional<std::string>& selected, const std::set<std::string>& registered);

// The background task: reads the files in order, stopping at the first failure, hands the data to
// `db` and checks that the family is now listed.
FontOutcome register_font_files(const std::string& family, const std::vector<std::filesystem::path>& paths,
                                const FontDatabase& db);
// The diagnostic line of a given-up outcome (1 to 4), without its line break; none otherwise.
std::optional<std::string> font_diagnostic(FontOutcome outcome, std::string_view family);

// The names the interface uses for the system's fonts ("PingFang SC", "Songti SC", "Kaiti SC",
// "Georgia") are mapped once to the installed Noto Sans CJK SC, Noto Serif CJK SC, LXGW WenKai and a
// Latin serif.
void install_font_substitutions();
// The installed face that stands first for one of those names (as programs outside the window,
// such as the typesetter, know it); any other family as it is.
std::string installed_family(std::string_view family);

// Lays a short sample of Chinese and Latin text out in `font` and draws it off screen, on the
// calling thread: Qt keeps each thread's font engines apart, so a thread's first layout in a font
// (the lookup, loading the face, shaping) is paid here instead of by the text it is first used for.
void warm_font(const QFont& font);
// Loads the fonts `root` and the widgets below it are set in, with the fallback their Chinese text
// takes, skipping those `warmed` names and adding the rest to it: a widget's first metrics in a
// font not loaded yet wait for the font lookup, and a window shown for the first time asks every
// label it shows. The widgets' style sheets must be applied (polished) first.
void warm_fonts_below(const QWidget& root, QSet<QString>& warmed);

}  // namespace tessomar_desktop
