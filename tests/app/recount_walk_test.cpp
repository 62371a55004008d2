// The new day's recount while the cashier presses keys: nothing cuts the walk short and no
// other window opens under it, so every member due a charge gets it exactly once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "app/Procat.h"
#include "signin/UnitParol.h"
#include "store/shop_tables.h"
#include "tests/app/program_fixture.h"
#include "tests/support/modal.h"
#include "ui/modal_form.h"
#include "ui/progress.h"

namespace {

using test::ProgramFixture;
using testing_support::writeBytes;

constexpr int kMembers = 60;

std::string card(int i) { return std::to_string(1000 + i); }

// Every member holds one cassette priced 10, a day late by the last recount of yesterday.
void membersOneDayLate(ProgramFixture& f) {
  store::RecordStore s(f.base(), f.clock);
  std::vector<testing_support::CassetteRow> rows;
  for (int i = 0; i < kMembers; ++i)
    rows.push_back({.barcode = "C" + card(i), .name = "Фильм", .price = "10", .mesto = card(i), .vydano = "19.12.26"});
  f.addCassettes(s.cassettes(), rows);
  store::Table& c = s.clients();
  c.open();
  for (int i = 0; i < kMembers; ++i) {
    c.append();
    c.setText("NOMER", card(i));
    c.setText("FAMILIA", "Иванов");
    c.setText("BALANS", "0");
    c.post();
  }
  writeBytes(f.exeDir() / "posldate.vip", "20.12.26");
}

// What the cashier tries once the walk's progress window has come up, one thing at each pass
// of the event loop, as the keyboard, the mouse and the window manager deliver it.
struct Cashier {
  explicit Cashier(ProgramFixture& fixture) : f(fixture) {}

  ProgramFixture& f;
  bool walkSeen = false;
  int tried = 0;
  int refused = 0;  // tries after which the progress window was still up
  bool trying = false;
  QStringList opened;
  QObject alive;  // a try still scheduled when the test ends is dropped

  void pass() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* progress = qobject_cast<ui::ProgressWindow*>(modal);
    if (progress && progress->text() != "Пересчет базы...") return;  // the pack at sign-in
    if (progress) {
      walkSeen = true;
    } else if (walkSeen && modal && modal->isVisible()) {
      opened << modal->windowTitle();  // a window opened under the walk
      modal->close();
      return;
    }
    if (!walkSeen || tried == kTries || trying) return;
    // From a timer of its own: a window a try opens runs its own loop, in which this one
    // must go on watching.
    trying = true;
    QTimer::singleShot(0, &alive, [this] {
      auto* progress = qobject_cast<ui::ProgressWindow*>(QApplication::activeModalWidget());
      tryOne(progress);
      if (progress && progress->isVisible()) ++refused;
      trying = false;
    });
  }

  static constexpr int kTries = 6;
  void tryOne(ui::ProgressWindow* progress) {
    TForm1& main = f.form1();
    switch (tried++) {
      case 0:
        if (progress) QTest::keyClick(progress->windowHandle(), Qt::Key_Escape);
        break;
      case 1:
        if (progress) {
          QCloseEvent closeBox;
          QApplication::sendEvent(progress->windowHandle(), &closeBox);
        }
        break;
      case 2:
        QApplication::setActiveWindow(&main);
        QTest::keyClick(main.windowHandle(), Qt::Key_F5);  // "Выдача"
        break;
      case 3: QTest::keyClick(main.windowHandle(), Qt::Key_Return); break;
      case 4:
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {},
                          main.ButtonVydacha->mapTo(&main, main.ButtonVydacha->rect().center()));
        break;
      default: QTest::keyClick(main.windowHandle(), Qt::Key_F10); break;  // a new sign-in
    }
  }
};

TEST(RecountUnderTheCashiersHands, NoKeyNorTheCloseBoxCutsTheWalkShortAndEveryMemberIsChargedOnce) {
  ProgramFixture f;
  membersOneDayLate(f);
  ASSERT_TRUE(f.create());
  ASSERT_TRUE(f.showMainWindow());
  Cashier cashier(f);
  // A loaded machine: every pass of the event loop the walk makes takes 20 ms, so the walk
  // lasts well over the half second after which its window comes up.
  QTimer load;
  load.setInterval(0);
  QObject::connect(&load, &QTimer::timeout, [&] {
    QThread::msleep(20);
    cashier.pass();
  });
  load.start();
  f.signIn("Администратор", test::kAdminPassword);
  load.stop();

  EXPECT_EQ(cashier.tried, Cashier::kTries) << "the walk ended before the cashier could try everything";
  EXPECT_EQ(cashier.refused, cashier.tried);
  EXPECT_TRUE(cashier.opened.isEmpty()) << cashier.opened.join(", ").toStdString();
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Прошел кассовый день, необходимо провести пересчет базы!"});
  EXPECT_TRUE(f.form1().isVisible());
  store::Table c(store::clientTableDef(), f.base(), f.clock);
  c.open();
  int charged = 0;
  for (c.first(); !c.eof(); c.next()) {
    EXPECT_EQ(c.text("BALANS"), "-10") << c.text("NOMER");
    charged += c.text("BALANS") == "-10";
  }
  EXPECT_EQ(charged, kMembers);
}

}  // namespace
