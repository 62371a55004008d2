// Takes the README's pictures of the program at work in a demo shop, from the display it runs
// on (scripts/screenshots.sh runs it under Xvfb). The clock stands at a fixed moment so that
// the pictures do not change from run to run.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/Procat.h"
#include "app/icon.h"
#include "app/program.h"
#include "catalog/UnitCass.h"
#include "catalog/UnitDate.h"
#include "catalog/UnitHit.h"
#include "platform/clock.h"
#include "signin/UnitParol.h"
#include "tools/shop_folder.h"
#include "ui/date_box.h"
#include "ui/look.h"
#include "ui/qt_dialogs.h"
#include "ui/translations.h"

namespace fs = std::filesystem;

namespace {

// Runs `act` on the next modal window once it is up.
void onModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(w);
  });
  timer->start();
}

// Runs `act` on the modal window of that name once it is up and has painted itself.
void onWindow(const char* name, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w->objectName() != QLatin1String(name)) return;
    timer->stop();
    timer->deleteLater();
    QTimer::singleShot(500, w, [w, act] { act(w); });
  });
  timer->start();
}

bool grab(QWidget* window, const QString& file) {
  QScreen* screen = window->screen();
  QRect frame = window->frameGeometry();
  QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (!shot.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: take-screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QApplication::setApplicationName(QStringLiteral("Видеопрокат"));
  QApplication::setWindowIcon(app::programIcon());
  ui::installLook();
  ui::loadQtTranslations(application);

  fs::path root = fs::temp_directory_path() / ("vp-shots-" + std::to_string(::getpid()));
  fs::path shop = root / "shop", driveC = root / "C";
  platform::SettableClock clock({2026, 12, 21, 14, 35, 20, 0});
  setup::NewShop made = setup::initShop(shop, driveC, true, clock);
  std::string adminPassword(made.employees.front().password.view());

  ui::QtDialogs dialogs;
  app::Program program(shop::Services{clock, dialogs, shop, driveC});
  if (!program.create()) return 1;
  int status = 0;
  onModal([&](QWidget* w) {
    auto* dlg = static_cast<TPasswordDlg*>(w);
    dlg->ComboBox1->setCurrentIndex(0);
    dlg->Password->setText(QString::fromStdString(adminPassword));
    dlg->OKBtn->click();
    QTimer::singleShot(700, [&] {
      TForm1& form1 = *program.windows().Form1;
      if (!grab(&form1, out + "/main-window.png")) status = 1;
      // The catalogue of the demo shop, then its hit parade ("Новинки", the date 00.00.00).
      onWindow("FormCass", [&](QWidget* w) {
        auto* cass = static_cast<TFormCass*>(w);
        if (!grab(cass, out + "/catalogue.png")) status = 1;
        onWindow("DataDlg", [&](QWidget* d) {
          auto* prompt = static_cast<TDataDlg*>(d);
          onWindow("FormHit", [&](QWidget* h) {
            if (!grab(h, out + "/hit-parade.png")) status = 1;
            static_cast<TFormHit*>(h)->Button2->click();
          });
          prompt->MaskEdit1->setDateText(QStringLiteral("00.00.00"));
          prompt->OKBtn->click();
        });
        cass->Button3->click();
        cass->close();
      });
      form1.ButtonCassClick();
      // The client list of the demo shop, phones and all.
      onWindow("FormClient", [&](QWidget* w) {
        if (!grab(w, out + "/clients.png")) status = 1;
        w->close();
      });
      form1.ButtonClientClick();
      // The takings of the demo shop's month.
      onWindow("FormTakings", [&](QWidget* t) {
        if (!grab(t, out + "/takings.png")) status = 1;
        t->close();
      });
      form1.N13->trigger();
      form1.close();
    });
  });
  program.start();
  application.exec();
  fs::remove_all(root);
  return status;
}
