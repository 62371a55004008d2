// The client editor: its checks in order with their messages and focus, the confirmation,
// the written client and its journal entry, what each employee may use, clearing and leaving.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include "shop/shared_state.h"
#include "tests/clients/clients_fixture.h"
#include "tests/support/modal.h"
#include "ui/data_grid.h"
#include "ui/date_box.h"
#include "ui/radio_group.h"
#include "ui/text_box.h"
#include "ui/up_down.h"

namespace {

using test::ClientRow;
using test::ClientsFixture;

// A new client that passes every check.
void fillValid(TFormClProsm& e) {
  // Only the ten boxes a client must have are filled; the discount and the balance keep what the
  // editor shows. The card is text, so "0123" keeps its leading zero, and later tests look it up
  // in that form.
  e.EditNomer->setText("0123");
  e.EditFam->setText("Сидоров");
  e.EditName->setText("Пётр");
  e.EditOt->setText("Ильич");
  e.EditSer->setText("4502");
  e.EditPnom->setText("654321");
  // One digit for the day is accepted here; the confirmation test shows such a date stored with
  // the day padded to two.
  e.MaskEdit1->setDateText("5.03.99");
  e.EditPkem->setText("ОВД Южный");
  e.EditAdr->setText("ул. Мира, 7");
  e.EditTel->setText("7654321");
}

// The parameter names the storage engine. Each test hands GetParam() to its own ClientsFixture, so
// no table or journal is shared between tests.
class ClientEditor : public pg_test::OnBothEngines {};

// One row of the refusal table: change spoils a form that is otherwise valid, then message and
// focus say how the editor must answer.
struct Refusal {
  const char* what;
  std::function<void(TFormClProsm&)> change;
  std::string message;
  // A function and not a widget pointer, because the table is built before the editor exists; it
  // is resolved against the open editor.
  std::function<QWidget*(TFormClProsm&)> focus;
};

TEST_P(ClientEditor, EachCheckRefusesInItsTurnWithItsMessageAndFocus) {
  const std::string fill = "Заполните все поля!";
  const std::string wrongDate = "Неверная дата!";
  // Turns a member pointer into a lookup, so a row can name its box while no editor is open yet.
  auto box = [](ui::TextBox* TFormClProsm::*member) {
    return [member](TFormClProsm& e) -> QWidget* { return e.*member; };
  };
  auto empty = [](ui::TextBox* TFormClProsm::*member) {
    return [member](TFormClProsm& e) { (e.*member)->clear(); };
  };
  // The lambda keeps only the pointer, which is enough because every row passes a string literal.
  auto date = [](const char* text) { return [text](TFormClProsm& e) { e.MaskEdit1->setDateText(text); }; };
  auto dateBox = [](TFormClProsm& e) -> QWidget* { return e.MaskEdit1; };
  // The rows follow the order of the checks. A date passes through several: "32.01.99" fails on
  // the range of the day, "  .03.99" gets a message quoting the two blanks, and "31.02.99" has a
  // day and a month within range but is not in the calendar, so it has a message of its own.
  const std::vector<Refusal> cases = {
      {"card", empty(&TFormClProsm::EditNomer), fill, box(&TFormClProsm::EditNomer)},
      {"surname", empty(&TFormClProsm::EditFam), fill, box(&TFormClProsm::EditFam)},
      {"name", empty(&TFormClProsm::EditName), fill, box(&TFormClProsm::EditName)},
      {"patronymic", empty(&TFormClProsm::EditOt), fill, box(&TFormClProsm::EditOt)},
      {"series", empty(&TFormClProsm::EditSer), fill, box(&TFormClProsm::EditSer)},
      {"passport", empty(&TFormClProsm::EditPnom), fill, box(&TFormClProsm::EditPnom)},
      {"blank date", date(""), fill, dateBox},
      {"day 32", date("32.01.99"), wrongDate, dateBox},
      {"day 00", date("00.01.99"), wrongDate, dateBox},
      {"month 13", date("15.13.99"), wrongDate, dateBox},
      {"month 00", date("15.00.99"), wrongDate, dateBox},
      {"day blank", date("  .03.99"), "В дате выдачи паспорта не указан день: «  » — не целое число.", dateBox},
      {"month blank", date("15.  .99"), "В дате выдачи паспорта не указан месяц: «  » — не целое число.", dateBox},
      {"year half typed", date("15.03.9 "), "Год выдачи паспорта укажите двумя цифрами.", dateBox},
      {"no such day", date("31.02.99"), "Даты 31.02.99 нет в календаре!", dateBox},
      {"office", empty(&TFormClProsm::EditPkem), fill, box(&TFormClProsm::EditPkem)},
      {"address", empty(&TFormClProsm::EditAdr), fill, box(&TFormClProsm::EditAdr)},
      {"telephone", empty(&TFormClProsm::EditTel), "Домашний телефон - обязательное условие регистрации!!!",
       box(&TFormClProsm::EditTel)},
      // Two faults at once: the earlier check speaks.
      {"surname and address", [](TFormClProsm& e) { e.EditFam->clear(); e.EditAdr->clear(); }, fill,
       box(&TFormClProsm::EditFam)},
      {"bad date and no telephone", [](TFormClProsm& e) { e.MaskEdit1->setDateText("32.01.99"); e.EditTel->clear(); },
       wrongDate, dateBox},
  };
  ClientsFixture f(GetParam());
  f.start(false);
  f.addClients({{.nomer = "1", .familia = "Абрамов"}});
  // The journal is taken after the fixture has started and added its client, so the comparison at
  // the end sees only what the refused saves did.
  const std::string dayBefore = f.dayFile();
  f.withList([&](TFormClient& l) {
    f.withEditor(l, true, [&](TFormClProsm& e) {
      for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // One editor serves all the rows, so every box is filled again first; otherwise the fault
        // of the previous row would still be there and its check might speak instead.
        fillValid(e);
        c.change(e);
        f.dialogs.clear();
        e.Button1->click();
        // Exactly one box means that the checks stop at the first failure and no confirmation
        // follows. The assertion leaves only this lambda, so a failure here skips the remaining
        // rows while the checks after the editor still run.
        ASSERT_EQ(f.dialogs.shown().size(), 1u);
        EXPECT_EQ(f.dialogs.shown()[0].kind, test::BoxKind::Information);
        EXPECT_EQ(f.dialogs.lastText(), c.message);
        // The window's own focusWidget() is compared, which does not depend on the window being
        // active on the desktop.
        EXPECT_EQ(e.focusWidget(), c.focus(e));
        EXPECT_TRUE(e.isVisible());
      }
    });
  });
  EXPECT_EQ(f.cards(), (std::vector<std::string>{"1"}));
  EXPECT_EQ(f.dayFile(), dayBefore);
}

TEST_P(ClientEditor, ANewClientWithACardOrAPersonAlreadyThereIsRefused) {
  ClientsFixture f(GetParam());
  f.start();
  // The first client shares surname, name, patronymic and passport number with fillValid, but not
  // the card, so the check on the card and the check on the person can be provoked separately.
  f.addClients({{.nomer = "AB7", .familia = "Сидоров", .name = "Пётр", .otchestvo = "Ильич", .pasport = "654321",
                 .balans = "-20"},
                {.nomer = "5", .familia = "Другой", .balans = "15,5"}});
  f.withList([&](TFormClient& l) {
    f.withEditor(l, true, [&](TFormClProsm& e) {
      fillValid(e);
      e.EditNomer->setText("ab7");  // the card in another letter case
      e.Button1->click();
      EXPECT_EQ(f.dialogs.lastText(), "Клиент с  такой картой уже есть!");
      EXPECT_EQ(e.focusWidget(), e.EditNomer);
      EXPECT_EQ(f.currentCard(), "AB7");  // the client found is current, the filter off

      // A free card gets past the first check. Surname and name differ from the stored ones only
      // in letter case, so the person still counts as the same.
      e.EditNomer->setText("0123");
      e.EditFam->setText("СИДОРОВ");
      e.EditName->setText("пётр");
      e.Button1->click();
      // The two hyphens are the one in the message followed by the minus sign of the balance -20.
      EXPECT_EQ(f.dialogs.lastText(), "Клиент с  такими данными уже есть!\r\nЕго БАЛАНС--20\r\nБудьте внимательны!!!");
      EXPECT_EQ(e.focusWidget(), e.EditFam);

      // The same person with another passport is someone else.
      e.EditPnom->setText("111111");
      // Reaching the confirmation proves that the duplicate check let the data through; the answer
      // No then keeps the client from being written, so the editor can be used for the next case.
      f.dialogs.answerNo();
      e.Button1->click();
      EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Confirm);
      // So is the same passport under another surname.
      e.EditPnom->setText("654321");
      e.EditFam->setText("Сидоренко");
      f.dialogs.answerNo();
      e.Button1->click();
      EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Confirm);
    });
    // Neither the refusals nor the declined confirmations have added a card.
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"5", "AB7"}));
  });
}

TEST_P(ClientEditor, ANewClientIsConfirmedPieceByPieceWrittenJournalledAndCurrent) {
  ClientsFixture f(GetParam());
  f.start(false);
  f.addClients({{.nomer = "1", .familia = "Абрамов"}, {.nomer = "9", .familia = "Яковлев"}});
  // An hour, a minute and a second below ten show how the journal writes time: 9:07:05, with the
  // hour not padded.
  f.clock.set({2026, 12, 21, 9, 7, 5});
  const std::string dayBefore = f.dayFile();
  f.withList([&](TFormClient& l) {
    // The order is chosen before the editor opens, so the checks after it can show that saving
    // leaves the choice alone.
    l.RadioGroup1->item(1)->click();  // "по фамилии"
    f.withEditor(l, true, [&](TFormClProsm& e) {
      EXPECT_EQ(e.windowTitle(), "Ввод новых клиентов");
      EXPECT_EQ(e.EditSkidka->text(), "0");
      EXPECT_EQ(e.EditBal->text(), "-20");
      EXPECT_EQ(e.focusWidget(), e.EditNomer);
      fillValid(e);
      e.MaskEdit1->setDateText("5.03.00");  // a one-digit day, and the year 00
      f.dialogs.answerNo();  // first No: nothing written, the editor stays
      e.Button1->click();
      EXPECT_TRUE(e.isVisible());
      // The day typed with one digit appears here after two spaces, as " 5.03.00", while the table
      // below gives 05.03.00.
      EXPECT_EQ(f.dialogs.lastText(),
                "Подтвердите запись данных:\r\nНомер карты - 0123\r\nКлиент: Сидоров Пётр Ильич\r\n"
                "Паспорт: 4502  654321,\r\nвыдан  5.03.00 ОВД Южный\r\n"
                "Адрес: ул. Мира, 7, телефон: 7654321\r\nСкидка: 0%");
      f.dialogs.answerYes();
      e.Button1->click();
      EXPECT_FALSE(e.isVisible());
    });
    // By surname the new client falls between the two already there, so a list that merely jumped
    // to its first or last row would fail here.
    EXPECT_EQ(f.currentCard(), "0123");  // the list stands on the new client
    EXPECT_EQ(l.RadioGroup1->itemIndex(), 1);
    EXPECT_EQ(f.clients().order(), "FAMILIA");
  });
  ASSERT_TRUE(f.find("0123"));
  store::Table& t = f.clients();
  EXPECT_EQ(t.text("FAMILIA"), "Сидоров");
  EXPECT_EQ(t.text("DATA_PASP"), "05.03.00");
  // The two-digit text cannot tell 1900 from 2000, so the year is also checked as a number.
  EXPECT_EQ(t.date("DATA_PASP")->year, 2000);
  EXPECT_EQ(t.text("SKIDKA"), "0");
  EXPECT_EQ(t.text("BALANS"), "-20");
  EXPECT_EQ(t.text("KASSET"), "0");
  // A new client starts with a zero in KASSET, but these two fields stay blank, which is not the
  // same as zero.
  EXPECT_TRUE(t.isBlank("SUMMNAKOP"));
  EXPECT_TRUE(t.isBlank("KASSNAKOP"));
  const std::string entry = "\r\nновый клиент\t9:07:05\r\n\t0123\r\n";
  EXPECT_EQ(f.dayFile(), test::dayFileAfter(dayBefore, "0", entry));
  EXPECT_EQ(f.hiddenDayFile(), f.dayFile());
}

TEST_P(ClientEditor, WhatEachEmployeeMayUseInEachCase) {
  // The rows below fill this by position, so the order of the fields must match theirs.
  struct Expected {
    bool boxes, discount, balance, save, clear, pay, grid;
  };
  for (bool admin : {false, true}) {
    // The kind of employee is set when the fixture starts, so each needs a fixture of its own; new
    // and existing clients then share it.
    ClientsFixture f(GetParam());
    f.start(admin);
    f.addClients({{.nomer = "1", .familia = "Абрамов", .balans = "-150,5"}});
    for (bool adding : {true, false}) {
      SCOPED_TRACE(std::string(admin ? "administrator, " : "cashier, ") + (adding ? "new" : "existing"));
      // For a cashier, a new client opens everything but the discount, payment and the grid; an
      // existing one leaves only payment and the grid. An administrator gets all of it for an
      // existing client except clearing.
      Expected want = adding ? Expected{true, admin, true, true, true, false, false}
                             : Expected{admin, admin, admin, admin, false, true, true};
      f.withList([&](TFormClient& l) {
        f.withEditor(l, adding, [&](TFormClProsm& e) {
          for (QWidget* w : std::initializer_list<QWidget*>{e.EditNomer, e.EditFam, e.EditName, e.EditOt, e.EditSer,
                                                            e.EditPnom, e.MaskEdit1, e.EditPkem, e.EditAdr, e.EditTel})
            EXPECT_EQ(w->isEnabled(), want.boxes) << w->objectName().toStdString();
          EXPECT_EQ(e.EditSkidka->isEnabled(), want.discount);
          EXPECT_EQ(e.UpDown1->isEnabled(), want.discount);
          EXPECT_EQ(e.EditBal->isEnabled(), want.balance);
          // Both boxes are read-only even where they are enabled: typing never changes them, and
          // the discount moves through UpDown1.
          EXPECT_TRUE(e.EditBal->isReadOnly());
          EXPECT_TRUE(e.EditSkidka->isReadOnly());
          EXPECT_EQ(e.Button1->isEnabled(), want.save);
          EXPECT_EQ(e.Button2->isEnabled(), want.clear);
          EXPECT_EQ(e.Button4->isEnabled(), want.pay);
          EXPECT_EQ(e.DBGrid1->isVisible(), want.grid);
          if (!adding) {
            EXPECT_EQ(e.windowTitle(), "Редактирование клиентов");
            EXPECT_EQ(e.EditBal->text(), "-150,5");  // never cut to the box's three places
            EXPECT_EQ(e.EditNomer->text(), "1");
            EXPECT_EQ(e.MaskEdit1->dateText(), "01.02.03");
          }
        });
      });
    }
  }
}

TEST_P(ClientEditor, TheAdministratorChangesAnExistingClientAndTheJournalSaysSo) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "1", .familia = "Абрамов", .skidka = "5", .kasset = "2", .balans = "-150,5",
                 .summnakop = "300", .kassnakop = "12"},
                {.nomer = "2", .familia = "Борисов"}});
  const std::string dayBefore = f.dayFile();
  f.withList([&](TFormClient& l) {
    // The editor opened with false works on the current record of the list, so the client must be
    // located first.
    ASSERT_TRUE(f.clients().locate("NOMER", "1"));
    f.withEditor(l, false, [&](TFormClProsm& e) {
      EXPECT_EQ(e.EditSkidka->text(), "5");
      // Each step adds five: 5, 10, 15.
      e.UpDown1->stepUp();
      e.UpDown1->stepUp();
      EXPECT_EQ(e.EditSkidka->text(), "15");
      e.EditNomer->setText("2");  // an edited card may match another client's
      e.EditAdr->setText("пр. Победы, 3");
      f.dialogs.answerYes();
      e.Button1->click();
      EXPECT_FALSE(e.isVisible());
    });
    EXPECT_EQ(f.currentCard(), "2");
    // Two clients now hold card 2, so the card alone does not show which is current; the surname
    // does.
    EXPECT_EQ(f.clients().text("FAMILIA"), "Абрамов");
  });
  store::Table& t = f.clients();
  t.setFiltered(false);
  // The search goes by surname because the card is no longer unique.
  ASSERT_TRUE(t.locate("FAMILIA", "Абрамов"));
  EXPECT_EQ(t.text("NOMER"), "2");
  EXPECT_EQ(t.text("ADRES"), "пр. Победы, 3");
  EXPECT_EQ(t.text("SKIDKA"), "15");
  EXPECT_EQ(t.text("BALANS"), "-150,5");
  EXPECT_EQ(t.text("KASSET"), "2");  // left as it was, with the two counters
  EXPECT_EQ(t.text("SUMMNAKOP"), "300");
  EXPECT_EQ(t.text("KASSNAKOP"), "12");
  // An edit is journalled under the same words as a new client, and with the card as changed, 2
  // and not 1.
  EXPECT_EQ(f.dayFile(), test::dayFileAfter(dayBefore, "0", "\r\nновый клиент\t10:30:00\r\n\t2\r\n"));
}

// Another counter takes a payment from the client the administrator has open in the editor
// (on the dBASE files, another program): the save is refused, and the editor then shows the
// client as stored, so the second «Запомнить» writes the new phone and keeps the payment.
TEST_P(ClientEditor, TheSaveAfterARefusalOverAnotherCountersPaymentKeepsThePayment) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "1", .familia = "Абрамов", .balans = "-10", .summnakop = "300"}});
  f.withList([&](TFormClient& l) {
    ASSERT_TRUE(f.clients().locate("NOMER", "1"));
    f.withEditor(l, false, [&](TFormClProsm& e) {
      EXPECT_EQ(e.EditBal->text(), "-10");
      // A table separate from the list's plays the other counter: its post changes the stored
      // record while the editor still shows the old balance of -10.
      std::unique_ptr<store::Table> other = f.tableOfItsOwn(store::clientTableDef());
      ASSERT_TRUE(other->locate("NOMER", "1"));
      other->edit();
      other->setText("BALANS", "0");
      other->setText("SUMMNAKOP", "310");
      other->post();
      other.reset();
      e.EditTel->setText("7654321");
      // The confirmation is answered Yes, so what stops the save is the changed record and not the
      // prompt.
      f.dialogs.answerYes();
      e.Button1->click();
      ASSERT_TRUE(e.isVisible());
      EXPECT_NE(f.dialogs.lastText().find("изменила другая"), std::string::npos) << f.dialogs.lastText();
      EXPECT_EQ(e.EditBal->text(), "0");
      EXPECT_NE(e.EditTel->text(), "7654321");  // the client as stored, not as typed
      // The refusal replaced the typed telephone with the stored one, so it has to be typed again
      // before the second save.
      e.EditTel->setText("7654321");
      f.dialogs.answerYes();
      e.Button1->click();
      EXPECT_FALSE(e.isVisible());
    });
  });
  // Read through a fresh table, so the values are those stored and not those the list may still
  // hold. Writing back the editor's first view would give -10 and 300 here.
  std::unique_ptr<store::Table> stored = f.tableOfItsOwn(store::clientTableDef());
  ASSERT_TRUE(stored->locate("NOMER", "1"));
  EXPECT_EQ(stored->text("BALANS"), "0");
  EXPECT_EQ(stored->text("SUMMNAKOP"), "310");
  EXPECT_EQ(stored->text("TELEFON"), "7654321");
}

TEST_P(ClientEditor, ClearingEmptiesTheBoxesButTheBalanceAndAnEmptyDiscountIsStoredEmpty) {
  ClientsFixture f(GetParam());
  f.start();
  f.withList([&](TFormClient& l) {
    f.withEditor(l, true, [&](TFormClProsm& e) {
      fillValid(e);
      e.Button2->click();
      for (ui::TextBox* b : {e.EditNomer, e.EditFam, e.EditName, e.EditOt, e.EditSer, e.EditPnom, e.EditPkem,
                             e.EditAdr, e.EditTel, e.EditSkidka})
        EXPECT_EQ(b->text(), "") << b->objectName().toStdString();
      // An empty date is not an empty string: the mask keeps its dots and placeholders.
      EXPECT_EQ(e.MaskEdit1->text(), "__.__.__");
      EXPECT_EQ(e.EditBal->text(), "-20");
      // fillValid leaves the discount alone, so it is still empty from the clearing when the
      // client is saved.
      fillValid(e);
      f.dialogs.answerYes();
      e.Button1->click();
      // With no discount the percent sign stands alone, where an untouched new client would show
      // 0%.
      EXPECT_TRUE(f.dialogs.lastText().ends_with("\r\nСкидка: %"));
    });
  });
  ASSERT_TRUE(f.find("0123"));
  EXPECT_TRUE(f.clients().isBlank("SKIDKA"));
  EXPECT_EQ(f.clients().text("BALANS"), "-20");
}

TEST_P(ClientEditor, LeavingWritesNothingAndTheListComesBackToItsClient) {
  ClientsFixture f(GetParam());
  f.start();
  f.addClients({{.nomer = "1", .familia = "Абрамов"}, {.nomer = "2", .familia = "Борисов"}});
  const std::string dayBefore = f.dayFile();
  f.withList([&](TFormClient& l) {
    ASSERT_TRUE(f.clients().locate("NOMER", "2"));
    f.withEditor(l, false, [&](TFormClProsm& e) {
      e.EditFam->setText("Изменённый");
      // The key press needs an active window for Esc to reach the button.
      QApplication::setActiveWindow(&e);
      QTest::keyClick(e.EditFam, Qt::Key_Escape);  // Esc presses "Выход"
      EXPECT_FALSE(e.isVisible());
    });
    EXPECT_EQ(f.currentCard(), "2");
    // A second way out, by the button and from a new client: the list must return to card 2,
    // though the editor was not opened on that client.
    f.withEditor(l, true, [&](TFormClProsm& e) {
      fillValid(e);
      e.Button3->click();
    });
    EXPECT_EQ(f.currentCard(), "2");
  });
  EXPECT_EQ(f.cards(), (std::vector<std::string>{"1", "2"}));
  ASSERT_TRUE(f.find("2"));
  EXPECT_EQ(f.clients().text("FAMILIA"), "Борисов");
  EXPECT_EQ(f.dayFile(), dayBefore);
}

TEST_P(ClientEditor, ListsTheCassettesTheClientHolds) {
  ClientsFixture f(GetParam());
  f.start();
  // A cassette belongs to a client when its mesto holds the card. "it's" must match 100 and also
  // 102, where the letter case differs, but not "its"; the apostrophe must count as an ordinary
  // character of the card.
  f.addCassettes(f.form1().Table1(), {{.barcode = "100", .name = "Брат", .mesto = "it's"},
                                      {.barcode = "101", .name = "Сибирь", .mesto = "склад"},
                                      {.barcode = "102", .name = "Кин-дза-дза", .mesto = "IT'S", .vydano = "20.12.26"},
                                      {.barcode = "103", .name = "Чужой", .mesto = "its"}});
  f.addClients({{.nomer = "it's", .familia = "Кавычкин"}, {.nomer = "7", .familia = "Пустов"}});
  f.withList([&](TFormClient& l) {
    // The second card holds nothing, so the grid must come up empty and not keep the rows of the
    // first client.
    for (auto [card, titles] : {std::pair{"it's", QStringList{"Брат", "Кин-дза-дза"}}, std::pair{"7", QStringList{}}}) {
      ASSERT_TRUE(f.clients().locate("NOMER", card));
      f.withEditor(l, false, [&](TFormClProsm& e) {
        e.DBGrid1->sync();
        QAbstractItemModel* m = e.DBGrid1->model();
        QStringList shown;
        for (int r = 0; r < m->rowCount(); ++r) shown << m->index(r, 1).data().toString();
        EXPECT_EQ(shown, titles) << card;
        EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), "Дата выдачи");
      });
    }
  });
}

// The date prompt keeps the toolkit's English refusal; the client editor's cashier reads Russian.
TEST_P(ClientEditor, LeavingThePassportDateWithTheYearUnfinishedIsRefusedInRussian) {
  ClientsFixture f(GetParam());
  f.start();
  f.withList([&](TFormClient& l) {
    f.withEditor(l, true, [&](TFormClProsm& e) {
      QApplication::setActiveWindow(&e);
      e.MaskEdit1->setFocus();
      // The digits go in from the first position, so "0503" fills day and month and leaves the
      // year blank.
      e.MaskEdit1->setCursorPosition(0);
      QTest::keyClicks(e.MaskEdit1, "0503");
      e.EditPkem->setFocus(Qt::TabFocusReason);
      QTest::qWait(20);  // the refusal comes once the focus change is over
      EXPECT_TRUE(e.MaskEdit1->hasFocus());
      // Without this the box would still hold the unfinished date while the editor is being left.
      QTest::keyClick(e.MaskEdit1, Qt::Key_Escape);  // back to the empty date
    });
  });
  ASSERT_FALSE(f.dialogs.shown().empty());
  EXPECT_EQ(f.dialogs.shown()[0].kind, test::BoxKind::Error);
  EXPECT_EQ(f.dialogs.shown()[0].utf8(),
            "Впишите обе цифры года выдачи паспорта или нажмите Esc, чтобы вернуть прежнюю дату.");
}

// Gives the tests above their parameter; without it none of them would run.
VP_ON_BOTH_ENGINES(ClientEditor);

}  // namespace
