// The translations come with Debian's qt6-translations-l10n.
#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

bool loadQtTranslations(QCoreApplication& app) {
  // The application owns the translator, because installing it does not pass ownership and it must
  // outlive this call.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Not installed yet, so nothing else refers to it.
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace ui
