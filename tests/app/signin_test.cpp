// Signing in at start and on a change of user, as a cashier does it at the desk; on the
// dBASE folder and at a counter of the shop's database, and against a second copy holding the
// dBASE files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/Procat.h"
#include "platform/places.h"
#include "shop/shared_state.h"
#include "signin/UnitParol.h"
#include "store/password_hash.h"
#include "store/shop_tables.h"
#include "tests/app/program_fixture.h"
#include "tests/support/modal.h"
#include "tools/employees.h"

namespace {

using test::ProgramFixture;

// Refusals are compared with this text as a complete list of dialogs, so an additional message
// would fail the test as well as a different one.
const char* const kDenied = "Доступ не разрешен!!!";

// Builds the journal entry of one sign-in. The date and time are literals, so a comparison holds
// only while the fixture's clock stands at that moment. The text is not yet Windows-1251, so
// callers pass it through cp1251 before comparing it with file bytes.
std::string signInLine(const std::string& name) {
  return "\r\n\r\nвошел " + name + "\t21.12.26\t\t10:30:00\r\n\r\n";
}

class SignIn : public pg_test::OnBothEngines {};
// The employee file's records as they lie in it (deleted ones not yet packed away), and a
// second copy of the program holding the dBASE files (its OS locks): the dBASE folder alone.
class SignInOnTheFolder : public SignIn {};

TEST_P(SignIn, AdministratorUnlocksHistoryAndEmployeesAndTheDayFileHoldsTheEntry) {
  ProgramFixture f;
  f.useEngine(GetParam());
  f.startAsAdministrator();
  EXPECT_TRUE(f.form1().isVisible());
  EXPECT_TRUE(shop::shared().AdminMode);
  EXPECT_EQ(shop::shared().CurrentUser, "Администратор");
  EXPECT_TRUE(shop::shared().UserPassword.empty());
  EXPECT_TRUE(f.form1().Button1->isEnabled());
  EXPECT_TRUE(f.form1().Button3->isEnabled());
  EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
  // Line 1 the takings, CR LF, Windows-1251, nothing added at the end; both copies alike.
  std::string expected = test::cp1251("0" + signInLine("Администратор"));
  EXPECT_EQ(f.dayFile(), expected);
  EXPECT_EQ(f.hiddenDayFile(), expected);
}

TEST_P(SignIn, CashierAfterTheAdministratorHasBothAdministratorButtonsDisabled) {
  ProgramFixture f;
  f.useEngine(GetParam());
  f.startAsAdministrator();
  f.signIn(test::kCashier, test::kCashierPassword);  // "Смена пользователя"
  EXPECT_FALSE(shop::shared().AdminMode);
  EXPECT_EQ(shop::shared().CurrentUser, test::kCashier);
  EXPECT_FALSE(f.form1().Button1->isEnabled());
  EXPECT_FALSE(f.form1().Button3->isEnabled());
  EXPECT_EQ(f.dayFile(), test::cp1251("0" + signInLine("Администратор") + signInLine(test::kCashier).substr(2)));
}

// One refused attempt: what becomes the test's name, and how tells the fixture's signIn by which
// key or button the dialog is left.
struct Refused {
  const char* what;
  std::string name, password, how;
};

class SignInRefused : public testing::TestWithParam<std::tuple<Refused, pg_test::Engine>> {
 protected:
  void SetUp() override {
    if (std::get<1>(GetParam()) == pg_test::Engine::Postgres) VP_REQUIRE_TEST_SERVER();
  }
};

TEST_P(SignInRefused, EndsTheProgramWithTheMessageAndSavesTheJournal) {
  const Refused& c = std::get<0>(GetParam());
  ProgramFixture f;
  f.useEngine(std::get<1>(GetParam()));
  ASSERT_TRUE(f.create());
  f.form1().show();
  f.signIn(c.name, c.password, c.how);
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{kDenied});
  EXPECT_TRUE(f.mainWindowClosed());
  EXPECT_FALSE(shop::shared().AdminMode);
  EXPECT_EQ(f.dayFile(), "0\r\n");  // the journal is saved on the way out, with no entry
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignInRefused,
    testing::Combine(testing::Values(Refused{"wrong case", "Администратор", "adm1npass", "enter"},
                                     Refused{"wrong password", test::kCashier, "ольга2025", "enter"},
                                     Refused{"longer than ten", "Администратор", test::kAdminPassword + "12", "enter"},
                                     Refused{"no name", "", test::kAdminPassword, "enter"},
                                     Refused{"cancel with name", "Администратор", test::kAdminPassword, "cancel"},
                                     Refused{"esc with name", "Администратор", test::kAdminPassword, "esc"}),
                     testing::Values(pg_test::Engine::Dbase, pg_test::Engine::Postgres)),
    [](const auto& info) {
      std::string n = std::get<0>(info.param).what;
      for (char& ch : n) if (ch == ' ') ch = '_';
      return n + "_" + pg_test::engineName({std::get<1>(info.param), info.index});
    });

TEST_P(SignIn, TheCloseBoxChecksWhatTheDialogHolds) {
  ProgramFixture f;
  f.useEngine(GetParam());
  ASSERT_TRUE(f.create());
  f.form1().show();
  f.signIn(test::kCashier, test::kCashierPassword, "close");
  EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
  EXPECT_EQ(shop::shared().CurrentUser, test::kCashier);
}

TEST_P(SignInOnTheFolder, NamesComeInFileOrderAndAPackedAwayEmployeeIsGone) {
  ProgramFixture f;
  setup::addEmployee(f.base(), "Андреев", "a1", f.clock);
  setup::removeEmployee(f.base(), test::kCashier, f.clock);  // deleted, not yet packed
  ASSERT_TRUE(f.create());
  f.form1().show();
  QStringList names;
  test::whenModal([&](QWidget*) {
    QComboBox* list = f.windows().PasswordDlg->ComboBox1;
    for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
    EXPECT_EQ(list->currentIndex(), -1);
    f.windows().PasswordDlg->CancelBtn->click();
  });
  f.form1().FormShow();
  EXPECT_EQ(names, (QStringList{"Администратор", "Андреев"}));
  EXPECT_EQ(setup::employeeNames(f.base(), f.clock), (std::vector<std::string>{"Администратор", "Андреев"}));
}

TEST_P(SignIn, AnAdministratorNameInSmallLettersIsAnOrdinaryEmployee) {
  ProgramFixture f(false);
  f.useEngine(GetParam());
  setup::addEmployee(f.base(), "администратор", "x1", f.clock);
  ASSERT_TRUE(f.create());
  f.form1().show();
  f.signIn("администратор", "x1");
  EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
  EXPECT_FALSE(shop::shared().AdminMode);
  EXPECT_FALSE(f.form1().Button1->isEnabled());
}

TEST_P(SignIn, OfTwoNamesDifferingInCaseTheFirstInTheFileIsCompared) {
  ProgramFixture f(false);
  f.useEngine(GetParam());
  setup::addEmployee(f.base(), "Петров", "first", f.clock);
  // The setup tool refuses a second name that differs only in case; another program may not.
  {
    store::RecordStore other(f.base(), f.clock);
    other.employees().open();
    other.employees().append();
    other.employees().setText("FAM", "ПЕТРОВ");
    other.employees().setText("PAROL", store::hashPassword("second"));
    other.employees().post();
  }
  ASSERT_TRUE(f.create());
  f.form1().show();
  f.signIn("ПЕТРОВ", "second");
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{kDenied});
}

// An employee table of the old layout keeps passwords scrambled with a fixed key. Such an
// entry is never taken as a check, whatever is typed: the sign-in names the command that
// sets a new password, ends as a refused one does, and changes nothing in the table.
TEST_P(SignIn, APasswordInTheOldScrambledFormNamesTheCommandThatSetsANewOne) {
  ProgramFixture f(false);
  f.useEngine(GetParam());
  setup::addEmployee(f.base(), "Администратор", test::kAdminPassword, f.clock);
  const std::string scrambled = "^{r.q";  // "Adm1n" combined with the old fixed key
  for (const char* name : {"Смирнова Ольга", "Петров"}) {
    store::RecordStore other(f.base(), f.clock);
    other.employees().open();
    other.employees().append();
    other.employees().setText("FAM", name);
    other.employees().setText("PAROL", std::string(name) == "Петров" ? std::string() : scrambled);
    other.employees().post();
  }
  // The employees as stored: the file's bytes, or the database's rows once the shop is there.
  auto employees = [&] {
    if (!f.onDatabase()) return testing_support::readBytes(f.base() / "Rabotniki.DBF");
    return f.database().value("SELECT string_agg(fam || ':' || coalesce(parol, ''), ',' ORDER BY id) FROM rabotniki");
  };
  std::string table = f.onDatabase() ? std::string() : employees();  // on the database: at the first sign-in
  struct Case {
    std::string name, typed, command;
  };
  const Case cases[] = {
      {"Смирнова Ольга", "Adm1n", "'Смирнова Ольга'"},  // the password the entry unscrambles to
      {"Смирнова Ольга", scrambled, "'Смирнова Ольга'"},
      {"Петров", "", "Петров"},  // an empty entry: no password was ever set
  };
  for (const Case& c : cases) {
    f.dialogs.clear();
    ASSERT_TRUE(f.create());
    f.form1().show();
    f.signIn(c.name, c.typed);
    ASSERT_EQ(f.dialogs.texts().size(), 1u) << c.name;
    const std::string text = f.dialogs.lastText();
    EXPECT_NE(text.find("Пароль сотрудника «" + c.name + "» хранится в старом виде"), std::string::npos) << text;
    // The command takes the shop where the setup tool finds it: at a counter, its database.
    const std::string shop = f.onDatabase() ? "'" + f.database().uri() + "'" : f.exeDir().string();
    EXPECT_NE(text.find("\r\nvideoprokat-setup employee passwd " + shop + " " + c.command + "\r\n"), std::string::npos)
        << text;
    EXPECT_TRUE(f.mainWindowClosed());
    EXPECT_EQ(shop::shared().CurrentUser, "");
    EXPECT_EQ(f.dayFile(), "0\r\n") << "no sign-in entry";
    if (f.onDatabase() && table.empty()) table = employees();
    f.program.reset();
  }
  EXPECT_EQ(employees(), table);
}

TEST_P(SignIn, AnEmptyEmployeeTableGivesAnEmptyListAndNoSignIn) {
  ProgramFixture f(false);
  f.useEngine(GetParam());
  ASSERT_TRUE(f.create());
  f.form1().show();
  int names = -1;
  test::whenModal([&](QWidget*) {
    names = f.windows().PasswordDlg->ComboBox1->count();
    f.windows().PasswordDlg->OKBtn->click();
  });
  f.form1().FormShow();
  EXPECT_EQ(names, 0);
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{kDenied});
  EXPECT_TRUE(f.mainWindowClosed());
}

TEST_P(SignInOnTheFolder, ASecondCopyHoldingTheTablesEndsThisCopyAtStartWithoutTouchingTheDayFile) {
  ProgramFixture f;
  testing_support::writeBytes(f.exeDir() / "21.12.26.vip", "45\r\n\r\nвошел");
  store::Table other(store::clientTableDef(), f.base(), f.clock);  // the other copy, at work
  other.open();
  ASSERT_TRUE(f.create());
  f.form1().show();
  f.form1().FormShow();  // no dialog to answer: it closes at once
  ASSERT_EQ(f.dialogs.shown().size(), 1u);
  EXPECT_EQ(f.dialogs.shown()[0].kind, test::BoxKind::Error);
  EXPECT_NE(f.dialogs.lastText().find("client.DBF"), std::string::npos) << f.dialogs.lastText();
  EXPECT_TRUE(f.mainWindowClosed());
  EXPECT_EQ(f.dayFile(), "45\r\n\r\nвошел");
}

TEST_P(SignInOnTheFolder, ASecondCopyHoldingTheTablesOnAChangeOfUserLeavesThePreviousUserSignedIn) {
  ProgramFixture f;
  f.startAsAdministrator();
  store::Table other(store::cassetteTableDef(), f.base(), f.clock);  // the other copy, at work
  other.open();
  f.form1().FormShow();
  EXPECT_EQ(f.dialogs.shown().size(), 1u);
  EXPECT_TRUE(f.form1().isVisible());
  EXPECT_EQ(shop::shared().CurrentUser, "Администратор");
  EXPECT_TRUE(shop::shared().AdminMode);
  other.close();
  // The tables are open again for the shop's work.
  EXPECT_TRUE(f.form1().Table1().isOpen());
  EXPECT_TRUE(f.form1().Table2().isOpen());
}

TEST_P(SignIn, ThePasswordBoxShowsAStarForEveryCharacter) {
  ProgramFixture f;
  f.useEngine(GetParam());
  ASSERT_TRUE(f.create());
  f.form1().show();
  QString shown;
  test::whenModal([&](QWidget*) {
    TPasswordDlg* dlg = f.windows().PasswordDlg;
    test::typeText(dlg->Password, QStringLiteral("ольга1"));
    shown = dlg->Password->displayText();
    dlg->CancelBtn->click();
  });
  f.form1().FormShow();
  EXPECT_EQ(shown, "******");
}

// The whole run as the system starts it: what the program answers whoever started it.
int runWholeProgram(ProgramFixture& f) {
  QTimer watchdog;  // a run that never ends fails instead of hanging
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(99); });
  watchdog.start(20000);
  return app::run(shop::Services{f.clock, f.dialogs, f.exeDir(), f.driveC()});
}

// Each half has its own block, so the first fixture and the table it holds are gone before the
// second run starts.
TEST(ExitStatus, ARefusedSecondCopyEndsNonZeroAndAWorkingDayEndsWithNought) {
  {
    ProgramFixture f;
    store::Table other(store::clientTableDef(), f.base(), f.clock);  // the other copy, at work
    other.open();
    EXPECT_EQ(runWholeProgram(f), 1);
    ASSERT_EQ(f.dialogs.shown().size(), 1u);
    EXPECT_EQ(f.dialogs.shown()[0].kind, test::BoxKind::Error);
  }
  {
    ProgramFixture f;
    test::whenModal([&](QWidget* w) {
      auto* dlg = qobject_cast<TPasswordDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      dlg->ComboBox1->setCurrentIndex(dlg->ComboBox1->findText("Администратор"));
      test::typeText(dlg->Password, QString::fromStdString(test::kAdminPassword));
      QTest::keyClick(dlg->Password, Qt::Key_Return);
      // The day's work over: "Выход".
      QTimer::singleShot(50, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* main = qobject_cast<TForm1*>(top)) main->N12->trigger();
      });
    });
    EXPECT_EQ(runWholeProgram(f), 0);
    EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
  }
}

VP_ON_BOTH_ENGINES(SignIn);
VP_ON_DBASE_ONLY(SignInOnTheFolder);

}  // namespace
