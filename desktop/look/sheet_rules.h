#pragma once
// The pieces the application sheet's rules are written with, and the rules of each family of views.
// `role_sheet` (theme.h) joins them; each family's rules live in a source of their own
// (`sheet_<family>.cpp`) so a view's look is read beside the other views of its kind.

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

// Each family's rules, in `sheet_<family>.cpp`.
QString studio_rules(const Palette& p);
QString editor_rules(const Palette& p);
QString dialogs_rules(const Palette& p);
QString account_rules(const Palette& p);
QString assistant_rules(const Palette& p);
QString kit_rules(const Palette& p);
QString cards_rules(const Palette& p);

}  // namespace tessomar_desktop::theme::sheet
