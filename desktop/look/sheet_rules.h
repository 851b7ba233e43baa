#pragma once
// The pieces the window sheet's rules are written with, and the kit's families of rules: those
// of the views several features share. `role_sheet` (theme.h) joins them with the families each
// feature keeps in its folder (`desktop/<feature>/looks.h`); each family of the kit lives in a
// source of its own (`sheet_<family>.cpp`) so a view's look is read beside the other views of its
// kind.

#include <QString>

#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

// A rule for the widgets of one role: `type[role="role"] { body }`.
QString rule(const char* type, const char* role, const QString& body);

// The same with `:hover` after the role.
QString hover(const char* type, const char* role, const QString& body);

// A label of one ink at one size and weight, on no background.
struct TextRole {
  const char* role;
  Rgba Palette::*ink;
  double px;
  int weight;
};

QString text_rule(const TextRole& r, const Palette& p);

// The pop-up menus, and the jump list with the command palette (in `role_sheet.cpp`).
QString menu_rules(const Palette& p);
QString jump_rules(const Palette& p);
// Each family's rules, in `sheet_<family>.cpp`.
QString studio_rules(const Palette& p);
QString editor_rules(const Palette& p);
QString dialogs_rules(const Palette& p);
QString account_rules(const Palette& p);
QString assistant_rules(const Palette& p);
QString kit_rules(const Palette& p);
QString cards_rules(const Palette& p);

// Puts the whole sheet of `kind` (the kit's rules and role_sheet's) on the window's surfaces, each
// the rules of its own roles (in `sheet_holders.cpp`, for inject).
void install(ThemeKind kind, const QString& whole);

}  // namespace tessomar_desktop::theme::sheet
