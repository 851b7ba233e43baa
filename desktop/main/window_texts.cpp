/*
 * Lists the text tables that the window adds to the built-in ones and hands them to the
 * translation code. The order of each table is proved while compiling, so a misplaced or doubled
 * key stops the build. Until the hand-over has run, lookups know nothing of these texts.
 */
#include "desktop/main/window_texts.h"

#include <algorithm>
#include <array>

#include "desktop/account/texts.h"
#include "desktop/ai/texts.h"
#include "desktop/analysis/texts.h"
#include "desktop/cards/texts.h"
#include "desktop/chat/texts.h"
#include "desktop/cloud/texts.h"
#include "desktop/export/texts.h"
#include "desktop/keys/texts.h"
#include "desktop/library/texts.h"
#include "desktop/library/texts_import.h"
#include "desktop/library/texts_new_project.h"
#include "desktop/library/texts_project.h"
#include "desktop/main/texts.h"
#include "desktop/palette/texts.h"
#include "desktop/rooms/texts.h"
#include "desktop/save/texts.h"
#include "desktop/settings/texts.h"
#include "desktop/studio/texts.h"
#include "desktop/timeline/texts.h"
#include "desktop/tray/texts.h"
#include "desktop/update/texts.h"
#include "desktop/wall/texts.h"

namespace tessomar_desktop {
namespace {

using i18n::Table;

// The tables test repeats these names in this order, after the built-in tables, so a change here
// needs one there. The size must follow too: too low does not compile, too high leaves an unnamed,
// empty table at the end.
constexpr std::array<Table, 22> kWindowTables{{
    {"table_account", i18n::table_account},
    {"tr_shortcuts", i18n::tr_shortcuts},
    {"table_import", i18n::table_import},
    {"table_newproj", i18n::table_newproj},
    {"table_project", i18n::table_project},
    {"table_recovery", i18n::table_recovery},
    {"table_sidebar", i18n::table_sidebar},
    {"table_analysis", i18n::table_analysis},
    {"table_tray", i18n::table_tray},
    {"table_update", i18n::table_update},
    {"table_start", i18n::table_start},
    {"table_settings_page", i18n::table_settings_page},
    {"table_cloud", i18n::table_cloud},
    {"table_library", i18n::table_library},
    {"table_assistant", i18n::table_assistant},
    {"table_chat", i18n::table_chat},
    {"table_palette", i18n::table_palette},
    {"table_studio_screens", i18n::table_studio_screens},
    {"table_rooms", i18n::table_rooms},
    {"table_timeline", i18n::table_timeline},
    {"table_export", i18n::table_export},
    {"table_wall", i18n::table_wall},
}};

// Looks inside one table at a time; a key shared by two tables is found by the tables test.
static_assert(std::all_of(kWindowTables.begin(), kWindowTables.end(),
                          [](const Table& t) { return i18n::strictly_sorted(t.entries); }),
              "every text table is sorted by key_less with no key twice");
// A list grown past the limit fails here, not at the hand-over.
static_assert(kWindowTables.size() <= i18n::kMostWindowTables);

}  // namespace

// A view of the constant array, valid for the program's whole life.
std::span<const Table> window_tables() noexcept { return kWindowTables; }

// For one call per program: the tables test expects a second to die in a debug build.
void hand_window_texts() noexcept { i18n::use_window_tables(kWindowTables); }

}  // namespace tessomar_desktop
