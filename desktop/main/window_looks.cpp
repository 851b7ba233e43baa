/*
 * Gathers the style rules of the window's screens into one ordered list and hands it to the theme.
 * Moving an entry can change which rule wins. The array's size is written out: one family too many
 * does not compile, while one too few leaves an empty last element.
 */
#include "desktop/main/window_looks.h"

#include <array>

#include "desktop/ai/looks.h"
#include "desktop/analysis/looks.h"
#include "desktop/chat/looks.h"
#include "desktop/export/looks.h"
#include "desktop/library/looks.h"
#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"
#include "desktop/rooms/looks.h"
#include "desktop/settings/looks.h"
#include "desktop/wall/looks.h"

namespace tessomar_desktop {
namespace {

using namespace theme;

// In the order the sheet joins them: a later rule for the same widget wins.
constexpr std::array<SheetFamily, 24> kWindowFamilies{{
    home_rules,
    chat_rules,
    ai_rules,
    trash_rules,
    projects_rules,
    sheet::menu_rules,
    export_rules,
    new_project_rules,
    join_rules,
    sheet::jump_rules,
    analysis_rules,
    wall_rules,
    settings_rules,
    prefs_rules,
    look_rules,
    engine_rules,
    settings_category_rules,
    sheet::studio_rules,
    sheet::editor_rules,
    sheet::dialogs_rules,
    sheet::account_rules,
    sheet::assistant_rules,
    sheet::kit_rules,
    sheet::cards_rules,
}};

}  // namespace

// Passes the array itself, which lives as long as the program.
void hand_window_looks() { theme::use_sheet_families(kWindowFamilies); }

}  // namespace tessomar_desktop
