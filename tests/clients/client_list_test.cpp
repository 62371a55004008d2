// The client list: its statistics, orders and filters, the quick search by surname, the card
// search with the administrator's hidden word, and deleting a client.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shop/shared_state.h"
#include "tests/clients/clients_fixture.h"
#include "tests/support/modal.h"
#include "ui/data_grid.h"
#include "ui/radio_group.h"

namespace {

using test::ClientRow;
using test::ClientsFixture;

struct Statistics {
  QString all, debtors, debt, withDiscount, cassettes;
  bool operator==(const Statistics&) const = default;
};

void PrintTo(const Statistics& s, std::ostream* os) {
  *os << s.all.toStdString() << " / " << s.debtors.toStdString() << " / " << s.debt.toStdString() << " / "
      << s.withDiscount.toStdString() << " / " << s.cassettes.toStdString();
}

Statistics statistics(TFormClient& l) {
  return {l.LabelAll->text(), l.LabelDolg->text(), l.LabelDolgSumm->text(), l.LabelSkidka->text(), l.Label4->text()};
}

class ClientList : public pg_test::OnBothEngines {};

TEST_P(ClientList, CountsItsStatisticsAtEachOpening) {
  ClientsFixture f(GetParam());
  f.start();
  f.withList([&](TFormClient& l) {
    EXPECT_EQ(statistics(l), (Statistics{"0", "0", "0", "0", "0"}));
    EXPECT_EQ(l.DBGrid1->model()->rowCount(), 0);
    l.DBGrid1DblClick();  // an empty view opens nothing
    EXPECT_EQ(QApplication::activeModalWidget(), &l);
  });
  f.addClients({{.nomer = "1", .familia = "Антонов", .kasset = "1", .balans = "-20"},
                {.nomer = "2", .familia = "Борисов", .skidka = "5", .kasset = "2", .balans = "-20"},
                {.nomer = "3", .familia = "Власов", .skidka = "", .kasset = "", .balans = "15"},
                // An empty balance is no debt, and an empty discount no discount.
                {.nomer = "4", .familia = "Глебов", .skidka = "10", .balans = ""}});
  f.withList([&](TFormClient& l) {
    EXPECT_EQ(statistics(l), (Statistics{"4", "2", "-40", "2", "3"}));
    EXPECT_EQ(l.Label6->text(), "Всего клиентов:");
    EXPECT_EQ(l.Label5->text(), "Сумма задолженности:");
    // A value stands level with its caption, to its right.
    EXPECT_EQ(l.LabelDolgSumm->y(), l.Label5->y());
    EXPECT_GT(l.LabelDolgSumm->x(), l.Label5->x());
    EXPECT_EQ(f.currentCard(), "1");
    // Entries made while the window stays open leave the numbers as they were.
    f.addClients({{.nomer = "5", .familia = "Дмитриев", .balans = "-100"}});
    EXPECT_EQ(l.LabelDolg->text(), "2");
  });
}

TEST_P(ClientList, EveryOpeningStartsWithAllClientsInCardOrderAsText) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "9", .familia = "Ерёмин"}, {.nomer = "10", .familia = "Жуков", .balans = "5"}});
  f.withList([&](TFormClient& l) {
    l.RadioGroup2->item(1)->click();  // "должников"
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"9"}));
  });
  f.withList([&](TFormClient& l) {
    EXPECT_EQ(l.RadioGroup1->itemIndex(), 0);
    EXPECT_EQ(l.RadioGroup2->itemIndex(), 0);
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"10", "9"}));
  });
}

TEST_P(ClientList, SortKeepsTheCurrentClientWhereTheViewStillShowsIt) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "1", .familia = "Яковлев", .skidka = "5", .kasset = "1", .balans = "10"},
                {.nomer = "2", .familia = "Андреев", .skidka = "5", .kasset = "1", .balans = "-50"},
                {.nomer = "3", .familia = "Михайлов", .skidka = "0", .kasset = "2", .balans = "-300"}});
  f.withList([&](TFormClient& l) {
    l.RadioGroup1->item(1)->click();  // "по фамилии": Андреев, Михайлов, Яковлев
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"2", "3", "1"}));
    ASSERT_TRUE(f.clients().locate("NOMER", "1"));
    l.RadioGroup2->item(2)->click();  // "имеющих скидки": Яковлев stays current, last of two
    EXPECT_EQ(f.currentCard(), "1");
    l.RadioGroup2->item(3)->click();  // "имеющих кассеты"
    EXPECT_EQ(f.currentCard(), "1");
    l.RadioGroup2->item(1)->click();  // "должников": Яковлев is gone, the first of the view is current
    EXPECT_EQ(f.currentCard(), "2");
    ASSERT_TRUE(f.clients().locate("NOMER", "3"));
    l.RadioGroup1->item(3)->click();  // "по балансу": the largest debts first, Михайлов kept
    EXPECT_EQ(f.currentCard(), "3");
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"3", "2"}));
    l.RadioGroup2->item(0)->click();
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(l.focusWidget(), l.DBGrid1);
  });
}

// An empty BALANS or SKIDKA reads as 0 in the statistics; the orders put it among the zeros.
TEST_P(ClientList, AnEmptyBalanceOrDiscountSortsAsNought) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "1", .familia = "Яковлев", .skidka = "5", .balans = "10"},
                {.nomer = "2", .familia = "Андреев", .skidka = "", .balans = ""},
                {.nomer = "3", .familia = "Михайлов", .skidka = "0", .balans = "-300"},
                {.nomer = "4", .familia = "Борисов", .skidka = "-1", .balans = "0"},
                {.nomer = "5", .familia = "Голубев", .skidka = "2", .balans = "-1"}});
  f.withList([&](TFormClient& l) {
    l.RadioGroup1->item(3)->click();  // "по балансу": every debtor first
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"3", "5", "2", "4", "1"}));
    l.RadioGroup1->item(2)->click();  // "по скидкам"
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"4", "2", "3", "5", "1"}));
  });
}

// Types `keys` into whatever has the focus in the list, key by key.
void typeIntoFocus(TFormClient& l, const QString& keys) {
  for (QChar c : keys) {
    QWidget* target = l.focusWidget() ? l.focusWidget() : &l;
    test::typeText(target, QString(c));
  }
}

TEST_P(ClientList, TypingASurnameInTheGridFindsTheClientWithinTheChosenView) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "1", .familia = "Иванова", .balans = "10"},
                {.nomer = "2", .familia = "ивлев", .balans = "-20"},
                {.nomer = "3", .familia = "Абрамов", .balans = "-20"}});
  f.withList([&](TFormClient& l) {
    QApplication::setActiveWindow(&l);
    l.RadioGroup1->item(1)->click();  // by surname: Абрамов, Иванова, ивлев
    l.DBGrid1->setFocus();
    typeIntoFocus(l, "И");
    EXPECT_TRUE(l.EditPoisk->isVisible());
    EXPECT_EQ(l.focusWidget(), l.EditPoisk);  // the box has the focus from the first letter
    typeIntoFocus(l, "в");
    EXPECT_EQ(l.EditPoisk->text(), "Ив");
    EXPECT_EQ(l.EditPoisk->cursorPosition(), 2);
    QTest::keyClick(l.EditPoisk, Qt::Key_Return);
    EXPECT_FALSE(l.EditPoisk->isVisible());
    EXPECT_EQ(shop::shared().SearchText, "Ив");
    EXPECT_EQ(f.currentCard(), "1");
    EXPECT_EQ(l.focusWidget(), l.DBGrid1);

    typeIntoFocus(l, "ивл");
    QTest::keyClick(l.EditPoisk, Qt::Key_Return);
    EXPECT_EQ(f.currentCard(), "2");

    l.RadioGroup2->item(1)->click();  // "должников": Иванова is not among them
    l.DBGrid1->setFocus();
    typeIntoFocus(l, "Ива");
    QTest::keyClick(l.EditPoisk, Qt::Key_Return);
    EXPECT_EQ(f.dialogs.lastText(), "Клиента с такой фамилией нет");
    EXPECT_EQ(f.currentCard(), "2");  // the current client stays
  });
}

TEST_P(ClientList, BackspaceAFullStopOrYoAbandonTheSearchUnsearched) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "1", .familia = "Абрамов"}, {.nomer = "2", .familia = "Ёлкин"}});
  for (const QString& ender : {QString("\b"), QString("."), QString("Ё"), QString("ё")}) {
    SCOPED_TRACE(ender.toStdString());
    f.withList([&](TFormClient& l) {
      QApplication::setActiveWindow(&l);
      l.DBGrid1->setFocus();
      typeIntoFocus(l, "Аб");
      ASSERT_TRUE(l.EditPoisk->isVisible());
      if (ender == "\b") QTest::keyClick(l.EditPoisk, Qt::Key_Backspace);
      else typeIntoFocus(l, ender);
      EXPECT_FALSE(l.EditPoisk->isVisible());
      EXPECT_EQ(l.EditPoisk->text(), "");
      EXPECT_EQ(l.focusWidget(), l.DBGrid1);
    });
  }
  EXPECT_EQ(f.dialogs.shown().size(), 0u);  // nothing was searched
}

TEST_P(ClientList, ALetterTypedInARadioGroupOnlyMovesTheFocusToTheGrid) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "1", .familia = "Абрамов"}});
  f.withList([&](TFormClient& l) {
    QApplication::setActiveWindow(&l);
    l.RadioGroup1->item(1)->setFocus();
    typeIntoFocus(l, "А");
    EXPECT_FALSE(l.EditPoisk->isVisible());
    EXPECT_EQ(l.EditPoisk->text(), "");
    EXPECT_EQ(l.focusWidget(), l.DBGrid1);
  });
}

TEST_P(ClientList, CardSearchLooksAtAllClientsAndSaysWhenNoneHasTheCard) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "A1", .familia = "Абрамов", .balans = "-20"},
                {.nomer = "b2", .familia = "Борисов", .balans = "40"},
                {.nomer = "it's", .familia = "Кавычкин", .balans = "0"}});
  f.withList([&](TFormClient& l) {
    l.RadioGroup2->item(1)->click();  // "должников"
    f.cardSearch(l, "B2");  // any letter case, among all clients
    EXPECT_EQ(f.currentCard(), "b2");
    EXPECT_FALSE(f.clients().filtered());
    EXPECT_EQ(l.RadioGroup2->itemIndex(), 1);  // the radio group still shows the old choice
    EXPECT_EQ(f.dialogs.shown().back().caption, "Поиск по номеру карты");
    EXPECT_EQ(f.dialogs.shown().back().utf8(), "Введите номер карты:");
    f.cardSearch(l, "it's");  // a quote is an ordinary character of a card
    EXPECT_EQ(f.currentCard(), "it's");
    f.cardSearch(l, "A");  // whole cards only
    EXPECT_EQ(f.dialogs.lastText(), "Клиента с такой картой нет");
    EXPECT_EQ(f.currentCard(), "it's");
    f.cardSearch(l, "");  // Cancel searches for the empty card
    EXPECT_EQ(f.dialogs.lastText(), "Клиента с такой картой нет");
    l.RadioGroup2->item(1)->click();  // picking an item brings list and radio group together
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"A1"}));
  });
}

TEST_P(ClientList, TheHiddenWordOpensTheReviewOnlyForTheAdministratorAndOnlyAsTyped) {
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin ? "administrator" : "cashier");
    ClientsFixture f(GetParam());
    f.start(admin);
    f.addClients({{.nomer = "1", .familia = "Абрамов"}});
    f.withList([&](TFormClient& l) {
      bool opened = false;
      f.cardSearch(l, "vorpen", [&](TFormSkidka&) { opened = true; }, admin ? 5000 : 300);
      EXPECT_EQ(opened, admin);
      if (!admin) {
        EXPECT_EQ(f.dialogs.lastText(), "Клиента с такой картой нет");
      }
      opened = false;
      f.cardSearch(l, "Vorpen", [&](TFormSkidka&) { opened = true; }, 300);
      EXPECT_FALSE(opened);
      EXPECT_EQ(f.dialogs.lastText(), "Клиента с такой картой нет");
    });
  }
}

TEST_P(ClientList, OnlyTheAdministratorDeletesAndOnlyOnYes) {
  ClientsFixture f(GetParam());
  f.start(false);
  f.addClients({{.nomer = "1", .familia = "Абрамов"}, {.nomer = "2", .familia = "Борисов"}});
  f.withList([&](TFormClient& l) { EXPECT_FALSE(l.Button4->isEnabled()); });

  ClientsFixture a(GetParam());
  a.start();
  a.addClients({{.nomer = "1", .familia = "Абрамов"}, {.nomer = "2", .familia = "Борисов"}});
  a.withList([&](TFormClient& l) {
    EXPECT_TRUE(l.Button4->isEnabled());
    ASSERT_TRUE(a.clients().locate("NOMER", "2"));
    a.dialogs.answerDefault();  // Enter on the question answers No
    l.Button4->click();
    EXPECT_EQ(a.dialogs.lastText(), "Удалить клиента с картой - 2");
    EXPECT_TRUE(a.dialogs.shown().back().defaultNo);
    EXPECT_EQ(a.cards(), (std::vector<std::string>{"1", "2"}));
    ASSERT_TRUE(a.clients().locate("NOMER", "2"));
    a.dialogs.answerYes();
    l.Button4->click();
    EXPECT_EQ(a.cards(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(l.LabelAll->text(), "2");  // not recounted until the next opening
  });
  // The deletion is stored: a second table object on the same table no longer sees client 2.
  EXPECT_EQ(a.tableOfItsOwn(store::clientTableDef())->recordCount(), 1);
}

VP_ON_BOTH_ENGINES(ClientList);

}  // namespace
