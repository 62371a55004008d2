// A shop folder filled by another program (python3-dbf) to the old layout: other widths than
// ours, file names in other cases, byte 28 set with no index file, a ten-character PAROL with
// scrambled passwords, the recount date three days back and a day file of yesterday. It is
// brought over as the README says (the day files copied into the hidden folder, new passwords
// set with the setup tool), signed into headless, recounted, and every record compared.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "catalog/Unit5.h"
#include "catalog/UnitCass.h"
#include "catalog/UnitDate.h"
#include "journal/UnitHistory.h"
#include "platform/code_page.h"
#include "shop/shared_state.h"
#include "store/password_hash.h"
#include "tests/clients/clients_fixture.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/index_file_check.h"
#include "tests/support/modal.h"
#include "ui/data_grid.h"
#include "ui/date_box.h"
#include "ui/text_box.h"

#ifndef VP_SETUP_TOOL
#error "VP_SETUP_TOOL must name the setup tool"
#endif

namespace {

namespace fs = std::filesystem;
using peers::PeerView;
using peers::Reader;
using peers::Row;
using testing_support::readBytes;
using testing_support::writeBytes;

const char* const kCassFile = "CASS.DBF";
const char* const kClientFile = "client.dbf";
const char* const kEmployeeFile = "RABOTNIKI.DBF";
const char* const kLongTitle = "Ёжик в тумане: сказка Юрия Норштейна по Сергею Козлову";  // 54 letters
const char* const kLongAddress = "г. Москва, ул. Большая Полянка, д. 12, корп. 3, кв. 45";  // 54 letters
const char* const kLongName = "Константинопольская";  // 19 letters, FAM is 20 here
// Yesterday's journal as the other program wrote it: Windows-1251, CR LF.
const char* const kYesterday =
    "250\r\n\r\nвошел Администратор\t20.12.26\t\t9:00:00\r\n\r\n\r\nвыдача\t1001\r\n\t00002\r\n\t\t\t250 руб.";

class ForeignShop : public ::testing::Test, public test::ClientsFixture {
 protected:
  void SetUp() override {
    // Nothing of ours: the fixture's own tables and recount date go.
    fs::remove_all(base());
    fs::remove(exeDir() / "posldate.vip");
    fs::create_directories(base());
    peers::writeWithPythonDbf(base() / kCassFile,
                              "BARCODE C(8); NAME C(60); PRICE N(5,2); SROK N(2,0); POLKA C(30); STUDIA C(25); "
                              "BRALI N(4,0); POSTUP D; MESTO C(10); VYDANO D",
                              {{"0", "00001", "Брат", "15.5", "3", "боевики", "СТВ", "81", "2004-03-01", "склад", ""},
                               {"0", "00002", kLongTitle, "12", "2", "мультфильмы", "Союзмультфильм", "0",
                                "2024-03-15", "1001", "2026-12-16"},
                               {"0", "00003", "Кин-дза-дза!", "22.75", "1", "комедии", "Мосфильм", "7", "1999-12-31",
                                "залог", "2026-12-18"},
                               {"0", "00004", "Сталкер", "10", "3", "фантастика", "Мосфильм", "12", "2001-05-05",
                                "1002", "2026-12-17"}});
    peers::writeWithPythonDbf(
        base() / kClientFile,
        "NOMER C(10); FAMILIA C(25); NAME C(12); OTCHESTVO C(15); SKIDKA N(2,0); SERIA C(7); PASPORT C(10); "
        "DATA_PASP D; KEM_VYDAN C(40); ADRES C(60); TELEFON C(12); KASSET N(2,0); BALANS N(10,2); "
        "SUMMNAKOP N(12,2); KASSNAKOP N(4,0)",
        {{"0", "1001", "Иванова", "Мария", "Петровна", "5", "45 03", "123456", "1999-05-12", "ОВД «Арбат»",
          kLongAddress, "+74951234567", "1", "-150.5", "1234.75", "31"},
         {"0", "1002", "Щукин", "Эдуард", "Львович", "0", "45 04", "654321", "2001-01-09", "ОВД Центр",
          "ул. Ленина, 1", "2345678", "1", "100", "100", "0"}});
    peers::writeWithPythonDbf(base() / kEmployeeFile, "FAM C(20); PAROL C(10)",
                              {{"0", "Администратор", peers::scrambledPassword("Adm1n")},
                               {"0", kLongName, peers::scrambledPassword("kassa1")}});
    // The cassette table claims an index file that is not there.
    std::string cass = readBytes(base() / kCassFile);
    cass[28] = 1;
    writeBytes(base() / kCassFile, cass);
    writeBytes(exeDir() / "posldate.vip", "18.12.26");
    writeBytes(exeDir() / "20.12.26.VIP", test::cp1251(kYesterday));
    // As the README says: the day files go into the hidden folder of this computer too.
    fs::create_directories(hiddenDir());
    for (const char* name : {"posldate.vip", "20.12.26.VIP"}) fs::copy_file(exeDir() / name, hiddenDir() / name);
  }

  PeerView seen(const char* file) {
    auto view = peers::readWithPeer(Reader::PythonDbf, base() / file);
    return view ? *view : PeerView{};
  }
  void setPassword(const std::string& name, const std::string& password) {
    // From / : the program made the shop folder its working folder, and a test before may have removed it.
    peers::CommandResult r = peers::runCommand("cd / && printf '%s\\n' " + peers::shellQuote(password) + " | " VP_SETUP_TOOL
                                               " employee passwd " + peers::shellQuote(exeDir().string()) + " " +
                                               peers::shellQuote(name));
    ASSERT_EQ(r.status, 0) << r.output;
  }
  std::string recountDate() { return readBytes(exeDir() / "posldate.vip") + "|" + readBytes(hiddenDir() / "posldate.vip"); }
};

TEST_F(ForeignShop, IsBroughtOverSignedIntoAndRecountedWithEveryRecordKept) {
  const PeerView cass = seen(kCassFile), clients = seen(kClientFile), employees = seen(kEmployeeFile);
  ASSERT_EQ(cass.live.size(), 4u);
  ASSERT_EQ(clients.live.size(), 2u);
  ASSERT_EQ(employees.live.size(), 2u);

  // Before the passwords are set anew: the sign-in says what to do and changes nothing.
  ASSERT_TRUE(create());
  form1().show();
  signIn(kLongName, "kassa1");
  ASSERT_EQ(dialogs.texts().size(), 1u);
  EXPECT_NE(dialogs.lastText().find("videoprokat-setup employee passwd " + exeDir().string() + " " + kLongName),
            std::string::npos)
      << dialogs.lastText();
  EXPECT_TRUE(mainWindowClosed());
  EXPECT_EQ(recountDate(), "18.12.26|18.12.26");
  program.reset();
  dialogs.clear();
  for (const char* file : {kCassFile, kClientFile, kEmployeeFile}) {
    const PeerView& before = file == kCassFile ? cass : file == kClientFile ? clients : employees;
    PeerView now = seen(file);
    EXPECT_EQ(now.fields, before.fields) << file;
    EXPECT_EQ(now.live, before.live) << file;
  }

  // The administrator sets both passwords; then the first sign-in recounts the three days.
  setPassword("Администратор", "Adm2n");
  setPassword("константинопольская", "Касса9");
  ASSERT_TRUE(create());
  form1().show();
  signIn("Администратор", "Adm2n");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Прошел кассовый день, необходимо провести пересчет базы!"});
  EXPECT_TRUE(form1().isVisible());
  EXPECT_TRUE(shop::shared().AdminMode);
  EXPECT_EQ(recountDate(), "21.12.26|21.12.26");

  // The history viewer shows yesterday's journal from the other program's file.
  bool viewed = false;
  test::whenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<TDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    test::whenModal([&](QWidget* viewer) {
      viewed = true;
      EXPECT_EQ(windows().FormHistory->Memo1->toPlainText(), QString(kYesterday).replace("\r\n", "\n"));
      viewer->close();
    });
    dlg->MaskEdit1->selectAll();
    QTest::keyClicks(dlg->MaskEdit1, "201226");
    QTest::keyClick(dlg->MaskEdit1, Qt::Key_Return);
  });
  form1().Button1->click();
  while (test::modalPending()) QTest::qWait(10);
  EXPECT_TRUE(viewed);
  program.reset();

  // Every record as before, but for the new passwords and the overdue charges: 00002 three
  // days late for 1001 (at 12 a day), 00004 one day late for 1002 (at 10).
  PeerView cassAfter = seen(kCassFile), clientsAfter = seen(kClientFile), employeesAfter = seen(kEmployeeFile);
  EXPECT_EQ(cassAfter.fields, cass.fields);
  EXPECT_EQ(cassAfter.live, cass.live);
  EXPECT_EQ(clientsAfter.fields, clients.fields);
  std::vector<Row> charged = clients.live;
  charged[0]["BALANS"] = "-186.5";
  charged[1]["BALANS"] = "90";
  EXPECT_EQ(clientsAfter.live, charged);
  ASSERT_EQ(employeesAfter.live.size(), 2u);
  EXPECT_EQ(employeesAfter.fields[1].width, store::kPasswordHashLength + 1);
  EXPECT_EQ(employeesAfter.live[0]["FAM"], "Администратор");
  EXPECT_TRUE(store::verifyPassword("Adm2n", employeesAfter.live[0]["PAROL"]));
  EXPECT_EQ(employeesAfter.live[1]["FAM"], kLongName);
  EXPECT_TRUE(store::verifyPassword("Касса9", employeesAfter.live[1]["PAROL"]));
  for (const store::TableDef* def : {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()})
    EXPECT_EQ(testing_support::indexProblems(base(), *def), std::vector<std::string>{}) << def->fileName;
}

// The editors keep values wider than our boxes and refuse, by the box's caption, what a
// narrower field of this shop cannot hold.
TEST_F(ForeignShop, EditorsKeepWiderValuesAndRefuseWhatANarrowerFieldCannotHold) {
  setPassword("Администратор", "Adm2n");
  ASSERT_TRUE(create());
  form1().show();
  signIn("Администратор", "Adm2n");
  ASSERT_TRUE(shop::shared().AdminMode) << dialogs.lastText();
  dialogs.clear();
  const PeerView clients = seen(kClientFile);

  withList([&](TFormClient& list) {
    ASSERT_TRUE(find("1001"));
    // Saved as shown, the 12-character phone and the long address stay whole.
    withEditor(list, false, [&](TFormClProsm& e) {
      EXPECT_EQ(e.EditTel->text(), "+74951234567");
      EXPECT_EQ(e.EditAdr->text(), kLongAddress);
      // As much may be typed as a wider field holds; a narrower one is checked on "Запомнить".
      EXPECT_EQ(e.EditTel->typingLimit(), 12);
      EXPECT_EQ(e.EditName->typingLimit(), 15);
      dialogs.answerYes();
      e.Button1->click();
      EXPECT_FALSE(e.isVisible()) << dialogs.lastText();
    });
    struct Misfit {
      ui::TextBox* TFormClProsm::*box;
      QString text;
      std::string message;
    };
    const Misfit misfits[] = {
        {&TFormClProsm::EditName, "Мария-Луиза!", ""},  // 12 letters fit
        {&TFormClProsm::EditName, "Мария-Луиза-А", "Текст «Мария-Луиза-А» не помещается в поле «Имя»: в нём не больше 12 знаков."},
        {&TFormClProsm::EditSkidka, "100", "Число «100» не помещается в поле «Скидка»."},
        {&TFormClProsm::EditBal, "-0,005", "Число «-0,005» не помещается в поле «Баланс»: в нём не больше 2 знаков после запятой."},
    };
    for (const Misfit& m : misfits) {
      ASSERT_TRUE(find("1001"));
      dialogs.clear();
      withEditor(list, false, [&](TFormClProsm& e) {
        (e.*m.box)->setText(m.text);
        if (m.message.empty()) dialogs.answerYes();
        e.Button1->click();
        if (m.message.empty()) {
          EXPECT_FALSE(e.isVisible()) << dialogs.lastText();
          return;
        }
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{m.message});
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.focusWidget(), e.*m.box);
      });
    }
    // A payment of more decimals than this shop's BALANS keeps is refused by its caption and
    // changes nothing.
    ASSERT_TRUE(find("1001"));
    dialogs.clear();
    const std::string journal = form1().Memo1().text();
    const std::string takings = shop::shared().DayCash.text();
    withEditor(list, false, [&](TFormClProsm& e) {
      const QString balance = e.EditBal->text();
      dialogs.answerInput("12,34567");
      e.Button4->click();
      EXPECT_EQ(dialogs.lastText(),
                "Сумма 12,34567 не помещается в поле «Баланс»: в нём не больше 2 знаков после запятой. Платеж не принят.");
      EXPECT_EQ(e.EditBal->text(), balance);
      e.close();
    });
    EXPECT_EQ(form1().Memo1().text(), journal);
    EXPECT_EQ(shop::shared().DayCash.text(), takings);
  });
  std::vector<Row> expected = clients.live;
  expected[0]["NAME"] = "Мария-Луиза!";
  EXPECT_EQ(seen(kClientFile).live, expected);

  // The cassette editor: a title longer than our box stays whole; a code and a price too big
  // for this shop's narrower fields are refused.
  const PeerView cass = seen(kCassFile);
  auto withCassetteEditor = [&](bool add, const std::function<void(TForm5&)>& act) {
    test::whenModal([&](QWidget* w) {
      auto& c = *qobject_cast<TFormCass*>(w);
      QApplication::setActiveWindow(&c);
      if (!add) {
        form1().Table1().locate("BARCODE", "00002");
        c.DBGrid1->sync();
      }
      test::whenModal([&](QWidget* ed) {
        act(*qobject_cast<TForm5*>(ed));
        if (ed->isVisible()) ed->close();
      });
      if (add) c.Button2->click();
      else c.DBGrid1DblClick();
      c.close();
    });
    form1().ButtonCassClick();
    while (test::modalPending()) QTest::qWait(10);
  };
  withCassetteEditor(false, [&](TForm5& e) {
    EXPECT_EQ(e.Edit2->text(), kLongTitle);
    dialogs.answerYes();
    e.Button1->click();
    EXPECT_FALSE(e.isVisible()) << dialogs.lastText();
  });
  EXPECT_EQ(seen(kCassFile).live, cass.live);
  dialogs.clear();
  withCassetteEditor(true, [&](TForm5& e) {
    for (auto [box, text] : {std::pair{e.Edit1, "000000005"}, {e.Edit2, "Солярис"}, {e.Edit5, "фантастика"},
                             {e.Edit6, "Мосфильм"}})
      box->setText(text);
    e.Edit3->setText("100");
    e.Button1->click();
    EXPECT_EQ(e.focusWidget(), e.Edit1);
    e.Edit1->setText("00005");
    e.Button1->click();
    EXPECT_EQ(e.focusWidget(), e.Edit3);
  });
  EXPECT_EQ(dialogs.texts(),
            (std::vector<std::string>{"Текст «000000005» не помещается в поле «Номер (код) кассеты»: в нём не больше 8 знаков.",
                                      "Число «100» не помещается в поле «Цена»."}));
  EXPECT_EQ(seen(kCassFile).live, cass.live);
}

}  // namespace
