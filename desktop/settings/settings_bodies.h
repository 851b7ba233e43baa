#pragma once
// The bodies of the settings page's categories, each built afresh from the window state (see
// settings_page.h), and the pieces of them that features above the settings draw.

#include <QPointer>
#include <QString>
#include <QWidget>


#include "desktop/components/drawn_from.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

class App;

namespace settings_view {

// What a body was drawn from beyond its category, the language and the palette.
using DrawnFrom = ui::DrawnFrom;

// A piece of a category's body drawn by a feature above the settings: built with the body, and
// what it is drawn from, added to the body's.
struct BodyPiece {
  QWidget* (*build)(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal) = nullptr;
  void (*drawn_from)(const App& app, DrawnFrom& from) = nullptr;
};

// The pieces the features above the settings draw in its categories; one left empty is not shown.
struct BodyPieces {
  // The cloud backup's section, the storage category's second block.
  BodyPiece backup;
  // The software update's row, in the about category under the version.
  BodyPiece update;
};

QWidget* look_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);
// The typesetting section that ends the look category.
QWidget* typeset_section(QWidget* parent, const App& app, QPointer<App> owner);

QWidget* storage_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal,
                      const BodyPiece& backup);

// The preferences category: the overview of the kinds, or the open kind's page.
QWidget* prefs_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);

// The AI category: the embedding model's group, then the AI engine section.
QWidget* ai_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);

QWidget* about_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal, const BodyPiece& update);

// The addresses the about category's links open.
inline constexpr const char* kWebsiteAddress = "https://tessomar.app/";
inline constexpr const char* kTeamAddress = "https://tessomar.app/team";
inline constexpr const char* kFeedbackAddress = "https://tessomar.app/feedback";

}  // namespace settings_view
}  // namespace tessomar_desktop
