#include "tests/app/program_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/code_page.h"
#include "platform/places.h"
#include "shop/counter_conf.h"
#include "signin/UnitParol.h"
#include "tools/copy_command.h"
#include "tools/employees.h"
#include "tools/shop_folder.h"
#include "tests/support/modal.h"

namespace test {

ProgramFixture::ProgramFixture(bool employees, bool recountDate) {
  std::filesystem::create_directories(driveC());
  if (employees) {
    setup::addEmployee(base(), "Администратор", kAdminPassword, clock);
    setup::addEmployee(base(), kCashier, kCashierPassword, clock);
  }
  if (recountDate) setup::writeRecountDate(exeDir() / "posldate.vip", clock);
}

ProgramFixture::~ProgramFixture() {
  // A test may never have called create(), and the main window may be missing, so both are
  // checked. Closing one modal window can uncover another beneath it, hence the question is asked
  // again after each close.
  if (program && program->windows().Form1) {
    // Whatever the test left open: the main window closes without boxes being needed.
    for (QWidget* w = QApplication::activeModalWidget(); w; w = QApplication::activeModalWidget()) w->close();
  }
  // Done here by hand, while the boxes, the clock and the folder that the program was given still
  // exist.
  program.reset();
}

std::filesystem::path ProgramFixture::hiddenDir() const { return platform::hiddenDayDir(driveC()); }

bool ProgramFixture::create() {
  // The move happens once: a second create() in the same test starts the program again on the same
  // database, with what the first run stored.
  if (onDatabase() && !database_) moveShopToDatabase();
  program = std::make_unique<app::Program>(shop::Services{clock, dialogs, exeDir(), driveC()});
  const bool created = program->create();
  if (onDatabase()) {
    EXPECT_FALSE(std::filesystem::exists(base())) << "the counter made tables of its own";
  }
  return created;
}

void ProgramFixture::moveShopToDatabase() {
  database_ = std::make_unique<pg_test::FreshDatabase>();
  // The copy reads the tables in Base/, so it has to come before the folder is removed.
  setup::copyFolderToDatabase(exeDir(), driveC(), database_->uri(), clock);
  // A counter keeps no tables of its own: whatever still reads Base/ finds nothing there.
  std::filesystem::remove_all(base());
  testing_support::writeBytes(exeDir() / shop::kCounterConfFile,
                              "database = " + database_->uri() + "\ncounter = " + kCounter + "\n");
}

bool ProgramFixture::showMainWindow() {
  form1().show();
  QApplication::setActiveWindow(&form1());
  return QTest::qWaitForWindowActive(&form1());
}

void ProgramFixture::signIn(const std::string& name, const std::string& password, const std::string& how) {
  bool ran = false;
  // Set up first because FormShow() blocks while the dialog is open; `ran` then shows whether any
  // dialog came up at all.
  whenModal([&](QWidget* w) {
    ran = true;
    auto* dlg = qobject_cast<TPasswordDlg*>(w);
    ASSERT_NE(dlg, nullptr) << "the sign-in dialog did not come up";
    // With an empty name the list keeps the choice it opened with. A name that is not in the list
    // gives index -1, which leaves nothing chosen.
    if (!name.empty()) dlg->ComboBox1->setCurrentIndex(dlg->ComboBox1->findText(QString::fromStdString(name)));
    typeText(dlg->Password, QString::fromStdString(password));
    if (how == "enter") QTest::keyClick(dlg->Password, Qt::Key_Return);
    else if (how == "esc") QTest::keyClick(dlg->Password, Qt::Key_Escape);
    else if (how == "cancel") QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    else dlg->close();
  });
  form1().FormShow();
  EXPECT_TRUE(ran) << "no sign-in dialog was shown";
}

void ProgramFixture::startAsAdministrator() {
  ASSERT_TRUE(create());
  form1().show();
  signIn("Администратор", kAdminPassword);
}

namespace {
// The day comes from the fixture's clock, so once a test moves the clock the readers look for the
// new day's file.
std::string todayFileName(const platform::Clock& clock) {
  platform::DateTime t = clock.now();
  return store::Date{t.year, t.month, t.day}.shortText() + ".vip";
}
// The marker keeps a file that is missing apart from one that is there but empty.
std::string readIfThere(const std::filesystem::path& p) {
  return std::filesystem::exists(p) ? testing_support::readBytes(p) : std::string("<none>");
}
}  // namespace

std::string ProgramFixture::dayFile() const { return readIfThere(exeDir() / todayFileName(clock)); }
std::string ProgramFixture::hiddenDayFile() const {
  return readIfThere(hiddenDir() / todayFileName(clock));
}

std::string ProgramFixture::dayFileInDatabase() {
  store::pg::Result day = database().db().exec("SELECT content FROM day_file WHERE counter = $1 AND name = $2",
                                               {kCounter, todayFileName(clock)});
  return day.rows() == 1 ? day.bytesAt(0, 0) : std::string("<none>");
}

std::string cp1251(const std::string& utf8) { return platform::utf8ToCp1251(utf8).value(); }

}  // namespace test
