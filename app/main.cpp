// The counter program of the video rental shop. It has no command line: the shop is the
// folder the program file lives in.
#include <QApplication>

#include "app/icon.h"
#include "app/program.h"
#include "platform/clock.h"
#include "platform/places.h"
#include "ui/look.h"
#include "ui/qt_dialogs.h"
#include "ui/translations.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Видеопрокат"));
  QApplication::setWindowIcon(app::programIcon());
  ui::installLook();
  ui::loadQtTranslations(application);

  ui::QtDialogs dialogs;
  return app::run(shop::Services{platform::systemClock(), dialogs, platform::programDir(), platform::driveCRoot()});
}
