#include "desktop/update/update_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "desktop/app/app.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/settings/settings_blocks.h"
#include "desktop/update/update.h"

namespace tessomar_desktop::update {

namespace {

using settings_view::label_row;
using settings_view::link;
using settings_view::muted_link;
using settings_view::text_label;
using theme::TextSize;

// Built as every piece of the page is, with its palette, which the row's looks do not need.
QWidget* build_row(QWidget* card, const App& app, QPointer<App> owner, const Palette& /*pal*/) {
  QWidget* row = label_row(card, ui::trq("settings.update_label"));
  row->setObjectName("update-row");
  auto* line = static_cast<QHBoxLayout*>(row->layout());
  // A long failure text wraps beside the heading rather than cutting it short.
  if (auto* heading = row->findChild<QLabel*>()) heading->setMinimumWidth(heading->sizeHint().width());
  const Update& feature = app.update();
  const UpdateState& state = feature.state();
  auto note = [&](const QString& text, const char* id) {
    QLabel* label = text_label(row, text, TextSize::body, &Palette::ink_soft, true);
    label->setObjectName(id);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(label, 2);
  };
  auto run = [owner](void (Update::*operation)()) {
    return [owner, operation] {
      if (owner) (owner->update().*operation)();
    };
  };
  // The last outcome beside the step it leads to: a refused download or installation says why
  // next to the link that tries again.
  auto status_beside = [&](const std::string& shown) {
    if (!state.status) return;
    if (const std::string status = state.status->text(); status != shown) note(ui::qs(status), "update-status");
  };
  switch (feature.row()) {
    case UpdateRow::installed: {
      const std::string installed = i18n::trf("update.installed_restart", {{"v", *state.installed}});
      note(ui::qs(installed), "update-note");
      status_beside(installed);
      line->addWidget(link(row, "update-restart", ui::trq("settings.update_restart"), run(&Update::restart)));
      break;
    }
    case UpdateRow::working:
      note(ui::trq("settings.update_checking"), "update-note");
      break;
    case UpdateRow::ready:
      status_beside({});
      line->addWidget(link(row, "update-install", ui::trq("settings.update_install"), run(&Update::install_update)));
      break;
    case UpdateRow::found: {
      const std::string found = i18n::trf("update.found", {{"v", state.release->version}});
      note(ui::qs(found), "update-note");
      status_beside(found);
      line->addWidget(link(row, "update-download", ui::trq("settings.update_download"), run(&Update::download_update)));
      break;
    }
    case UpdateRow::idle:
      if (state.status) note(ui::qs(state.status->text()), "update-note");
      line->addWidget(muted_link(row, "update-check", ui::trq("settings.update_check"), run(&Update::check_update)));
      break;
    case UpdateRow::no_address:
      note(ui::trq("update.no_address"), "update-note");
      break;
  }
  return row;
}

}  // namespace

settings_view::BodyPiece update_row() {
  return {build_row, [](const App& app, settings_view::DrawnFrom& from) {
            from.numbers.push_back(app.update().revision());
            // Whether an update server is set comes from the store.
            from.numbers.push_back(static_cast<std::uint64_t>(app.update().row()));
          }};
}

}  // namespace tessomar_desktop::update
