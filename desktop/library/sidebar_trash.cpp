#include "desktop/library/sidebar_trash.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

namespace {

// The most the list stands over the tree; more rows scroll.
constexpr int kMaxHeight = 240;

}  // namespace

SidebarTrashList::SidebarTrashList(QWidget* parent, App& app)
    : QScrollArea(parent), app_(&app), body_(new QWidget(this)), column_(new QVBoxLayout(body_)) {
  setObjectName("trash-items");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  column_->setContentsMargins(0, 0, 0, 6);
  column_->setSpacing(0);
  column_->setAlignment(Qt::AlignTop);
  setWidget(body_);
  hide();
}

void SidebarTrashList::show_restore(QObject* row, bool shown) {
  const QVariant index = row->property("trash_row");
  if (!index.isValid() || index.toULongLong() >= restore_buttons_.size()) return;
  ui::set_role(restore_buttons_[index.toULongLong()], shown ? "trash-restore-shown" : "trash-restore");
}

bool SidebarTrashList::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      show_restore(watched, true);
      break;
    case QEvent::Leave:
      show_restore(watched, false);
      break;
    case QEvent::MouseButtonPress: {
      // A secondary press on a row opens the entry's pop-over at the pointer.
      const QVariant index = watched->property("trash_row");
      const auto* press = static_cast<QMouseEvent*>(event);
      if (index.isValid() && press->button() == Qt::RightButton && app_->session().project() &&
          index.toULongLong() < app_->cards().state().trash.cards.size()) {
        const TrashedCard& item = app_->cards().state().trash.cards[index.toULongLong()];
        const QPointF at = window()->mapFromGlobal(press->globalPosition());
        app_->library().open_trash_menu(TrashMenuEntry{app_->session().project()->root().string(), item.entry, item.name},
                              static_cast<float>(at.x()), static_cast<float>(at.y()));
        return true;
      }
      const QVariant entry = watched->property("trash_entry");
      if (entry.isValid() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The press restores; the row beneath never sees it.
        app_->cards().do_trash_restore(entry.toString().toStdString());
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QScrollArea::eventFilter(watched, event);
}

void SidebarTrashList::render(const App& app) {
  std::vector<std::string> entries;
  for (const TrashedCard& item : app.cards().state().trash.cards) entries.push_back(item.entry);
  if (entries == shown_) return;
  shown_ = entries;
  restore_buttons_.clear();
  while (QLayoutItem* item = column_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (std::size_t i = 0; i < app.cards().state().trash.cards.size(); ++i) {
    const TrashedCard& item = app.cards().state().trash.cards[i];
    auto* row = new QFrame(body_);
    row->setObjectName(QString("trash-item%1").arg(i));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setAttribute(Qt::WA_Hover);
    row->setProperty("trash_row", QVariant::fromValue<qulonglong>(i));
    row->installEventFilter(this);
    ui::set_role(row, "trash-row");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(30, 3, 14, 3);
    line->setSpacing(6);
    auto* name = new ui::ElidedLabel(row);
    name->set_full_text(ui::qs(item.name));
    ui::set_role(name, "trash-name");
    auto* restore = new QLabel(row);
    restore->setObjectName(QString("trash-restore%1").arg(i));
    restore->setTextFormat(Qt::PlainText);
    restore->setText(ui::trq("tree.restore_icon"));
    restore->setCursor(Qt::PointingHandCursor);
    restore->setProperty("trash_entry", QString::fromStdString(item.entry));
    restore->installEventFilter(this);
    ui::set_role(restore, "trash-restore");
    restore_buttons_.push_back(restore);
    line->addWidget(name, 1);
    line->addWidget(restore);
    column_->addWidget(row);
    // Shown now, not when the layout would show it later, so that the height below counts it.
    row->show();
  }
  // The list stands as tall as its rows up to its limit; left to the column beside the tree, which
  // takes all the room it can, it got the height of half a row.
  setFixedHeight(std::min(kMaxHeight, body_->sizeHint().height()));
}

}  // namespace tessomar_desktop
