// The return through "Возврат": the prompt, the journal, the cassette back on the shelf, the
// deposit settled with its fine, the member told about a debt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "shop/shared_state.h"
#include "tests/rental/desk_fixture.h"
#include "tests/support/modal.h"

namespace {

using test::Desk;
using test::Member;
using test::Tape;

// Each test takes its engine from GetParam(), so the same messages, files and fields must come out
// on both engines.
class Return : public pg_test::OnBothEngines {};

// Reads process-wide state, not the Desk. The late-deposit loop expects 270 after a case that took
// 30, so a new Desk has to start the takings from 0.
std::string takings() { return shop::shared().DayCash.text(); }

// Both fields must change together: a cassette on the shelf has the store's word as its place and
// no issue date. `code` is the spelling in the table, whatever was typed at the prompt.
void expectOnShelf(Desk& d, const std::string& code) {
  EXPECT_EQ(d.tapeOnDisk(code, "MESTO"), "склад") << code;
  EXPECT_EQ(d.tapeOnDisk(code, "VYDANO"), "") << code;
}

TEST_P(Return, ADepositBackInTimeGivesTheWholeDepositBack) {
  Desk d(GetParam());
  // Issued on the 19th for 2 days, so due on the 21st, which is the desk's own day and still in
  // time.
  d.add(Tape{.code = "D1", .price = "10", .srok = "2", .mesto = "залог", .vydano = "19.12.26"});
  d.giveBack("d1");  // another letter case; the journal keeps it as typed
  EXPECT_EQ(d.dialogs.shown().front().caption, "Возврат кассет");
  EXPECT_EQ(d.dialogs.texts(), (std::vector<std::string>{"Введите номер кассеты",
                                                         "Верните залог за кассету - 200 руб."}));
  // Handing a deposit back leaves the day's takings alone; only a fine adds to them.
  EXPECT_EQ(takings(), "0");
  d.expectDayFile("0", "\r\nвозврат\t10:30:00\r\n\tзалог\r\n\t\td1\r\n");
  expectOnShelf(d, "D1");
}

TEST_P(Return, ALateDepositIsFinedFromTheDepositWithoutACap) {
  struct Case {
    const char* price;
    const char* issued;
    const char* message;
    const char* fine;
  };
  // The desk's day is the 21st. Issued on the 17th for 1 day is 3 days late: 3 * 10 = 30, and 200
  // - 30 = 170 goes back. Issued on the 11th is 9 days late: 9 * 30 = 270, more than the deposit,
  // and the message shows 200 - 270 = -70 instead of stopping at 0.
  for (const Case& c : {Case{"10", "17.12.26",
                             "Кассета просрочена на  3 сут.!!!\r\n\r\nиз залога вернуть - 170\r\n\r\n"
                             "пробить в кассе - 30",
                             "30"},
                        Case{"30", "11.12.26",
                             "Кассета просрочена на  9 сут.!!!\r\n\r\nиз залога вернуть - -70\r\n\r\n"
                             "пробить в кассе - 270",
                             "270"}}) {
    Desk d(GetParam());
    d.add(Tape{.code = "D1", .price = c.price, .srok = "1", .mesto = "залог", .vydano = c.issued});
    d.giveBack("D1");
    EXPECT_EQ(d.dialogs.lastText(), c.message);
    EXPECT_EQ(takings(), c.fine);
    // The fine shows twice: as the takings that head the day file, and in a debt entry of its own
    // after the return entry.
    d.expectDayFile(c.fine, "\r\nвозврат\t10:30:00\r\n\tзалог\r\n\t\tD1\r\n"
                            "\r\nдолг за просрочку\t10:30:00\r\n\tD1\r\n\t\t" + std::string(c.fine) +
                                " руб.\r\n");
    expectOnShelf(d, "D1");
  }
}

TEST_P(Return, ADepositWithoutAnIssueDateIsNotLate) {
  Desk d(GetParam());
  // Without a date there is nothing to count late days from, so the full 200 goes back and no fine
  // is taken.
  d.add(Tape{.code = "D1", .mesto = "залог", .vydano = ""});
  d.giveBack("D1");
  EXPECT_EQ(d.dialogs.lastText(), "Верните залог за кассету - 200 руб.");
  EXPECT_EQ(takings(), "0");
}

TEST_P(Return, AMemberIsToldTheCassetteIsBackOrOfTheDebt) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K1", .balans = "0", .kasset = "2"});
  d.add(Member{.nomer = "K2", .balans = "-15", .kasset = "0"});
  d.add(Tape{.code = "A1", .name = "Матрица", .mesto = "K1", .vydano = "01.12.26"});
  // The holder is spelled in another case than the card. The client is still found and the message
  // names K2, while the journal keeps k2 as the cassette has it.
  d.add(Tape{.code = "A2", .mesto = "k2", .vydano = "20.12.26"});
  d.giveBack("A1");
  EXPECT_EQ(d.dialogs.lastText(), "Кассета - \"Матрица\" - возвращена.");
  EXPECT_EQ(d.memberOnDisk("K1", "KASSET"), "1");
  EXPECT_EQ(d.memberOnDisk("K1", "BALANS"), "0");  // late days are the new-day recount's
  d.giveBack("A2");
  EXPECT_EQ(d.dialogs.lastText(),
            "У клиента K2 долг, предложите погасить задолженность - 15 руб.\r\n\r\n"
            "(проплата производится в экране просмотра клиентов)");
  EXPECT_EQ(d.memberOnDisk("K2", "KASSET"), "0");  // never below nothing
  EXPECT_EQ(d.memberOnDisk("K2", "BALANS"), "-15");
  // The debt is only announced here; the return itself takes no money from a member.
  EXPECT_EQ(takings(), "0");
  d.expectDayFile("0", "\r\nвозврат\t10:30:00\r\n\tK1\r\n\t\tA1\r\n"
                       "\r\nвозврат\t10:30:00\r\n\tk2\r\n\t\tA2\r\n");
  expectOnShelf(d, "A1");
  expectOnShelf(d, "A2");
}

TEST_P(Return, AHolderWhoIsNoClientReportsNobodysBalance) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K1", .balans = "-40", .kasset = "1"});
  // A plain comparison would match this card with the blank MESTO of A2, and the cashier would
  // hear of a debt of 50 that is not the holder's.
  d.add(Member{.nomer = "", .balans = "-50", .kasset = "1"});  // a client with a blank card
  d.add(Tape{.code = "A1", .name = "Матрица", .mesto = "K9", .vydano = "20.12.26"});
  d.add(Tape{.code = "A2", .name = "Сталкер", .mesto = "", .vydano = "20.12.26"});
  d.giveBack("A1");
  EXPECT_EQ(d.dialogs.lastText(),
            "Кассета - \"Матрица\" - возвращена.\r\n\r\nКлиента с картой K9 в базе нет, баланс не проверен.");
  d.giveBack("A2");
  EXPECT_EQ(d.dialogs.lastText(),
            "Кассета - \"Сталкер\" - возвращена.\r\n\r\nЗа кассетой не записан клиент, баланс не проверен.");
  expectOnShelf(d, "A1");
  expectOnShelf(d, "A2");
  EXPECT_EQ(d.memberOnDisk("K1", "KASSET"), "1");
  EXPECT_EQ(d.memberOnDisk("", "KASSET"), "1");
}

TEST_P(Return, AnUnknownCodeAReturnedCassetteAndACancelledPromptWriteNothing) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K1", .kasset = "1"});
  d.add(Tape{.code = "A1", .mesto = "K1", .vydano = "20.12.26"});
  d.giveBack("A1");
  const std::string dayAfterReturn = d.dayFile();
  d.dialogs.clear();
  d.giveBack("a1");  // twice
  d.giveBack("Q7");
  // An empty answer counts as a cancelled prompt: no message follows it, so the list below ends
  // with the prompt itself.
  d.giveBack("");
  EXPECT_EQ(d.dialogs.texts(),
            (std::vector<std::string>{"Введите номер кассеты", "Данная кассета уже на складе!",
                                      "Введите номер кассеты", "Такой кассеты нет!", "Введите номер кассеты"}));
  EXPECT_EQ(d.dayFile(), dayAfterReturn);
  EXPECT_EQ(d.memberOnDisk("K1", "KASSET"), "0");
}

TEST_P(Return, F6AsksForTheCassette) {
  Desk d(GetParam());
  d.add(Tape{.code = "D1", .mesto = "залог", .vydano = "21.12.26"});
  QApplication::setActiveWindow(&d.form1());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d.form1()));
  // The answer has to be queued before the key is pressed, because the prompt opens and closes
  // inside keyClick.
  d.dialogs.answerInput("D1");
  QTest::keyClick(&d.form1(), Qt::Key_F6);
  EXPECT_EQ(d.dialogs.lastText(), "Верните залог за кассету - 200 руб.");
  expectOnShelf(d, "D1");
}

// What an issue writes, a return reads: a member's cassette issued and brought back.
TEST_P(Return, TakesBackWhatTheIssueGaveOut) {
  Desk d(GetParam());
  d.add(Member{.nomer = "K1", .balans = "-3"});
  d.add(Tape{.code = "A1", .name = "Матрица"});
  d.dialogs.answerNo();
  d.dialogs.answerYes();
  d.issue([&](TForm3& w) {
    test::enter(w, "K1");
    test::enter(w, "A1");
    test::pressEnter(w);
  });
  EXPECT_EQ(d.memberOnDisk("K1", "KASSET"), "1");
  d.giveBack("A1");
  EXPECT_EQ(d.dialogs.lastText(), "Кассета - \"Матрица\" - возвращена.");
  EXPECT_EQ(d.memberOnDisk("K1", "KASSET"), "0");
  // A member's return adds nothing, so all 13 came from the issue. It includes the debt of 3,
  // which is why the return above reports none.
  EXPECT_EQ(takings(), "13");
  expectOnShelf(d, "A1");
  EXPECT_EQ(d.tapeOnDisk("A1", "BRALI"), "1");
}

// Parameterised tests run only once they are instantiated; without this line none of the bodies
// above would be executed.
VP_ON_BOTH_ENGINES(Return);

}  // namespace
