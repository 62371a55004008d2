// The daily backup as the main window runs it.
#include "app/daily_backup.h"

#include <QString>

#include "backup/daily_backup.h"
#include "platform/clock.h"
#include "ui/dialogs.h"
#include "ui/progress.h"

namespace app {

// Reads the clock once, so the check for an archive and the writing use the same date even across
// midnight. A failed write ends in an error box and a normal return.
void backUpTheDay(QWidget* parent, const shop::Services& services, const journal::Places& places) {
  platform::DateTime now = services.clock.now();
  const store::Date today{now.year, now.month, now.day};
  const std::filesystem::path folder = backup::backupFolderOf(places.programDir);
  if (backup::hasDailyArchive(folder, today)) return;
  try {
    // Declared inside the try, so unwinding destroys the progress window before the error box
    // opens.
    ui::Progress progress(parent, QStringLiteral("Резервная копия базы..."));
    backup::writeDailyArchive(places, folder, today, [&](int done, int total) { progress.report(done, total); });
  } catch (const std::exception& e) {
    // The two-argument arg() fills both places in one pass, so a "%2" in the folder's name stays
    // as text.
    services.dialogs.error(parent, QStringLiteral("Не удалось сохранить резервную копию базы за сегодня в папку «%1».\n%2\n\n"
                                                  "Работа продолжается; сообщите администратору.")
                                       .arg(QString::fromStdString(folder.string()), QString::fromStdString(e.what())));
  }
}

}  // namespace app
