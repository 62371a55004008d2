// The employees window and the date prompt, each on its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/Procat.h"
#include "catalog/UnitDate.h"
#include "shop/shared_state.h"
#include "signin/Unit2.h"
#include "tests/app/program_fixture.h"
#include "tests/support/modal.h"
#include "tools/employees.h"
#include "ui/data_grid.h"
#include "ui/date_box.h"

namespace {

using test::ProgramFixture;

// The employee added here is third in the file but second by name, after "Администратор" and
// before "Смирнова Ольга". The window's sorted list and the table's file order therefore differ,
// and the checks after closing can tell whether the sort was dropped.
TEST(EmployeesWindow, ListsTheEmployeesByNameWithMaskedPasswordsAndGivesBackFileOrder) {
  ProgramFixture f;
  setup::addEmployee(f.base(), "Андреев", "a1", f.clock);
  f.startAsAdministrator();
  store::Table& t3 = f.form1().Table3();
  QStringList names, passwords;
  // Set up before the click on Button3, because that click does not return until the modal window
  // has closed. The rows are copied out here, while the window is still showing them.
  test::whenModal([&](QWidget* w) {
    auto* form = qobject_cast<TForm2*>(w);
    ASSERT_NE(form, nullptr);
    QAbstractItemModel* m = form->DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      names << m->index(r, 0).data().toString();
      passwords << m->index(r, 1).data().toString();
    }
    EXPECT_FALSE(form->DBGrid1->isEnabled());
    form->Button1->click();
  });
  f.form1().Button3->click();
  EXPECT_EQ(names, (QStringList{"Администратор", "Андреев", "Смирнова Ольга"}));
  // The mask has ten characters whatever the password: "a1" has two and the other two have nine,
  // so the column does not give away a length.
  EXPECT_EQ(passwords, (QStringList{"**********", "**********", "**********"}));
  EXPECT_EQ(t3.order(), "");
  t3.first();
  EXPECT_EQ(t3.text("FAM"), "Администратор");
  t3.next();
  EXPECT_EQ(t3.text("FAM"), "Смирнова Ольга");  // file order again for the next sign-in
}

// Shows the date prompt, lets `act` work on it, answers DateAnswer.
std::string askDate(ProgramFixture& f, const std::function<void(TDataDlg*)>& act) {
  // The dash goes in before the prompt opens, so that a date left in the shared state by an
  // earlier call cannot pass for this call's answer.
  shop::shared().DateAnswer = "-";
  test::whenModal([&](QWidget* w) { act(qobject_cast<TDataDlg*>(w)); });
  f.windows().DataDlg->showModal();
  return shop::shared().DateAnswer;
}

TEST(DatePrompt, AnswersWhatTheBoxShowsOrADashWhenCancelled) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  // Builds an action that types from the first position and presses Enter. An empty string sends
  // no digits, which leaves the date the box opened with.
  auto keys = [](const char* typed) {
    return [typed](TDataDlg* d) {
      EXPECT_EQ(d->focusWidget(), d->MaskEdit1);  // the focus goes to the date, active or not
      EXPECT_EQ(d->Label1->text(), "Введите дату начала показа:");
      d->MaskEdit1->setCursorPosition(0);
      if (*typed) QTest::keyClicks(d->MaskEdit1, typed);
      QTest::keyClick(d->MaskEdit1, Qt::Key_Return);
    };
  };
  EXPECT_EQ(askDate(f, keys("")), "21.12.26");       // Enter at once: today
  EXPECT_EQ(askDate(f, keys("000000")), "00.00.00");  // handed back unchecked
  EXPECT_EQ(askDate(f, keys("0503a04")), "05.03.04");  // letters cannot be typed
  // Position 8 is the end of "21.12.26"; two Backspaces blank the 6 and then the 2, and the blanks
  // come back as spaces.
  EXPECT_EQ(askDate(f, [](TDataDlg* d) {
              d->MaskEdit1->setCursorPosition(8);
              QTest::keyClick(d->MaskEdit1, Qt::Key_Backspace);
              QTest::keyClick(d->MaskEdit1, Qt::Key_Backspace);
              QTest::keyClick(d->MaskEdit1, Qt::Key_Return);  // Enter: no year test
            }),
            "21.12.  ");
  // Deleting the first two characters blanks the day but keeps the dot. OK hands the text back
  // with the gap, since the year is whole.
  EXPECT_EQ(askDate(f, [](TDataDlg* d) {
              d->MaskEdit1->setSelection(0, 2);
              QTest::keyClick(d->MaskEdit1, Qt::Key_Delete);
              d->OKBtn->click();
            }),
            "  .12.26");
  // The three ways out without an answer, Esc on an untouched date, the Cancel button and the
  // close box, must all give the dash.
  EXPECT_EQ(askDate(f, [](TDataDlg* d) { QTest::keyClick(d->MaskEdit1, Qt::Key_Escape); }), "-");
  EXPECT_EQ(askDate(f, [](TDataDlg* d) { d->CancelBtn->click(); }), "-");
  EXPECT_EQ(askDate(f, [](TDataDlg* d) { d->close(); }), "-");
}

TEST(DatePrompt, EscWithChangedTypingFirstRestoresTheDateThenCancels) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  QString afterFirstEsc;
  // Typing 0101 over the day and month makes the text differ from the opening date, which is what
  // gives the first Esc something to restore. The second Esc finds nothing changed and closes the
  // prompt.
  EXPECT_EQ(askDate(f, [&](TDataDlg* d) {
              d->MaskEdit1->setCursorPosition(0);
              QTest::keyClicks(d->MaskEdit1, "0101");
              QTest::keyClick(d->MaskEdit1, Qt::Key_Escape);
              afterFirstEsc = d->MaskEdit1->dateText();
              EXPECT_TRUE(d->isVisible());
              QTest::keyClick(d->MaskEdit1, Qt::Key_Escape);
            }),
            "-");
  EXPECT_EQ(afterFirstEsc, "21.12.26");
}

TEST(DatePrompt, LeavingTheBoxWithTheYearIncompleteIsRefused) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  bool focusBack = false;
  std::string answer = askDate(f, [&](TDataDlg* d) {
    QApplication::setActiveWindow(d);
    d->MaskEdit1->setFocus();
    d->MaskEdit1->setCursorPosition(8);
    QTest::keyClick(d->MaskEdit1, Qt::Key_Backspace);
    // A real mouse click is needed here: it moves the focus out of the box, which sets off the
    // year test. Calling click() on the button would leave the focus where it was.
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    QTest::qWait(20);  // the refusal comes once the focus change is over
    focusBack = d->MaskEdit1->hasFocus() && d->isVisible();
    // The refusal keeps the prompt open, so it has to be cancelled for showModal to return and
    // askDate to answer.
    d->CancelBtn->click();
  });
  EXPECT_TRUE(focusBack);
  EXPECT_EQ(answer, "-");
  EXPECT_EQ(f.dialogs.lastText(), "Invalid input value.  Use escape key to abandon changes");
}

}  // namespace
