/*
 * Lays out a centred title, hint and cancel button, and lets `render` fill and show them from the
 * session's `opening_path`, so the view keeps no state of its own about the open. A click on the
 * button calls the session's `cancel_open`, which clears that path, and the next `render` then
 * hides the view.
 */
#include "desktop/session/opening_view.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/look/theme.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

OpeningView::OpeningView(QWidget* parent, App& app)
    : QWidget(parent), title_(new QLabel(this)), hint_(new QLabel(this)),
      cancel_(ui::secondary_button(this, "studio-open-cancel", ui::trq("studio.open_cancel"))) {
  setObjectName("studio-opening");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 40, 0, 0);
  column->setSpacing(10);
  column->setAlignment(Qt::AlignTop);
  ui::set_role(title_, "opening-title");
  ui::set_role(hint_, "opening-hint");
  for (QLabel* label : {title_, hint_}) {
    // A label left on its default format guesses whether its text is markup; as plain text, a
    // folder named `<b>x</b>` is shown letter for letter.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
  }
  column->addWidget(cancel_, 0, Qt::AlignHCenter);
  QPointer<App> owner(&app);
  connect(cancel_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->session().cancel_open();
  });
}

void OpeningView::render(const App& app) {
  const bool opening = app.session().state().opening_path.has_value();
  setVisible(opening);
  if (!opening) return;
  // A copy, since the trimming below must not touch the session's path. `filename()` is empty
  // after a trailing slash, so `/books/novel/` is first cut to `/books/novel` and gives `novel`; a
  // lone `/` is kept and gives an empty name.
  std::string path = *app.session().state().opening_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string folder = std::filesystem::path(path).filename().native();
  const std::string name = tessomar_common::strip_pkg_ext(tessomar_common::utf8::lossy(folder));
  title_->setText(ui::qs(i18n::trf("studio.opening", {{"name", name}})));
  hint_->setText(ui::trq("studio.opening_hint"));
  cancel_->setText(ui::trq("studio.open_cancel"));
}

}  // namespace tessomar_desktop
