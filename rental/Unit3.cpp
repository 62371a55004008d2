// The issue window. Each cassette is marked out the moment it is listed, so a closed window
// that registered nothing must put every listed cassette back; a registered issue settles the
// member's balance, counts the cassettes in hand and each cassette's takings. On a database
// the whole issue is one transaction, from the first mark to the registration's takings.
#include "rental/Unit3.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "clients/UnitClient.h"
#include "platform/clock.h"
#include "rental/desk_rules.h"
#include "shop/shared_state.h"
#include "shop/shop_day.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/values/date.h"
#include "store/values/filter.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"

namespace {

// Whole values, letter case ignored: a partial match could stop at cassette 123 when 12 was typed.
const store::LocateOptions kExact{.caseInsensitive = true, .partialKey = false};

// Shown both when a card is refused and when the list fills up. The 4 is fixed text, while the
// checks use rental::kMaxCassettes, so the two must change together.
const QString kLimitMessage =
    QStringLiteral("У клиента на руках 4 или более кассет,\r\nдальнейшая выдача запрещена!");

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string u(const QString& text) { return text.toStdString(); }
QString money(store::Amount a) { return q(a.text()); }

// A field equal to what the cashier typed, handed to the store as a value.
store::Filter equalTo(const char* field, const std::string& typed) {
  return store::Filter::compare(field, store::CompareOp::Equal, store::Value::text(typed));
}

// An edit posted at once; a failed one leaves no half-made change for a later post.
template <typename Change>
void postChange(store::Table& t, Change change) {
  // Outside the try: if the edit cannot begin, there is nothing to cancel. The record current at
  // this moment is the one changed, so callers locate it first.
  t.edit();
  try {
    change();
    t.post();
  } catch (...) {
    // Cancels, then passes the same exception on, so the caller decides whether the failure stops
    // its work or is just shown.
    t.cancel();
    throw;
  }
}

QPushButton* stepButton(QWidget* parent, const char* name, const QString& caption, QRect at) {
  QPushButton* b = ui::button(parent, name, caption, at);
  b->setAutoDefault(false);  // only the default button of the current step answers Enter
  return b;
}

}  // namespace

TForm3::TForm3(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), day_(day), windows_(windows) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Выдача кассет"));
  setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 13));
  setClientSize(752, 448);

  Label1 = new QLabel(QStringLiteral("Введите номер  членской карточки: "), this);
  Label1->setGeometry(8, 8, 320, 18);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 28, 160, 24);
  Label1->setBuddy(Edit1);
  Button2 = stepButton(this, "Button2", QStringLiteral("ОК"), {176, 27, 75, 26});
  Label4 = new QLabel(QStringLiteral("для выдачи под залог введите 200"), this);
  Label4->setGeometry(264, 32, 300, 18);
  Edit1->setAccessibleDescription(Label4->text());

  DBGrid1 = new ui::DataGrid(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setAccessibleName(QStringLiteral("Клиент"));
  DBGrid1->setGeometry(8, 60, 736, 64);
  DBGrid1->bind(&day_.Table2(),
                {{"NOMER", "Номер карты", 0, {}, 96},
                 {"FAMILIA", "Фамилия", 0, {}, 140},
                 {"NAME", "Имя", 0, {}, 105},
                 {"OTCHESTVO", "Отчество", 0, {}, 125},
                 {"SKIDKA", "Скидка", 0, {}, 60, Qt::AlignRight},
                 {"BALANS", "Баланс", 0, {}, 80, Qt::AlignRight},
                 {"KASSET", "Кассет на руках", 0, {}, 124, Qt::AlignRight}});

  Label8 = new QLabel(QStringLiteral("Введите номер кассеты"), this);
  Label8->setGeometry(8, 134, 240, 18);
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(8, 154, 160, 24);
  Label8->setBuddy(Edit2);
  Button4 = stepButton(this, "Button4", QStringLiteral("Добавить в список"), {176, 153, 150, 26});
  Label2 = new QLabel(QStringLiteral("Текущая стоимость кассет"), this);
  Label2->setGeometry(420, 158, 200, 18);
  Label3 = new QLabel(QStringLiteral("0"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(624, 158, 120, 18);
  ui::pairWithCaption(Label3, Label2);

  DBGrid2 = new ui::DataGrid(this);
  DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
  DBGrid2->setAccessibleName(QStringLiteral("Кассеты на руках"));
  DBGrid2->setGeometry(8, 188, 736, 208);
  DBGrid2->bind(&day_.Table1(),
                {{"BARCODE", "Код", 0, {}, 86},
                 {"NAME", "Название", 0, {}, 330},
                 {"PRICE", "Цена", 0, {}, 60, Qt::AlignRight},
                 {"SROK", "Срок", 0, {}, 50, Qt::AlignRight},
                 {"MESTO", "Место", 0, {}, 90},
                 {"VYDANO", "Выдано", 0, {}, 90}});

  Button3 = stepButton(this, "Button3", QStringLiteral("Зарегистрировать"), {468, 408, 156, 32});
  Button1 = stepButton(this, "Button1", QStringLiteral("Отмена"), {632, 408, 112, 32});
  setCancelButton(Button1);

  setTabOrder(Edit1, Button2);
  setTabOrder(Button2, DBGrid1);
  setTabOrder(DBGrid1, Edit2);
  setTabOrder(Edit2, Button4);
  setTabOrder(Button4, DBGrid2);
  setTabOrder(DBGrid2, Button3);
  setTabOrder(Button3, Button1);

  connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
  connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
  connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
  connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  for (ui::DataGrid* grid : {DBGrid1, DBGrid2})
    connect(grid, &ui::DataGrid::storeFailed, this,
            [this](const QString& message) { services_.dialogs.error(this, message); });
}

void TForm3::FormShow() {
  DepositMode = false;
  IssueList.clear();
  IssueCost = store::Amount();
  IssueRegistered = false;
  JournalWhole = DaySaved = ListDropped = false;
  IssueHolder.clear();
  Edit1->clear();
  Edit2->clear();
  try {
    day_.Table2().close();
    day_.Table1().close();
  } catch (const std::exception& e) {
    storeFailed(e);
  }
  enterStep(Step::CardEntry);
  showCost();
  refreshGrids();
}

void TForm3::tellHolder(const QString& holder) {
  Edit2->setAccessibleDescription(holder);
  QAccessibleEvent changed(Edit2, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&changed);
}

void TForm3::enterStep(Step step) {
  const bool cardEntry = step == Step::CardEntry;
  const bool adding = step == Step::Adding;
  Edit1->setEnabled(cardEntry);
  Button2->setEnabled(cardEntry);
  Edit2->setEnabled(adding);
  Button4->setEnabled(adding);
  Button3->setEnabled(step != Step::Registered && !IssueList.empty());
  switch (step) {
    case Step::CardEntry:
      if (!Edit2->accessibleDescription().isEmpty()) tellHolder(QString());
      setDefaultButton(Button2);
      Edit1->setFocus();
      break;
    case Step::Adding:
      setDefaultButton(Button4);
      Edit2->setFocus();
      break;
    case Step::ListClosed:
      setDefaultButton(Button3);
      Button3->setFocus();  // Enter registers; it must never land on "Отмена"
      break;
    case Step::Registered:
      // Registered, but the journal could not be saved: only leaving is left, and the
      // issue is not registered twice.
      Button3->setDefault(false);
      setDefaultButton(nullptr);
      Button1->setFocus();
      break;
  }
}

void TForm3::showCost() { Label3->setText(money(IssueCost)); }

void TForm3::refreshGrids() {
  DBGrid1->sync();
  DBGrid2->sync();
}

// The step does not change, so the cashier can type another value into the same field right after
// the message.
void TForm3::refuse(const QString& message, QLineEdit* field) {
  services_.dialogs.information(this, message);
  field->clear();
  field->setFocus();
}

void TForm3::storeFailed(const std::exception& e, bool listDropped) {
  QString message = q(e.what());
  // A step whose outcome the server has not told yet is neither written nor lost: the day's
  // message says so, and the counter settles it by itself.
  if (listDropped && !day_.stepInDoubt())
    message += QStringLiteral("\nВыдача не записана, кассеты из списка остались на полке: добавьте их снова.");
  services_.dialogs.error(this, message);
}

void TForm3::showHoldersCassettes() {
  store::Table& t1 = day_.Table1();
  t1.open();
  t1.setCaseInsensitiveFilter(true);
  t1.setFilter(equalTo("MESTO", IssueHolder));
  t1.setFiltered(true);
}

void TForm3::Button2Click() {
  const std::string typed = u(Edit1->text());
  const bool deposit = typed == rental::kDepositCard;
  try {
    if (!deposit) {
      if (!windows_.FormClient->PoiskNomer(Edit1->text())) {
        refuse(QStringLiteral("Клиента с  такой картой нет!"), Edit1);
        return;
      }
      store::Table& t2 = day_.Table2();
      t2.open();
      t2.setCaseInsensitiveFilter(true);
      t2.setFilter(equalTo("NOMER", typed));
      t2.setFiltered(true);
    }
    // The cassette box that takes the focus next tells a screen reader whose card it is.
    QString holder = QStringLiteral("Выдача под залог");
    if (!deposit) {
      store::Table& t2 = day_.Table2();
      holder = QStringLiteral("Карта %1: %2 %3 %4")
                   .arg(q(t2.text("NOMER")), q(t2.text("FAMILIA")), q(t2.text("NAME")), q(t2.text("OTCHESTVO")))
                   .simplified();
    }
    tellHolder(holder);
    DepositMode = deposit;
    IssueHolder = deposit ? store::kDeposit : typed;
    if (deposit) Edit1->setText(q(store::kDeposit));
    showHoldersCassettes();
    refreshGrids();
    if (!DepositMode && day_.Table1().recordCount() >= rental::kMaxCassettes) {
      IssueHolder.clear();
      refuse(kLimitMessage, Edit1);
      return;
    }
  } catch (const std::exception& e) {
    DepositMode = false;
    IssueHolder.clear();
    storeFailed(e);
    return;
  }
  enterStep(Step::Adding);
}

void TForm3::Button4Click() {
  store::Table& t1 = day_.Table1();
  const std::string code = u(Edit2->text());
  bool askMore = false;
  try {
    t1.open();
    const store::Filter remembered = t1.filter();
    t1.setFiltered(false);
    t1.cancelRange();
    if (!t1.locate("BARCODE;MESTO", {store::Value::text(code), store::Value::text(store::kOnShelf)}, kExact)) {
      t1.setFilter(remembered);
      t1.setFiltered(true);
      refreshGrids();
      refuse(QStringLiteral("Такой кассеты нет или она на руках!"), Edit2);
      return;
    }
    // The cassette found on the shelf is the current record: it is the one marked out, even
    // where another record (from some other program) carries the same code.
    const std::string barcode = t1.text("BARCODE");
    const int64_t price = t1.integer("PRICE");
    const platform::DateTime now = services_.clock.now();
    const store::Amount cost = IssueCost + store::Amount::fromRoubles(price);
    // On a database the first cassette opens the issue's transaction: its mark holds the
    // cassette for this counter until the registration commits or the window rolls it back.
    day_.beginDeskTransaction();
    try {
      postChange(t1, [&] {
        t1.setText("MESTO", IssueHolder);
        t1.setDate("VYDANO", store::Date{now.year, now.month, now.day});
      });
    } catch (const store::RecordInUse&) {
      // Another counter's issue under way holds the cassette.
      t1.setFilter(remembered);
      t1.setFiltered(true);
      refreshGrids();
      refuse(QStringLiteral("Такой кассеты нет или она на руках!"), Edit2);
      return;
    } catch (const store::StoreError&) {
      // Another counter gave the same cassette out between its finding and this post: the
      // post was refused, and the cassette, shown anew, is in that member's hands.
      t1.open();
      if (t1.locate("BARCODE", barcode, kExact) && t1.text("MESTO") != store::kOnShelf) {
        t1.setFilter(remembered);
        t1.setFiltered(true);
        refreshGrids();
        refuse(QStringLiteral("Такой кассеты нет или она на руках!"), Edit2);
        return;
      }
      throw;
    }
    IssueCost = cost;
    IssueList.push_back(barcode);
    Button3->setEnabled(true);
    showCost();
    showHoldersCassettes();
    t1.locate("BARCODE", barcode, kExact);
    refreshGrids();
    askMore = true;
  } catch (const std::exception& e) {
    storeFailed(e, listLostWithTransaction());
    refreshGrids();
    Edit2->setFocus();
    return;
  }
  if (askMore && services_.dialogs.confirm(this, QStringLiteral("Добавить ещё кассеты?"))) {
    const int held = DepositMode ? int(IssueList.size()) : t1.recordCount();
    if (held < rental::kMaxCassettes) {
      Edit2->clear();
      enterStep(Step::Adding);
      return;
    }
    services_.dialogs.information(this, kLimitMessage);
  }
  enterStep(Step::ListClosed);
}

void TForm3::Button3Click() {
  if (IssueRegistered || IssueList.empty()) return;
  Registration outcome = Registration::Declined;
  try {
    outcome = DepositMode ? registerDeposit() : registerMember();
  } catch (const std::exception& e) {
    if (!IssueRegistered) {
      // Nothing was charged: the window stays, with its list unless the database lost it.
      storeFailed(e, listLostWithTransaction());
      return;
    }
    storeFailed(e);
    outcome = Registration::Unsaved;
  }
  if (outcome == Registration::Declined) return;
  if (outcome == Registration::Saved) {
    close();
  } else {
    enterStep(Step::Registered);
  }
}

TForm3::Registration TForm3::registerMember() {
  store::Table& t2 = day_.Table2();
  const store::Amount balance = t2.amount("BALANS");
  const rental::MemberCharge charge = rental::chargeMember(IssueCost, balance, t2.integer("SKIDKA"));
  const QString question =
      charge.surplus ? QStringLiteral("У клиента профицит\r\nВыдать кассеты?")
                     : QStringLiteral("Стоимость кассет - ") + money(IssueCost) + QStringLiteral("\r\n") +
                           QStringLiteral("Баланс клиента - ") + money(balance) + QStringLiteral("\r\n") +
                           QStringLiteral("Итого с учетом скидки - ") + money(charge.total) +
                           QStringLiteral("\r\n") + QStringLiteral("ПРОБИТЬ?");
  if (!services_.dialogs.confirm(this, question)) return Registration::Declined;
  // What the till took settled the debt, and a credit pays only once: the record keeps the
  // credit left over. The listed cassettes are now in the member's hands.
  const auto writeMember = [&] {
    const int64_t inHand = t2.integer("KASSET") + int64_t(IssueList.size());
    postChange(t2, [&] {
      t2.setAmount("BALANS", charge.balanceAfter);
      t2.setInteger("KASSET", inHand);
    });
  };
  shop::SharedState& s = shop::shared();
  if (day_.inDeskTransaction()) {
    const store::Amount cash = s.DayCash + charge.paid;  // out of range throws before anything has changed
    return registerTogether(cash, charge.paid, "\t" + t2.text("NOMER"), writeMember);
  }
  s.DayCash = s.DayCash + charge.paid;  // out of range throws before anything has changed
  IssueRegistered = true;
  IssueCost = charge.paid;
  const std::string nomer = t2.text("NOMER");
  try {
    writeMember();
  } catch (const std::exception& e) {
    storeFailed(e);  // the issue stands; the administrator can put the record right
  }
  countTakings();
  return journalIssue("\t" + nomer) ? Registration::Saved : Registration::Unsaved;
}

TForm3::Registration TForm3::registerDeposit() {
  const int64_t deposit = rental::kDepositPerCassette * int64_t(IssueList.size());
  const QString question = QStringLiteral("Стоимость кассет - ") + money(IssueCost) +
                           QStringLiteral("\r\n\r\n") + QStringLiteral("Залог - ") +
                           QString::number(deposit) + QStringLiteral("\r\n\r\n") +
                           QStringLiteral("ПРОБИТЬ?");
  if (!services_.dialogs.confirm(this, question)) return Registration::Declined;
  shop::SharedState& s = shop::shared();
  if (day_.inDeskTransaction())
    return registerTogether(s.DayCash + IssueCost, IssueCost, "\tЗалог", {});  // the deposit itself is no takings
  s.DayCash = s.DayCash + IssueCost;  // the deposit itself is no takings
  IssueRegistered = true;
  countTakings();
  return journalIssue("\tЗалог") ? Registration::Saved : Registration::Unsaved;
}

// The member's record, each cassette's takings and the day's journal and takings join the
// cassettes' marks in the issue's transaction, which commits them all at once. A member the
// post refused (another counter changed it meanwhile, shown anew) leaves the transaction as
// it was, to be registered again; any later failure rolls back the whole issue, and DayCash and
// the journal are as before it.
TForm3::Registration TForm3::registerTogether(store::Amount cash, store::Amount paid, const std::string& holderLine,
                                              const std::function<void()>& writeMember) {
  if (writeMember) writeMember();
  shop::SharedState& s = shop::shared();
  journal::Journal& memo = day_.Memo1();
  const std::string journalBefore = memo.text();
  const store::Amount cashBefore = s.DayCash;
  bool saved = false;
  try {
    countTakings(true);
    addOpeningLines(holderLine);
    addClosingLines(paid);
    s.DayCash = cash;
    saved = day_.commitDeskTransaction();
  } catch (...) {
    s.DayCash = cashBefore;
    memo.setText(journalBefore);
    dropList();
    throw;
  }
  IssueRegistered = true;
  IssueCost = paid;
  JournalWhole = true;
  DaySaved = saved;
  return saved ? Registration::Saved : Registration::Unsaved;
}

void TForm3::countTakings(bool strict) {
  store::Table& t1 = day_.Table1();
  try {
    t1.open();
    for (const std::string& code : IssueList) {
      if (!t1.locate("BARCODE;MESTO", {store::Value::text(code), store::Value::text(IssueHolder)}, kExact))
        continue;
      postChange(t1, [&] { t1.setInteger("BRALI", t1.integer("BRALI") + 1); });
    }
  } catch (const std::exception& e) {
    if (strict) throw;
    storeFailed(e);
  }
}

void TForm3::addOpeningLines(const std::string& holderLine) {
  const platform::DateTime now = services_.clock.now();
  journal::Journal& memo = day_.Memo1();
  memo.addEntry("\r\nвыдача\t" + store::longTimeText(now.hour, now.minute, now.second));
  memo.addEntry(holderLine);
}

void TForm3::addClosingLines(store::Amount paid) {
  journal::Journal& memo = day_.Memo1();
  for (const std::string& code : IssueList) memo.addEntry("\t\t" + code);
  memo.addEntry("\t\tоплачено " + paid.text() + " руб.");
}

// After a failure on a database: whether the issue's list is gone with its transaction, which
// the registration rolled back or which can no longer commit (the connection dropped); then
// the cashier starts the list again, the tables showing the database's rows.
bool TForm3::listLostWithTransaction() {
  if (ListDropped) {
    ListDropped = false;
    return true;
  }
  if (!day_.inDeskTransaction() || day_.deskTransactionIntact()) return false;
  dropList();
  ListDropped = false;
  return true;
}

void TForm3::dropList() {
  day_.rollbackDeskTransaction();
  ListDropped = true;
  IssueList.clear();
  IssueCost = store::Amount();
  showCost();
  try {
    if (day_.Table2().isOpen()) day_.Table2().open();
    showHoldersCassettes();
  } catch (const std::exception&) {
    // The grids show what they can; the next step tells what failed.
  }
  refreshGrids();
  Edit2->clear();
  enterStep(IssueHolder.empty() ? Step::CardEntry : Step::Adding);
}

bool TForm3::journalIssue(const std::string& holderLine) {
  try {
    addOpeningLines(holderLine);
  } catch (const std::exception& e) {
    storeFailed(e);
    return false;
  }
  return day_.Save();
}

// Registration is never undone here: once registered, only leaving is left.
void TForm3::Button1Click() { close(); }

void TForm3::FormClose() {
  if (IssueRegistered && !(JournalWhole && DaySaved)) {
    try {
      if (!JournalWhole) addClosingLines(IssueCost);
      day_.Save();
    } catch (const std::exception& e) {
      storeFailed(e);
    }
  }
  store::Table& t1 = day_.Table1();
  store::Table& t2 = day_.Table2();
  try {
    // On a database an issue not registered is rolled back: its marks were never written.
    if (!IssueRegistered && day_.inDeskTransaction()) {
      day_.rollbackDeskTransaction();
      IssueList.clear();
      if (t2.isOpen()) t2.open();
    }
    t1.open();
    t1.setFiltered(false);
    if (!IssueRegistered) putListBack();
    if (t2.isOpen()) t2.checkBrowseMode();
    t1.checkBrowseMode();
  } catch (const std::exception& e) {
    storeFailed(e);
  }
}

void TForm3::putListBack() {
  store::Table& t1 = day_.Table1();
  t1.cancelRange();
  // Each cassette by its code and this issue's holder: a record of someone else that shares
  // the code is never put back. One that fails does not keep the others out.
  std::string failure;
  for (const std::string& code : IssueList) {
    try {
      if (!t1.locate("BARCODE;MESTO", {store::Value::text(code), store::Value::text(IssueHolder)}, kExact))
        continue;
      postChange(t1, [&] {
        t1.setText("MESTO", store::kOnShelf);
        t1.setDate("VYDANO", std::nullopt);
      });
    } catch (const std::exception& e) {
      if (failure.empty()) failure = e.what();
    }
  }
  IssueList.clear();
  if (!failure.empty()) services_.dialogs.error(this, q(failure));
}
