// The daily backup as the main window runs it: the snapshot on the window's thread, the
// packing on a thread of its own watched from the window's.
#include "app/daily_backup.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <future>
#include <memory>

#include "backup/daily_backup.h"
#include "platform/clock.h"
#include "ui/dialogs.h"
#include "ui/progress.h"

namespace app {

namespace {

QString failureText(const std::filesystem::path& folder, const std::string& why) {
  return QStringLiteral("Не удалось сохранить резервную копию базы за сегодня в папку «%1».\n%2\n\n"
                        "Работа продолжается; сообщите администратору.")
      .arg(QString::fromStdString(folder.string()), QString::fromStdString(why));
}

// The packing of one archive, owned by the window: polled from the window's thread, waited
// for when the window goes, so the program never ends with an archive half-written.
class BackupWatcher final : public QObject {
 public:
  BackupWatcher(QWidget* parent, const Services& services, std::filesystem::path folder,
                std::shared_ptr<backup::DailyArchiveJob> job)
      : QObject(parent), parent_(parent), services_(services), folder_(std::move(folder)) {
    setObjectName(QStringLiteral("dailyBackupWatcher"));
    done_ = std::async(std::launch::async, [job = std::move(job)]() -> std::string {
      try {
        job->finish();
        return {};
      } catch (const std::exception& e) {
        return e.what();
      }
    });
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      if (done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) settle();
    });
    timer_.start();
  }
  ~BackupWatcher() override {
    if (done_.valid()) done_.wait();
  }
  // The packing's end, told once: a failure in a box, then the watcher goes.
  void settle() {
    timer_.stop();
    if (!done_.valid()) return;
    std::string why = done_.get();
    if (!why.empty()) services_.dialogs.error(parent_, failureText(folder_, why));
    deleteLater();
  }

 private:
  QWidget* parent_;
  const Services& services_;
  std::filesystem::path folder_;
  std::future<std::string> done_;
  QTimer timer_;
};

BackupWatcher* watcherOf(QWidget* parent) {
  return parent ? parent->findChild<BackupWatcher*>(QStringLiteral("dailyBackupWatcher"),
                                                                                Qt::FindDirectChildrenOnly)
                : nullptr;
}

}  // namespace

void backUpTheDay(QWidget* parent, const Services& services, const journal::Places& places) {
  platform::DateTime now = services.clock.now();
  const store::Date today{now.year, now.month, now.day};
  const std::filesystem::path folder = backup::backupFolderOf(places.programDir);
  if (backup::hasDailyArchive(folder, today)) return;
  if (BackupWatcher* running = watcherOf(parent)) {
    running->settle();  // an earlier sign-in's, still packing: it is done first
    if (backup::hasDailyArchive(folder, today)) return;
  }
  try {
    std::shared_ptr<backup::DailyArchiveJob> job;
    {
      ui::Progress progress(parent, QStringLiteral("Резервная копия базы..."));
      job = std::make_shared<backup::DailyArchiveJob>(places, folder, today,
                                                      [&](int done, int total) { progress.report(done, total); });
    }
    new BackupWatcher(parent, services, folder, std::move(job));
  } catch (const std::exception& e) {
    services.dialogs.error(parent, failureText(folder, e.what()));
  }
}

void waitForDailyBackup(QWidget* parent) {
  if (BackupWatcher* running = watcherOf(parent)) {
    running->settle();
    delete running;
  }
}

}  // namespace app
