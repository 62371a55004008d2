// Payments in the client editor: the amount as typed, the balance and the running total, the
// day's takings and the three journal entries on disk; every refusal changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include <QPushButton>

#include "shop/shared_state.h"
#include "tests/clients/clients_fixture.h"
#include "ui/text_box.h"

namespace {

using test::ClientsFixture;

std::string paymentEntries(const std::string& time, const std::string& card, const std::string& amount) {
  return "\r\nПроплата \t" + time + "\r\n\t" + card + "\r\n\t\t\t" + amount + " руб.\r\n";
}

class Payments : public pg_test::OnBothEngines {
 protected:
  void SetUp() override {
    OnBothEngines::SetUp();
    if (IsSkipped()) return;
    f.start(false);  // every employee takes payments
    f.addClients({{.nomer = "0123", .familia = "Абрамов", .balans = "-20", .summnakop = ""},
                  {.nomer = "7", .familia = "Борисов", .balans = "5", .summnakop = "40"}});
    f.clock.set({2026, 12, 21, 14, 5, 33});
    ASSERT_TRUE(f.clients().locate("NOMER", "0123"));
  }
  // Opens the editor on client 0123 and runs `act` in it.
  void inEditor(const std::function<void(TFormClProsm&)>& act) {
    f.withList([&](TFormClient& l) {
      ASSERT_TRUE(f.clients().locate("NOMER", "0123"));
      f.withEditor(l, false, act);
    });
  }
  std::string client(const char* field) {
    EXPECT_TRUE(f.find("0123"));
    return f.clients().text(field);
  }

  ClientsFixture f{GetParam()};
};

TEST_P(Payments, APaymentRaisesBalanceTotalAndTakingsAndIsJournalledOnDisk) {
  const std::string before = f.dayFile();
  inEditor([&](TFormClProsm& e) {
    EXPECT_TRUE(e.Button4->isEnabled());
    f.dialogs.answerInput("150");
    e.Button4->click();
    EXPECT_EQ(f.dialogs.shown().back().caption, "Проплата");
    EXPECT_EQ(f.dialogs.shown().back().utf8(), "Введите сумму платежа");
    EXPECT_EQ(e.EditBal->text(), "130");
    EXPECT_TRUE(e.isVisible());  // further payments may follow
  });
  EXPECT_EQ(client("BALANS"), "130");
  EXPECT_EQ(client("SUMMNAKOP"), "150");  // an empty total reads as 0
  EXPECT_EQ(shop::shared().DayCash.text(), "150");
  const std::string expected = test::dayFileAfter(before, "150", paymentEntries("14:05:33", "0123", "150"));
  EXPECT_EQ(f.dayFile(), expected);
  EXPECT_EQ(f.hiddenDayFile(), expected);
  if (f.onDatabase()) {
    EXPECT_EQ(f.dayFileInDatabase(), expected);
  }
}

TEST_P(Payments, TwoPaymentsInOneOpeningBothCountAndSurviveLeaving) {
  const std::string before = f.dayFile();
  inEditor([&](TFormClProsm& e) {
    f.dialogs.answerInput("12,34567");  // four decimals, half to even at the fifth
    e.Button4->click();
    EXPECT_EQ(e.EditBal->text(), "-7,6543");
    f.clock.set({2026, 12, 21, 14, 6, 1});
    f.dialogs.answerInput("0");  // nothing paid, but taken and journalled
    e.Button4->click();
    EXPECT_EQ(e.EditBal->text(), "-7,6543");
    e.Button3->click();  // "Выход" undoes no payment
  });
  EXPECT_EQ(client("BALANS"), "-7,6543");
  EXPECT_EQ(client("SUMMNAKOP"), "12,3457");
  EXPECT_EQ(f.dayFile(), test::dayFileAfter(before, "12,3457",
                                            paymentEntries("14:05:33", "0123", "12,3457") +
                                                paymentEntries("14:06:01", "0123", "0")));
}

TEST_P(Payments, AnAnswerThatIsNoAmountOrTooBigChangesNothing) {
  const std::string tooBig = "Сумма 99999999999999999999 выходит за допустимые пределы. Платеж не принят.";
  const std::vector<std::pair<QString, std::string>> cases = {
      {"", "Неверная сумма!"},  // also what Cancel answers
      {"-5", "Неверная сумма!"},
      {"12.5", "Неверная сумма!"},
      {"сто", "Неверная сумма!"},
      {"1,2,3", "Неверная сумма!"},
      {"99999999999999999999", tooBig},
      // An amount, but more than the balance field holds: the store's refusal.
      {"1000000000000", "Число «999999999980» не помещается в поле «Баланс». Платеж не принят."},
  };
  const std::string before = f.dayFile();
  inEditor([&](TFormClProsm& e) {
    for (const auto& [answer, message] : cases) {
      SCOPED_TRACE(answer.toStdString());
      f.dialogs.answerInput(answer);
      e.Button4->click();
      EXPECT_EQ(f.dialogs.lastText(), message);
      EXPECT_EQ(e.EditBal->text(), "-20");
    }
    // Takings at the very top: one more rouble would wrap them.
    shop::shared().DayCash = store::Amount::fromUnits(std::numeric_limits<int64_t>::max());
    f.dialogs.answerInput("1");
    e.Button4->click();
    EXPECT_EQ(f.dialogs.lastText(), "Сумма выходит за допустимые пределы");
    shop::shared().DayCash = {};
  });
  EXPECT_EQ(client("BALANS"), "-20");
  EXPECT_TRUE(f.clients().isBlank("SUMMNAKOP"));
  EXPECT_EQ(f.clients().state(), store::EditState::Browse);
  EXPECT_EQ(f.dayFile(), before);
}

TEST_P(Payments, APaymentTheDayFileCannotTakeIsNotTakenAtAll) {
  // A folder where the day file should be: the save fails and says so.
  std::filesystem::remove(f.exeDir() / "21.12.26.vip");
  std::filesystem::create_directory(f.exeDir() / "21.12.26.vip");
  inEditor([&](TFormClProsm& e) {
    f.dialogs.answerInput("150");
    e.Button4->click();
    EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Error);
    EXPECT_EQ(e.EditBal->text(), "-20");
  });
  EXPECT_EQ(client("BALANS"), "-20");
  EXPECT_TRUE(f.clients().isBlank("SUMMNAKOP"));
  EXPECT_EQ(shop::shared().DayCash.text(), "0");
  EXPECT_EQ(f.form1().Memo1().text().find("Проплата"), std::string::npos);
}

class PaymentsOfTheAdministrator : public pg_test::OnBothEngines {};

TEST_P(PaymentsOfTheAdministrator, ACardChangedInTheBoxButNotWrittenTakesNoPayment) {
  ClientsFixture f(GetParam());
  f.start();  // only the administrator can change the card box of an existing client
  f.addClients({{.nomer = "0123", .familia = "Абрамов", .balans = "-20"}});
  const std::string before = f.dayFile();
  f.withList([&](TFormClient& l) {
    f.withEditor(l, false, [&](TFormClProsm& e) {
      e.EditNomer->setText("0124");
      f.dialogs.answerInput("150");
      e.Button4->click();
      EXPECT_EQ(f.dialogs.lastText(), "Клиента с картой «0124» нет в базе. Платеж не принят: сначала запомните карту.");
      EXPECT_EQ(e.EditBal->text(), "-20");
    });
  });
  ASSERT_TRUE(f.find("0123"));
  EXPECT_EQ(f.clients().text("BALANS"), "-20");
  EXPECT_EQ(shop::shared().DayCash.text(), "0");
  EXPECT_EQ(f.dayFile(), before);
}

VP_ON_BOTH_ENGINES(PaymentsOfTheAdministrator);
VP_ON_BOTH_ENGINES(Payments);

}  // namespace
