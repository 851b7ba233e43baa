/*
 * Matches Qt's own texts to i18n::EN by installing or removing one Chinese translator, kept for
 * later switches once loaded.
 */
#include "desktop/app/toolkit_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

void follow_toolkit_language() {
  static QTranslator* chinese = nullptr;
  if (QCoreApplication::instance() == nullptr) return;
  if (i18n::EN) {
    if (chinese != nullptr) QCoreApplication::removeTranslator(chinese);
    return;
  }
  if (chinese == nullptr) {
    chinese = new QTranslator(QCoreApplication::instance());
    if (!chinese->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      // Reset to null so that the next call tries the load again.
      delete chinese;
      chinese = nullptr;
      return;
    }
  }
  QCoreApplication::installTranslator(chinese);
}

}  // namespace tessomar_desktop
