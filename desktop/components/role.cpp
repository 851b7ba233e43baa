#include "desktop/components/role.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include "desktop/look/theme.h"

namespace tessomar_desktop::ui {

void set_role(QWidget* w, const char* role) {
  const QVariant now = w->property("role");
  if (now.isValid() && now.toByteArray() == role) return;
  w->setProperty("role", QByteArray(role));
  if (!w->testAttribute(Qt::WA_WState_Polished)) return;
  theme::cover_rules_of(w);
  w->style()->unpolish(w);
  w->style()->polish(w);
  // As a new style sheet does: the widget lays out again for the role's margins and font.
  QEvent changed(QEvent::StyleChange);
  QCoreApplication::sendEvent(w, &changed);
}

}  // namespace tessomar_desktop::ui
