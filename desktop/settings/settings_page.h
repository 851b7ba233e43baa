#pragma once
// The settings page under the page header: the list of categories and beside it the body of the
// current one (look, storage, about; the categories whose bodies come with their own features are
// not listed yet, and a stored one of them shows look). Where the page is too narrow for both side
// by side, the list runs across above the body. The page keeps no state: the body is rebuilt when
// what it is drawn from changed (settings_bodies.h), and the element that had the keyboard gets it
// back.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

#include "desktop/app/app_types.h"
#include "desktop/look/theme.h"
#include "desktop/settings/settings_bodies.h"

class QBoxLayout;
class QLabel;
class QResizeEvent;
class QVBoxLayout;

namespace tessomar_desktop {

class App;

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  // `pieces`: what the features above the settings draw in its categories.
  SettingsPage(QWidget* parent, App& app, settings_view::BodyPieces pieces);
  void render(const App& app, const Palette& pal);

  // Below this width the category list runs across above the body.
  static constexpr int kSideBySideWidth = 600;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void lay_out(int width);

  // The window the controls of a body act on.
  QPointer<App> owner_;
  settings_view::BodyPieces pieces_;
  QBoxLayout* row_;
  QWidget* tabs_;
  QBoxLayout* tab_list_;
  std::array<QLabel*, 5> tab_items_{};
  QVBoxLayout* body_column_;
  QWidget* body_ = nullptr;
  // What the body shown was drawn from.
  settings_view::DrawnFrom drawn_;
  // Whether the list runs across, as last laid out.
  std::optional<bool> across_;
};

}  // namespace tessomar_desktop
