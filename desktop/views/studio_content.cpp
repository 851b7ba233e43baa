#include "desktop/views/studio_content.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/click_label.h"
#include "desktop/components/flow.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/session/session.h"
#include "desktop/studio/header_text.h"
#include "desktop/studio/stitch_text.h"
#include "desktop/studio/studio.h"
#include "desktop/timeline/history_panel.h"
#include "desktop/wall/wall.h"
#include "desktop/views/card_editor.h"
#include "desktop/wall/card_wall.h"
#include "desktop/studio/stitch_view.h"

namespace tessomar_desktop {

namespace {

// The stitch view's header column never grows past this.
constexpr int kStitchHeaderWidth = 660;

// The titles of the folders above `id`, top level first.
std::vector<std::string> ancestor_titles(const App& app, const std::string& id) {
  std::vector<std::string> out;
  const Card* at = app.session().card(id);
  while (at != nullptr && at->parent) {
    at = app.session().card(*at->parent);
    if (at != nullptr) out.insert(out.begin(), at->title);
  }
  return out;
}

}  // namespace

StudioContent::StudioContent(QWidget* parent, App& app)
    : QWidget(parent), header_(new QWidget(this)), header_column_(new QWidget(header_)), crumb_(new QLabel(header_column_)),
      title_(new ui::ClickLabel(header_column_)), rename_slot_(new QWidget(header_column_)), pages_(new QStackedWidget(this)),
      wall_(new CardWall(pages_, app)), body_(new QWidget(pages_)), editor_(new CardEditor(body_, app)), stitch_(new StitchView(pages_, app)),
      history_(new HistoryPanel(body_, app)) {
  setObjectName("studio-content");
  // No background of its own: it lies on the studio, on the root's background of the same colour.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_->setObjectName("studio-header");
  header_->setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QHBoxLayout(header_);
  outer->setContentsMargins(0, 14, 0, 14);
  outer->addWidget(header_column_, 1);
  auto* inner = new QVBoxLayout(header_column_);
  inner->setContentsMargins(28, 0, 28, 0);
  inner->setSpacing(5);
  crumb_->setObjectName("studio-crumb");
  crumb_->setTextFormat(Qt::PlainText);
  inner->addWidget(crumb_);
  // The title with the wall's count beside it, and the wall's buttons at the row's end; in a
  // narrow window the buttons wrap under the title rather than being squashed beside it.
  auto* names = new QWidget(header_column_);
  names->setObjectName("studio-header-names");
  auto* names_row = new QHBoxLayout(names);
  names_row->setContentsMargins(0, 0, 0, 0);
  names_row->setSpacing(10);
  ui::set_role(title_, "studio-title");
  title_->setTextFormat(Qt::PlainText);
  names_row->addWidget(title_, 0, Qt::AlignBaseline);
  title_->on_click([this, owner = QPointer<App>(&app)] {
    if (owner && title_node_) owner->cards().start_rename(*title_node_, true);
  });
  rename_slot_->setObjectName("content-rename-slot");
  rename_slot_->setFixedHeight(36);
  rename_slot_->setMaximumWidth(420);
  rename_slot_->hide();
  // The slot stretches up to its cap and keeps to the left there.
  names_row->addWidget(rename_slot_, 1000);
  names_row->addWidget(wall_->header_count(), 0, Qt::AlignBaseline);
  names_row->addStretch(1);
  auto* controls = new QWidget(header_column_);
  auto* controls_row = new QHBoxLayout(controls);
  controls_row->setContentsMargins(0, 0, 0, 0);
  controls_row->addWidget(wall_->header_controls());
  header_row_ = new ui::EndsRow(nullptr, names, controls, 10);
  inner->addLayout(header_row_);
  column->addWidget(header_);

  body_->setObjectName("body");
  auto* body_column = new QVBoxLayout(body_);
  body_column->setContentsMargins(0, 0, 0, 0);
  body_column->addWidget(editor_, 1);
  for (QWidget* page : {static_cast<QWidget*>(wall_), body_, static_cast<QWidget*>(stitch_)}) pages_->addWidget(page);
  column->addWidget(pages_, 1);
}

void StudioContent::render(const App& app, const Palette& pal) {
  const StudioMode mode = app.frame().state().mode;
  pages_->setCurrentIndex(static_cast<int>(mode));
  // A rename in the content title puts its input in the header, over the editor too.
  const bool renaming_here = app.cards().state().renaming && app.cards().state().renaming->second;
  // The card editor's header holds its own rename input.
  header_->setVisible(mode != StudioMode::body);

  editor_->render(app, pal);
  wall_->header_controls()->setVisible(mode == StudioMode::wall);
  wall_->header_count()->setVisible(mode == StudioMode::wall);
  if (mode == StudioMode::wall) wall_->render(app, pal);
  if (mode == StudioMode::stitch) stitch_->render(app, pal);
  // Placed first: the panel's height is bounded by the room below where it hangs.
  place_history();
  history_->render(app, pal);

  const std::string project_title = app.session().project() ? app.session().project()->title() : std::string();
  studio::HeaderText text{std::nullopt, studio::has_name(project_title)};
  std::optional<std::string> node;
  if (mode == StudioMode::wall) {
    const Card* folder = app.wall().state().folder_id ? app.session().card(*app.wall().state().folder_id) : nullptr;
    if (folder != nullptr) {
      node = folder->id;
      text = studio::wall_header_text(project_title, ancestor_titles(app, folder->id), folder->title);
    }
  }
  if (mode == StudioMode::stitch) {
    const std::optional<std::string>& focus = app.exports().preview().book_scope_id;
    const Card* focused = focus ? app.session().card(*focus) : nullptr;
    if (focused != nullptr) node = focused->id;
    const Card* work = app.cards().state().work_root_id ? app.session().card(*app.cards().state().work_root_id) : nullptr;
    text = studio::stitch_header_text(focus ? std::optional<std::string>(focused ? focused->title : std::string()) : std::nullopt,
                                      work ? std::optional<std::string>(work->title) : std::nullopt);
  }
  header_column_->setMaximumWidth(mode == StudioMode::stitch ? kStitchHeaderWidth : QWIDGETSIZE_MAX);
  static_cast<QHBoxLayout*>(header_->layout())
      ->setAlignment(header_column_, mode == StudioMode::stitch ? Qt::AlignHCenter : Qt::Alignment());
  crumb_->setVisible(text.crumb.has_value());
  crumb_text_ = text.crumb ? ui::qs(*text.crumb) : QString();
  fit_crumb();
  // Only a title that names a node renames it, in the header itself; the top level's and the whole
  // work's are plain text.
  title_node_ = node;
  title_->setObjectName(!node ? "" : mode == StudioMode::wall ? "wall-title" : "stitch-title");
  ui::set_role(title_, node ? "studio-title-link" : "studio-title");
  title_->setCursor(node ? Qt::PointingHandCursor : Qt::ArrowCursor);
  title_->setText(ui::qs(text.title));
  title_->setVisible(!renaming_here);
  rename_slot_->setVisible(renaming_here);
  QLabel* count = wall_->header_count();
  header_row_->set_grow(!renaming_here ? 0
                                       : rename_slot_->maximumWidth() + (count->isVisibleTo(header_) ? 10 + count->sizeHint().width() : 0));
}

void StudioContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit_crumb();
  place_history();
  if (history_->isVisible()) history_->fit();
}

void StudioContent::fit_crumb() {
  // Cut against the column the crumb stands in, the stitch view's narrower one too, less its margins.
  const int room = std::min(width(), header_column_->maximumWidth()) - 56;
  crumb_->setText(crumb_->fontMetrics().elidedText(crumb_text_, Qt::ElideRight, std::max(40, room)));
}

QWidget* StudioContent::rename_slot() const {
  if (pages_->currentWidget() == body_) return editor_->rename_slot();
  return rename_slot_->isVisible() ? rename_slot_ : nullptr;
}

void StudioContent::place_history() {
  // The panel hangs 32 px below the top of the header's second tool group, flush with its right.
  const QPoint anchor = editor_->history_anchor(body_);
  history_->move(anchor.x() - history_->width(), anchor.y() + 32);
  history_->raise();
}

}  // namespace tessomar_desktop
