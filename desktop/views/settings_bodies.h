#pragma once
// The bodies of the settings page's categories, each built afresh from the window state (see
// settings_page.h), and what each body's drawing depends on, so the page rebuilds it only when that
// changed.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "desktop/look/theme.h"

namespace tessomar_desktop {

class App;

namespace settings_view {

QWidget* look_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);
QString look_signature(const App& app);
// The typesetting section that ends the look category, and what its drawing depends on.
QWidget* typeset_section(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);
QString typeset_signature(const App& app);

QWidget* storage_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);
QString storage_signature(const App& app);
// The cloud-backup section, the storage category's second block, and what its drawing depends on.
QWidget* backup_section(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);
QString backup_signature(const App& app);

// The preferences category: the overview of the kinds, or the open kind's page.
QWidget* prefs_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);
QString prefs_signature(const App& app);

// The AI category: the embedding model's group, then the AI engine section.
QWidget* ai_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);
QString ai_signature(const App& app);

QWidget* about_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal);
// The update row is what changes in the about category.
QString about_signature(const App& app);

// The addresses the about category's links open.
inline constexpr const char* kWebsiteAddress = "https://tessomar.app/";
inline constexpr const char* kTeamAddress = "https://tessomar.app/team";
inline constexpr const char* kFeedbackAddress = "https://tessomar.app/feedback";

}  // namespace settings_view
}  // namespace tessomar_desktop
