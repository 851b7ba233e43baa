#include "desktop/settings/settings_page.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

#include "desktop/app/app.h"
#include "desktop/app/export_folder.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/look/quotes.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/export/exports.h"
#include "desktop/settings/settings_bodies.h"

namespace tessomar_desktop {

namespace {

struct Tab {
  SettingsCategory category;
  const char* id;
  const char* label_key;
  // Whether the category's body is drawn here; the others come with their own features.
  bool drawn;
};

constexpr std::array<Tab, 5> kTabs = {{
    {SettingsCategory::look, "setcat-look", "setcat.look", true},
    {SettingsCategory::prefs, "setcat-prefs", "setcat.prefs", true},
    {SettingsCategory::store, "setcat-store", "setcat.store", true},
    {SettingsCategory::ai, "setcat-ai", "setcat.ai", true},
    {SettingsCategory::about, "setcat-about", "setcat.about", true},
}};

// The category whose body shows: the current one when its body is drawn, else look.
SettingsCategory shown_category(const App& app) {
  const std::optional<SettingsCategory> current = app.settings().state().category;
  for (const Tab& t : kTabs) {
    if (current == t.category && t.drawn) return t.category;
  }
  return SettingsCategory::look;
}

// What the body of `shown` is drawn from: the settings' and the shell's states for every category,
// and what each category reads beyond them.
settings_view::DrawnFrom drawn_from(const App& app, const Palette& pal, SettingsCategory shown,
                                    const settings_view::BodyPieces& pieces) {
  settings_view::DrawnFrom from;
  from.numbers = {static_cast<std::uint64_t>(shown), i18n::EN.load(), app.settings().revision(), app.shell().revision()};
  from.texts = {ui::css(pal.ink).toStdString(), ui::css(pal.surface).toStdString()};
  switch (shown) {
    case SettingsCategory::look:
      // The sample's sentence is the day's; the typesetting section names the studio's book layout;
      // the file-name, copy and text-font rows read their choices from the store.
      from.numbers.push_back(static_cast<std::uint64_t>(quotes::today()));
      from.numbers.push_back(static_cast<std::uint64_t>(app.shell().copy_scope()));
      from.texts.push_back(app.exports().preview().book_template);
      for (const char* key : {"show_file_ext", "prose_font"}) from.texts.push_back(app.pref(key).value_or("\x1f"));
      break;
    case SettingsCategory::store: {
      // A move of the projects folder is the library's; the export folder is read from the store.
      from.numbers.push_back(app.library().projects_folder_moving());
      if (const std::optional<StorageProgress>& progress = app.library().state().lifecycle.storage_progress) {
        from.numbers.push_back(progress->done);
        from.numbers.push_back(progress->total);
        from.texts.push_back(progress->current);
      }
      from.texts.push_back(export_folder::current().string());
      from.texts.push_back(export_folder::by_default().string());
      if (pieces.backup.drawn_from != nullptr) pieces.backup.drawn_from(app, from);
      break;
    }
    case SettingsCategory::about:
      if (pieces.update.drawn_from != nullptr) pieces.update.drawn_from(app, from);
      break;
    case SettingsCategory::ai:
      // The index job runs in the session, which keeps its flag and its note.
      from.numbers.push_back(app.session().indexing());
      from.texts.push_back(app.session().state().index_status ? app.session().state().index_status->text() : "\x1f");
      break;
    case SettingsCategory::prefs:
      break;
  }
  return from;
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent, App& app, settings_view::BodyPieces pieces)
    : QWidget(parent), owner_(&app), pieces_(pieces), row_(new QBoxLayout(QBoxLayout::LeftToRight, this)), tabs_(new QWidget(this)),
      tab_list_(new QBoxLayout(QBoxLayout::TopToBottom, tabs_)), body_column_(new QVBoxLayout()) {
  setObjectName("settings-columns");
  // The page is as wide as the room it is offered, never held wider by the body beside the list:
  // that width is what tells it to lay the list across above the body.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(20);
  tabs_->setObjectName("settings-categories");
  tab_list_->setContentsMargins(0, 0, 0, 0);
  tab_list_->setSpacing(2);
  QPointer<App> owner = owner_;
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    auto* tab = new QLabel(tabs_);
    tab->setObjectName(kTabs[i].id);
    tab->setTextFormat(Qt::PlainText);
    tab->setCursor(Qt::PointingHandCursor);
    const SettingsCategory cat = kTabs[i].category;
    ui::keyboard_button(
        tab, QString(), true,
        [owner, cat] {
          if (owner) owner->settings().pick_category(cat);
        },
        ui::FocusFrom::tab_only);
    tab->setVisible(kTabs[i].drawn);
    tab_items_[i] = tab;
    tab_list_->addWidget(tab);
  }
  tab_list_->addStretch(1);
  row_->addWidget(tabs_, 0, Qt::AlignTop);
  body_column_->setContentsMargins(0, 0, 0, 0);
  body_column_->setSpacing(10);
  row_->addLayout(body_column_, 1);
  lay_out(width());
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lay_out(event->size().width());
}

void SettingsPage::lay_out(int width) {
  const bool across = width < kSideBySideWidth;
  if (across_ == across) return;
  across_ = across;
  row_->setDirection(across ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  row_->setSpacing(across ? 14 : 20);
  tab_list_->setDirection(across ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (across) {
    tabs_->setMinimumWidth(0);
    tabs_->setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    tabs_->setFixedWidth(150);
  }
}

void SettingsPage::render(const App& app, const Palette& pal) {
  const SettingsCategory shown = shown_category(app);
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    QLabel* tab = tab_items_[i];
    const bool current = kTabs[i].category == shown;
    tab->setText(ui::trq(kTabs[i].label_key));
    tab->setAccessibleName(tab->text());
    tab->setProperty("current", current);
    ui::set_role(tab, current ? "settings-tab-current" : "settings-tab");
  }

  settings_view::DrawnFrom from = drawn_from(app, pal, shown, pieces_);
  if (from == drawn_ && body_ != nullptr) return;
  drawn_ = std::move(from);

  // The element with the keyboard, to hand it back in the new body.
  QString focused;
  if (QWidget* f = QApplication::focusWidget(); f != nullptr && body_ != nullptr && body_->isAncestorOf(f)) {
    focused = f->objectName();
  }
  // The window's text inputs a body borrowed outlive it, with what the author typed in them.
  if (body_ != nullptr) {
    for (TextInput* input : app.inputs()) {
      if (body_->isAncestorOf(input)) {
        input->hide();
        input->setParent(window());
      }
    }
  }
  // Passes run from the event loop, never inside a control's handler, so the old body can go at once.
  delete body_;
  switch (shown) {
    case SettingsCategory::store: body_ = settings_view::storage_body(this, app, owner_, pal, pieces_.backup); break;
    case SettingsCategory::about: body_ = settings_view::about_body(this, app, owner_, pal, pieces_.update); break;
    case SettingsCategory::prefs: body_ = settings_view::prefs_body(this, app, owner_, pal); break;
    case SettingsCategory::ai: body_ = settings_view::ai_body(this, app, owner_, pal); break;
    default: body_ = settings_view::look_body(this, app, owner_, pal); break;
  }
  body_->setObjectName("settings-category-body");
  body_column_->addWidget(body_);
  // Shown now, not on the event loop's next turn as a layout shows a new child: the page is never
  // laid out without a body, which would narrow it and pull its scroll position back.
  body_->show();
  if (!focused.isEmpty()) {
    if (auto* again = body_->findChild<QWidget*>(focused)) again->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace tessomar_desktop
