// The issue window driven by keys as a cashier would: the card, Enter, each code, Enter, the
// answers; then the till, the journal and the tables on disk.
#include <gtest/gtest.h>

#include <QAccessible>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "rental/Unit3.h"
#include "shop/shared_state.h"
#include "store/store_error.h"
#include "tests/rental/desk_fixture.h"
#include "tests/support/modal.h"
#include "ui/data_grid.h"

namespace {

using test::Desk;
using test::enter;
using test::Member;
using test::pressEnter;
using test::rows;
using test::Tape;

class IssueWindow : public pg_test::OnBothEngines {};

std::string takings() { return shop::shared().DayCash.text(); }

// A cassette is marked out the moment it is listed: on disk in a shop folder; on a database
// held by this counter's issue (its transaction) and seen by nobody else until it registers.
void expectMarkedOut(Desk& d, const std::string& code, const std::string& holder) {
  if (!d.onDatabase()) {
    EXPECT_EQ(d.tapeOnDisk(code, "MESTO"), holder) << code;
    EXPECT_EQ(d.tapeOnDisk(code, "VYDANO"), "21.12.26") << code;
    return;
  }
  EXPECT_EQ(d.tapeOnDisk(code, "MESTO"), "склад") << code;
  EXPECT_THROW(d.database().db().exec("SELECT 1 FROM cass WHERE barcode = $1 FOR UPDATE NOWAIT", {code}),
               store::StoreError)
      << code;
}

// Which controls the cashier can use, and which button Enter presses.
void expectCardEntry(TForm3& w) {
  EXPECT_TRUE(w.Edit1->isEnabled());
  EXPECT_TRUE(w.Button2->isEnabled());
  EXPECT_FALSE(w.Edit2->isEnabled());
  EXPECT_FALSE(w.Button4->isEnabled());
  EXPECT_FALSE(w.Button3->isEnabled());
  EXPECT_EQ(w.defaultButton(), w.Button2);
  EXPECT_EQ(w.focusWidget(), w.Edit1);
}
void expectAdding(TForm3& w, bool anyListed) {
  EXPECT_FALSE(w.Edit1->isEnabled());
  EXPECT_FALSE(w.Button2->isEnabled());
  EXPECT_TRUE(w.Edit2->isEnabled());
  EXPECT_TRUE(w.Button4->isEnabled());
  EXPECT_EQ(w.Button3->isEnabled(), anyListed);
  EXPECT_EQ(w.defaultButton(), w.Button4);
  EXPECT_TRUE(w.Button4->isDefault());
  EXPECT_FALSE(w.Button3->isDefault());
  EXPECT_EQ(w.focusWidget(), w.Edit2);
}
void expectListClosed(TForm3& w) {
  EXPECT_FALSE(w.Edit2->isEnabled());
  EXPECT_FALSE(w.Button4->isEnabled());
  EXPECT_TRUE(w.Button3->isEnabled());
  EXPECT_EQ(w.defaultButton(), w.Button3);
  EXPECT_TRUE(w.Button3->isDefault());
  EXPECT_EQ(w.focusWidget(), w.Button3);
}

TEST_P(IssueWindow, OpensInCardEntryWithItsControlsAndEmptyGrids) {
  Desk d(GetParam());
  d.add(Tape{.code = "A1"});
  EXPECT_FALSE(d.issue([&](TForm3& w) {
    EXPECT_EQ(w.windowTitle(), "Выдача кассет");
    EXPECT_EQ(w.Label1->text(), "Введите номер  членской карточки: ");
    EXPECT_EQ(w.Label1->buddy(), w.Edit1);
    EXPECT_EQ(w.Label8->buddy(), w.Edit2);
    EXPECT_EQ(w.Label4->text(), "для выдачи под залог введите 200");
    EXPECT_EQ(w.Label3->text(), "0");
    EXPECT_EQ(w.Label3->y(), w.Label2->y());  // the value level with its caption, to its right
    EXPECT_GT(w.Label3->x(), w.Label2->x());
    EXPECT_EQ(w.cancelButton(), w.Button1);
    expectCardEntry(w);
    EXPECT_EQ(rows(w.DBGrid1), 0);
    EXPECT_EQ(rows(w.DBGrid2), 0);
  }));
}

TEST_P(IssueWindow, AMemberWithADiscountPays22AndAHalfForCassettesOf10And15) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K1", .skidka = "10", .balans = "0", .kasset = "1"});
  d.add(Tape{.code = "A1", .name = "Матрица", .price = "10", .brali = "7"});
  d.add(Tape{.code = "A2", .price = "15"});
  d.add(Tape{.code = "B9", .mesto = "K1", .vydano = "20.12.26"});  // already in the member's hands
  d.dialogs.answerYes();  // "Добавить ещё кассеты?"
  d.dialogs.answerNo();   // ... no more
  d.dialogs.answerYes();  // "ПРОБИТЬ?"
  EXPECT_TRUE(d.issue([&](TForm3& w) {
    enter(w, "K1");
    expectAdding(w, false);
    // The screen reader hears whose card it is on the box that takes the focus.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.Edit2)->text(QAccessible::Description), "Карта K1: Петров Иван");
    EXPECT_EQ(rows(w.DBGrid1), 1);
    EXPECT_EQ(w.DBGrid1->model()->index(0, 0).data().toString(), "K1");
    EXPECT_EQ(rows(w.DBGrid2), 1);  // what the member already holds
    enter(w, "A1");
    expectAdding(w, true);
    EXPECT_EQ(w.Label3->text(), "10");
    EXPECT_EQ(rows(w.DBGrid2), 2);
    expectMarkedOut(d, "A1", "K1");
    enter(w, "a2");  // the code in another letter case
    expectListClosed(w);
    EXPECT_EQ(w.Label3->text(), "25");
    EXPECT_EQ(w.issueList(), (std::vector<std::string>{"A1", "A2"}));  // as stored
    pressEnter(w);
  }));
  EXPECT_EQ(d.dialogs.texts(),
            (std::vector<std::string>{"Добавить ещё кассеты?", "Добавить ещё кассеты?",
                                      "Стоимость кассет - 25\r\nБаланс клиента - 0\r\n"
                                      "Итого с учетом скидки - 22,5\r\nПРОБИТЬ?"}));
  EXPECT_EQ(takings(), "22,5");
  d.expectDayFile("22,5", "\r\nвыдача\t10:30:00\r\n\tK1\r\n\t\tA1\r\n\t\tA2\r\n\t\tоплачено 22,5 руб.\r\n");
  for (const char* code : {"A1", "A2"}) {
    EXPECT_EQ(d.tapeOnDisk(code, "MESTO"), "K1") << code;
    EXPECT_EQ(d.tapeOnDisk(code, "VYDANO"), "21.12.26") << code;
  }
  EXPECT_EQ(d.tapeOnDisk("A1", "BRALI"), "8");
  EXPECT_EQ(d.tapeOnDisk("A2", "BRALI"), "1");
  EXPECT_EQ(d.tapeOnDisk("B9", "BRALI"), "0");  // not part of this issue
  EXPECT_EQ(d.memberOnDisk("K1", "BALANS"), "0");
  EXPECT_EQ(d.memberOnDisk("K1", "KASSET"), "3");
  // The cassette table is left open and unfiltered, the client table on the member.
  store::Table& t1 = d.form1().Table1();
  EXPECT_TRUE(t1.isOpen());
  EXPECT_FALSE(t1.filtered());
  EXPECT_TRUE(d.form1().Table2().filtered());
}

TEST_P(IssueWindow, ADebtIsPaidWithThePriceOnceAndACreditIsUsedUp) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K2", .balans = "-20"});
  d.add(Member{.nomer = "K3", .balans = "30"});
  for (const char* code : {"A1", "A2"}) d.add(Tape{.code = code, .price = "10"});
  d.add(Tape{.code = "C1", .price = "25"});
  auto issueOne = [&](const char* card, const char* code) {
    d.dialogs.answerNo();   // no more cassettes
    d.dialogs.answerYes();  // register
    d.dialogs.clear();
    EXPECT_TRUE(d.issue([&](TForm3& w) {
      enter(w, card);
      enter(w, code);
      pressEnter(w);
    }));
    return d.dialogs.lastText();
  };
  // A debt of 20 and a cassette of 10: 30 at the till, and the debt is gone.
  EXPECT_EQ(issueOne("K2", "A1"),
            "Стоимость кассет - 10\r\nБаланс клиента - -20\r\nИтого с учетом скидки - 30\r\nПРОБИТЬ?");
  EXPECT_EQ(takings(), "30");
  EXPECT_EQ(d.memberOnDisk("K2", "BALANS"), "0");
  EXPECT_EQ(d.memberOnDisk("K2", "KASSET"), "1");
  // The next cassette costs only its price.
  EXPECT_EQ(issueOne("K2", "A2"),
            "Стоимость кассет - 10\r\nБаланс клиента - 0\r\nИтого с учетом скидки - 10\r\nПРОБИТЬ?");
  EXPECT_EQ(takings(), "40");
  EXPECT_EQ(d.memberOnDisk("K2", "KASSET"), "2");
  // A credit of 30 covers 25: nothing at the till, 5 left.
  EXPECT_EQ(issueOne("K3", "C1"), "У клиента профицит\r\nВыдать кассеты?");
  EXPECT_EQ(takings(), "40");
  EXPECT_EQ(d.memberOnDisk("K3", "BALANS"), "5");
  EXPECT_TRUE(d.dayFile().ends_with(test::cp1251("\tK3\r\n\t\tC1\r\n\t\tоплачено 0 руб.\r\n")));
}

TEST_P(IssueWindow, ACreditEqualToThePriceIsRungUpAsNothing) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K4", .balans = "25"});
  d.add(Tape{.code = "C1", .price = "25"});
  d.dialogs.answerNo();
  d.dialogs.answerYes();
  EXPECT_TRUE(d.issue([&](TForm3& w) {
    enter(w, "K4");
    enter(w, "C1");
    pressEnter(w);
  }));
  EXPECT_EQ(d.dialogs.lastText(),
            "Стоимость кассет - 25\r\nБаланс клиента - 25\r\nИтого с учетом скидки - 0\r\nПРОБИТЬ?");
  EXPECT_EQ(takings(), "0");
  EXPECT_EQ(d.memberOnDisk("K4", "BALANS"), "0");
}

TEST_P(IssueWindow, ADepositOfThreeCassettesTakes30AndAsksFor600) {
  Desk d(GetParam());
  d.add(Member{.nomer = "200"});  // "200" chooses a deposit all the same
  for (const char* code : {"A1", "A2", "A3"}) d.add(Tape{.code = code, .price = "10"});
  d.add(Tape{.code = "Z9", .mesto = "залог", .vydano = "20.12.26"});
  for (int i = 0; i < 2; ++i) d.dialogs.answerYes();
  d.dialogs.answerNo();
  d.dialogs.answerYes();
  EXPECT_TRUE(d.issue([&](TForm3& w) {
    enter(w, "200");
    EXPECT_EQ(w.Edit2->accessibleDescription(), "Выдача под залог");
    EXPECT_EQ(w.Edit1->text(), "залог");
    EXPECT_TRUE(w.depositMode());
    expectAdding(w, false);
    EXPECT_EQ(rows(w.DBGrid1), 0);  // no member
    EXPECT_EQ(rows(w.DBGrid2), 1);  // every cassette out against a deposit
    for (const char* code : {"A1", "A2", "A3"}) enter(w, code);
    expectListClosed(w);
    EXPECT_EQ(rows(w.DBGrid2), 4);
    pressEnter(w);
  }));
  EXPECT_EQ(d.dialogs.lastText(), "Стоимость кассет - 30\r\n\r\nЗалог - 600\r\n\r\nПРОБИТЬ?");
  EXPECT_EQ(takings(), "30");
  d.expectDayFile("30", "\r\nвыдача\t10:30:00\r\n\tЗалог\r\n\t\tA1\r\n\t\tA2\r\n\t\tA3\r\n"
                        "\t\tоплачено 30 руб.\r\n");
  for (const char* code : {"A1", "A2", "A3"}) {
    EXPECT_EQ(d.tapeOnDisk(code, "MESTO"), "залог");
    EXPECT_EQ(d.tapeOnDisk(code, "BRALI"), "1");
  }
  EXPECT_EQ(d.memberOnDisk("200", "KASSET"), "0");
}

TEST_P(IssueWindow, FourCassettesAtMostForAMemberAndForADeposit) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K4", .kasset = "4"});
  d.add(Member{.nomer = "K3", .kasset = "3"});
  for (const char* code : {"H1", "H2", "H3", "H4"}) d.add(Tape{.code = code, .mesto = "K4", .vydano = "20.12.26"});
  for (const char* code : {"G1", "G2", "G3"}) d.add(Tape{.code = code, .mesto = "K3", .vydano = "20.12.26"});
  for (const char* code : {"Z1", "Z2", "Z3", "Z4", "Z5"}) d.add(Tape{.code = code, .mesto = "залог", .vydano = "20.12.26"});
  for (const char* code : {"A1", "A2", "A3", "A4", "A5"}) d.add(Tape{.code = code});
  const std::string limit = "У клиента на руках 4 или более кассет,\r\nдальнейшая выдача запрещена!";

  // A member holding four is refused at the card.
  d.issue([&](TForm3& w) {
    enter(w, "K4");
    expectCardEntry(w);
    EXPECT_EQ(w.Edit1->text(), "");
    EXPECT_EQ(d.dialogs.lastText(), limit);
  });
  // A member holding three takes one more, then "more" brings the limit and closes the list.
  d.dialogs.clear();
  d.dialogs.answerYes();
  d.issue([&](TForm3& w) {
    enter(w, "K3");
    enter(w, "A1");
    EXPECT_EQ(d.dialogs.lastText(), limit);
    expectListClosed(w);
  });
  EXPECT_EQ(d.tapeOnDisk("A1", "MESTO"), "склад");  // not registered: put back
  // A deposit stops at four listed, however many deposits are out.
  d.dialogs.clear();
  for (int i = 0; i < 4; ++i) d.dialogs.answerYes();
  d.issue([&](TForm3& w) {
    enter(w, "200");
    for (const char* code : {"A1", "A2", "A3"}) {
      enter(w, code);
      expectAdding(w, true);
    }
    enter(w, "A4");
    expectListClosed(w);
    EXPECT_EQ(w.issueList().size(), 4u);
    EXPECT_EQ(rows(w.DBGrid2), 9);
  });
  EXPECT_EQ(d.dialogs.lastText(), limit);
}

TEST_P(IssueWindow, RefusedCardsAndCodesKeepTheWindowWhereItWas) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K1"});
  d.add(Tape{.code = "A1"});
  d.add(Tape{.code = "B1", .mesto = "K9", .vydano = "20.12.26"});
  d.dialogs.answerYes();  // more, after A1
  d.issue([&](TForm3& w) {
    for (const char* card : {"K7", " 200", "K1 X"}) {
      d.dialogs.clear();
      enter(w, card);
      EXPECT_EQ(d.dialogs.lastText(), "Клиента с  такой картой нет!") << card;
      EXPECT_EQ(w.Edit1->text(), "") << card;
      expectCardEntry(w);
    }
    enter(w, "k1");  // a card in another letter case is the same member
    EXPECT_EQ(w.issueHolder(), "k1");
    enter(w, "A1");
    // The same cassette twice, one in another's hands, one that does not exist.
    for (const char* code : {"A1", "B1", "Q5"}) {
      d.dialogs.clear();
      enter(w, code);
      EXPECT_EQ(d.dialogs.lastText(), "Такой кассеты нет или она на руках!") << code;
      EXPECT_EQ(w.Edit2->text(), "") << code;
      expectAdding(w, true);
      EXPECT_EQ(rows(w.DBGrid2), 1) << code;  // the holder's view again
      EXPECT_EQ(w.Label3->text(), "10");
    }
    EXPECT_EQ(w.issueList(), std::vector<std::string>{"A1"});
  });
}

TEST_P(IssueWindow, NoToTheTillKeepsTheListAndCancelPutsEveryCassetteBack) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K1", .balans = "-5", .kasset = "0"});
  d.add(Tape{.code = "A1", .brali = "3"});
  d.add(Tape{.code = "A2"});
  const std::string dayBefore = d.dayFile();
  d.dialogs.answerYes();
  d.dialogs.answerNo();
  d.dialogs.answerNo();  // "ПРОБИТЬ?"
  d.issue([&](TForm3& w) {
    enter(w, "K1");
    enter(w, "A1");
    enter(w, "A2");
    pressEnter(w);
    EXPECT_TRUE(w.isVisible());
    expectListClosed(w);
    expectMarkedOut(d, "A2", "K1");
    w.Button1->click();
  });
  for (const char* code : {"A1", "A2"}) {
    EXPECT_EQ(d.tapeOnDisk(code, "MESTO"), "склад") << code;
    EXPECT_EQ(d.tapeOnDisk(code, "VYDANO"), "") << code;
  }
  EXPECT_EQ(d.tapeOnDisk("A1", "BRALI"), "3");
  EXPECT_EQ(d.memberOnDisk("K1", "BALANS"), "-5");
  EXPECT_EQ(d.memberOnDisk("K1", "KASSET"), "0");
  EXPECT_EQ(takings(), "0");
  EXPECT_EQ(d.dayFile(), dayBefore);
}

TEST_P(IssueWindow, EscAndTheCloseBoxPutTheCassettesBackToo) {
  for (const std::string how : {"esc", "close"}) {
    Desk d(GetParam());
    d.add(Tape{.code = "A1"});
    d.dialogs.answerNo();
    d.issue([&](TForm3& w) {
      enter(w, "200");
      enter(w, "A1");
      if (how == "esc") QTest::keyClick(w.focusWidget(), Qt::Key_Escape);
      else w.close();
      EXPECT_FALSE(w.isVisible()) << how;
    });
    EXPECT_EQ(d.tapeOnDisk("A1", "MESTO"), "склад") << how;
    EXPECT_EQ(d.tapeOnDisk("A1", "VYDANO"), "") << how;
    EXPECT_FALSE(d.form1().Table1().filtered()) << how;
  }
}

TEST_P(IssueWindow, ADayFileThatCannotBeWrittenChargesTheIssueOnce) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K1", .balans = "-20"});
  d.add(Tape{.code = "A1"});
  // A folder where the day file should be: every write of it fails.
  std::filesystem::path day = d.exeDir() / (shop::shared().TodayStr + ".vip");
  std::filesystem::remove(day);
  std::filesystem::create_directory(day);
  d.dialogs.answerNo();
  d.dialogs.answerYes();
  d.issue([&](TForm3& w) {
    enter(w, "K1");
    enter(w, "A1");
    pressEnter(w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.issueRegistered());
    EXPECT_FALSE(w.Button3->isEnabled());  // no second registration
    EXPECT_TRUE(w.Button1->isEnabled());
    pressEnter(w);  // nothing to press
    w.Button1->click();
  });
  EXPECT_EQ(takings(), "30");
  EXPECT_EQ(d.memberOnDisk("K1", "BALANS"), "0");
  EXPECT_EQ(d.tapeOnDisk("A1", "MESTO"), "K1");  // issued and paid: it stays out
  EXPECT_EQ(d.dialogs.shown().back().kind, test::BoxKind::Error);
  EXPECT_TRUE(d.dialogs.allAnswersUsed());
}

// The cashier's focus may rest on a grid (a click, Tab): Enter there presses the step's button.
TEST_P(IssueWindow, EnterOnAFocusedGridPressesTheDefaultButtonOfTheStep) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K1"});
  d.add(Tape{.code = "A1", .price = "10"});
  d.dialogs.answerNo();   // no more cassettes
  d.dialogs.answerYes();  // register
  auto enterOn = [](QWidget* grid) {
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Return);
  };
  EXPECT_TRUE(d.issue([&](TForm3& w) {
    test::typeText(w.Edit1, "K1");
    enterOn(w.DBGrid1);  // "ОК"
    expectAdding(w, false);
    test::typeText(w.Edit2, "A1");
    enterOn(w.DBGrid2);  // "Добавить в список"
    expectListClosed(w);
    enterOn(w.DBGrid2);  // "Зарегистрировать"
  }));
  EXPECT_EQ(takings(), "10");
  EXPECT_EQ(d.tapeOnDisk("A1", "MESTO"), "K1");
}

VP_ON_BOTH_ENGINES(IssueWindow);

}  // namespace
