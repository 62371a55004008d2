// The main of every window test: one QApplication, headless unless told otherwise, with Qt's
// Russian texts and the faces and colours the program itself installs.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/look.h"
#include "ui/translations.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Видеопрокат"));
  ui::installLook();
  ui::loadQtTranslations(app);
  return RUN_ALL_TESTS();
}
