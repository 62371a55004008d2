// Qt's own Russian texts, so that standard buttons read OK, Да, Нет, Отмена.
#pragma once

class QCoreApplication;

namespace ui {

// Loads Qt's Russian translations into the application; false when they are not installed
// (the buttons then read in English, nothing else changes).
bool loadQtTranslations(QCoreApplication& app);

}  // namespace ui
