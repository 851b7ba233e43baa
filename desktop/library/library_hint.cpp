/*
 * Builds a row of one text and a retry link once, then redraws it from the library's state at each
 * render. library_hint picks the text from the loading flag, the failed flag and whether rows are
 * held, and the row hides when it picks nothing. A click on the link starts a library refresh.
 */
#include "desktop/library/library_hint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "desktop/app/app.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/library/home_figures.h"
#include "desktop/library/library.h"

namespace tessomar_desktop {

LibraryHintRow::LibraryHintRow(QWidget* parent, App& app)
    : QWidget(parent), text_(new QLabel(this)), retry_(new ui::ClickLabel(this, "library-retry")) {
  text_->setObjectName("library-hint");
  text_->setTextFormat(Qt::PlainText);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(text_);
  ui::set_role(retry_, "library-hint-retry");
  retry_->setCursor(Qt::PointingHandCursor);
  // The guarded pointer turns null once the app is destroyed, so a click arriving after that does
  // nothing.
  QPointer<App> owner(&app);
  retry_->on_click([owner] {
    if (owner) owner->library().refresh();
  });
  row->addWidget(retry_);
  row->addStretch(1);
}

void LibraryHintRow::render(const App& app) {
  const LibraryState& lib = app.library().state();
  const std::optional<library::LibraryHint> hint = library::library_hint(lib.rows_loading, lib.rows_failed, !lib.rows.empty());
  setVisible(hint.has_value());
  // Leaving here keeps the earlier text and role, unseen while the row is hidden; the next hint
  // replaces both.
  if (!hint) return;
  text_->setText(ui::trq(hint->key));
  ui::set_role(text_, hint->retry ? "library-hint-warn" : "library-hint");
  retry_->setVisible(hint->retry);
  retry_->setText(ui::trq("home.retry"));
}

}  // namespace tessomar_desktop
