// The storage category: where the projects live and where exports go, each with its way to the file
// manager and, behind its gear, the controls to choose another folder or go back to the default;
// while the projects folder moves, only its progress and the way to stop it.

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/app/export_folder.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/components/role.h"
#include "desktop/settings/settings_blocks.h"
#include "desktop/settings/settings_bodies.h"
#include "workspace/location.h"

namespace tessomar_desktop::settings_view {

namespace {

namespace fs = std::filesystem;

// The title taking the free width, then the kind of folder: the start of both header rows.
QHBoxLayout* header_row(QWidget* block, QVBoxLayout* column, const char* title_key,
                        const char* kind_id, const QString& kind) {
  // Created without a parent; addLayout below hands it to the column, which then owns it. The row
  // is returned so that the caller can append its own controls to the right of the kind.
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  QLabel* title = text_label(block, ui::trq(title_key), TextSize::label, &Palette::ink);
  // Ignored makes the layout disregard the title's natural width, so a long title yields to the
  // kind and the controls and does not widen the page.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title, 1);
  QLabel* named = text_label(block, kind, TextSize::small, &Palette::ink_soft);
  named->setObjectName(kind_id);
  row->addWidget(named);
  column->addLayout(row);
  return row;
}

// A folder path on one line, shortened to the width there is while the label keeps the whole text.
ui::ElidedLabel* path_line(QWidget* block, const char* id, const std::string& path) {
  auto* line = new ui::ElidedLabel(block, id);
  ui::set_role(line, "storage-path");
  line->set_full_text(ui::qs(path));
  // With no minimum width a long path cannot force the card wider than the page.
  line->setMinimumWidth(0);
  return line;
}

// An empty row of links already placed in the column. Callers fill it and end it with a stretch,
// which keeps the links at the left.
QHBoxLayout* actions_row(QVBoxLayout* column) {
  auto* row = new QHBoxLayout();
  row->setSpacing(16);
  column->addLayout(row);
  return row;
}

// Stands in for the projects block while the folder moves: the same header, then the progress and
// the link to stop it. Neither the path nor the folder controls are shown.
QWidget* moving_row(QWidget* card, const App& app, QPointer<App> owner) {
  const SettingsState& st = app.settings().state();
  auto* block = new QWidget(card);
  QVBoxLayout* column = column_of(block, 0);
  // Uses the same object names as projects_block; storage_body builds only one of the two, so they
  // never meet in one body.
  QHBoxLayout* row = header_row(block, column, "settings.storage_title", "st-kind",
                                ui::trq(st.projects_dir_custom ? "settings.storage_custom" : "settings.storage_default"));
  // There may be no progress yet, or one without a current item. Both show the general line; the
  // counts appear only once an item is named, as with 3 done of 12 and the name of the one in
  // hand.
  const std::optional<StorageProgress>& progress = app.library().state().lifecycle.storage_progress;
  const QString text =
      progress && !progress->current.empty()
          ? ui::qs(i18n::trf("settings.storage_progress", {{"done", std::to_string(progress->done)},
                                                           {"total", std::to_string(progress->total)},
                                                           {"current", progress->current}}))
          : ui::trq("settings.storage_migrating");
  auto* moving = new ui::ElidedLabel(block, "st-progress");
  ui::set_role(moving, "storage-progress");
  moving->set_full_text(text);
  moving->setMinimumWidth(0);
  // Shares the free width with the title, which has the same stretch, and is shortened when the
  // text needs more.
  row->addWidget(moving, 1);
  row->addWidget(muted_link(block, "st-cancel-mig", ui::trq("settings.storage_cancel_migration"), [owner] {
    if (owner) owner->library().cancel_storage_migration();
  }));
  return block;
}

// Header and path always show; the gear adds the controls below them. Whether they are open is
// read from the settings state, so it survives a rebuild of the body.
QWidget* projects_block(QWidget* card, const App& app, QPointer<App> owner, const Palette& pal) {
  const SettingsState& st = app.settings().state();
  auto* block = new QWidget(card);
  QVBoxLayout* column = column_of(block, 4);
  QHBoxLayout* row = header_row(block, column, "settings.storage_title", "st-kind",
                                ui::trq(st.projects_dir_custom ? "settings.storage_custom" : "settings.storage_default"));
  row->addWidget(muted_link(block, "st-open", ui::trq("settings.storage_open"), [owner] {
    if (owner) owner->library().reveal_projects_dir();
  }));
  row->addWidget(gear_toggle(block, pal, "st-gear", st.projects_controls_open, [owner] {
    if (owner) owner->settings().toggle_projects_controls();
  }));
  column->addWidget(path_line(block, "st-path", st.projects_dir_shown));
  // With the controls closed the block ends here, after the path.
  if (!st.projects_controls_open) return block;
  column->addWidget(text_label(block, ui::trq("settings.storage_migrate_hint"), TextSize::note, &Palette::ink_faint, true));
  QHBoxLayout* actions = actions_row(column);
  actions->addWidget(link(block, "st-pick", ui::trq("settings.storage_pick"), [owner] {
    // No folder is passed when the author is to choose one; the reset link below uses the same
    // call with the default folder named.
    if (owner) owner->library().start_storage_migration(std::nullopt);
  }));
  // Going back to the default is offered only when another folder is in use. The default path is
  // worked out at the click, not when the link is drawn.
  if (st.projects_dir_custom) {
    actions->addWidget(muted_link(block, "st-reset", ui::trq("settings.storage_reset"), [owner] {
      if (owner) owner->library().start_storage_migration(tessomar_workspace::location::default_projects_dir().string());
    }));
  }
  // Closes the controls without touching the folder.
  actions->addWidget(muted_link(block, "st-cancel", ui::trq("settings.storage_cancel"), [owner] {
    if (owner) owner->settings().close_projects_controls();
  }));
  actions->addStretch(1);
  return block;
}

// Built like the projects block, but the folder is not in the settings state: it is asked of
// export_folder at each build. The body must therefore be drawn again for a new folder to show.
QWidget* export_block(QWidget* card, const App& app, QPointer<App> owner, const Palette& pal) {
  const SettingsState& st = app.settings().state();
  const fs::path folder = export_folder::current();
  // Compares the paths through same_components and not as strings. The result decides both the
  // kind named in the header and whether the reset link appears.
  const bool custom = !tessomar_common::same_components(folder, export_folder::by_default());
  auto* block = new QWidget(card);
  QVBoxLayout* column = column_of(block, 4);
  // The default is named as it is: the desktop folder by its own name, or the home folder.
  QHBoxLayout* row = header_row(block, column, "settings.export_dir_title", "ed-kind",
                                custom ? ui::trq("settings.export_dir_custom") : ui::qs(export_folder::default_name()));
  row->addWidget(muted_link(block, "ed-open", ui::trq("settings.storage_open"), [owner] {
    // Asks for the folder again at the click, so it opens the one in force then and not the one
    // drawn.
    if (owner) owner->shell().reveal_path(export_folder::current().string());
  }));
  row->addWidget(gear_toggle(block, pal, "ed-gear", st.export_controls_open, [owner] {
    if (owner) owner->settings().toggle_export_controls();
  }));
  column->addWidget(path_line(block, "ed-path", folder.string()));
  // Closed controls end the block here. When open, they have no cancel link of their own; the gear
  // closes them again.
  if (!st.export_controls_open) return block;
  QHBoxLayout* actions = actions_row(column);
  actions->addWidget(link(block, "ed-pick", ui::trq("settings.export_dir_pick"), [owner] {
    // The choice goes through the library, while the reset below is a call on the settings.
    if (owner) owner->library().pick_export_dir();
  }));
  if (custom) {
    actions->addWidget(muted_link(block, "ed-reset", ui::trq("settings.export_dir_reset"), [owner] {
      if (owner) owner->settings().reset_export_dir();
    }));
  }
  actions->addStretch(1);
  return block;
}

}  // namespace

// Builds the category: one section with the folders and below it, where there is one, the backup
// piece supplied from outside. The body is made anew from the state each time and keeps nothing.
QWidget* storage_body(QWidget* parent, const App& app, QPointer<App> owner, const Palette& pal,
                      const BodyPiece& backup) {
  auto* body = new QWidget(parent);
  QVBoxLayout* column = column_of(body, 20);
  Section s = section(body, ui::trq("settings.section_storage"), 12);
  // The blocks need a widget as parent and the section hands out only its layout, so the card is
  // taken as the widget that layout belongs to.
  QWidget* card = s.content->parentWidget();
  // A running move replaces both blocks, the export folder's too, so no second move can be started
  // from this page until it ends or is stopped.
  if (app.library().projects_folder_moving()) {
    s.content->addWidget(moving_row(card, app, owner));
  } else {
    s.content->addWidget(projects_block(card, app, owner, pal));
    auto* divider = new QFrame(card);
    divider->setFixedHeight(1);
    ui::set_role(divider, "settings-divider");
    s.content->addWidget(divider);
    s.content->addWidget(export_block(card, app, owner, pal));
  }
  column->addWidget(s.widget);
  // The backup piece is optional: without a build function the category ends after the folders. It
  // is parented to the body and not to the card, so it stands as a section of its own, 20 below.
  if (backup.build != nullptr) column->addWidget(backup.build(body, app, owner, pal));
  return body;
}

}  // namespace tessomar_desktop::settings_view
