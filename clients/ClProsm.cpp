// The client editor window and the payments taken in it. What it writes goes through the
// client list's SaveClient; a payment goes straight to the client's record and the journal
// (on a database in one transaction with the day's takings).
#include "clients/ClProsm.h"

#include <tuple>

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "clients/UnitClient.h"
#include "platform/clock.h"
#include "shop/shared_state.h"
#include "shop/shop_day.h"
#include "store/dbf/field_codec.h"
#include "store/values/date.h"
#include "store/values/filter.h"
#include "store/values/value.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/date_box.h"
#include "ui/dialogs.h"
#include "ui/field_boxes.h"
#include "ui/fonts.h"
#include "ui/text_box.h"
#include "ui/up_down.h"

namespace {

// Shows one client in boxes filled from the client list's ClientValues, checks what was typed, and
// takes payments. AddMode and AdminMode in the shared state decide which controls work and which
// checks run. On saving, the boxes are checked, confirmed by the user, copied back into
// ClientValues and written by SaveClient, and then the journal gets its entry. A payment skips
// ClientValues: it changes the client's record, the day's takings and the journal together.
// FormShow remembers the place in Table2 and closes the table, so the handlers here that use it
// open it again first.
QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string s(const QString& text) { return text.toStdString(); }

const QString kFillEverything = QStringLiteral("Заполните все поля!");
const QString kWrongDate = QStringLiteral("Неверная дата!");

// A whole number as the date box holds one: blanks in front (an untyped place), then digits.
std::optional<int> wholeNumber(const QString& text) {
  // Leading blanks are skipped but later ones are not: " 7" gives 7, while "7 " and a text of
  // blanks alone give nothing rather than 0. The callers pass two-character pieces of the date, so
  // the result stays at 99 or below.
  qsizetype i = 0;
  while (i < text.size() && text[i] == QChar(' ')) ++i;
  if (i == text.size()) return std::nullopt;
  int n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < QChar('0') || text[i] > QChar('9')) return std::nullopt;
    n = n * 10 + (text[i].unicode() - '0');
  }
  return n;
}


using ui::button;
using ui::label;

// A box with its caption as its buddy, so that a screen reader names it by the caption.
ui::TextBox* box(QWidget* parent, const char* name, QLabel* caption, int limit, QRect geometry) {
  auto* b = new ui::TextBox(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setTypingLimit(limit);
  b->setGeometry(geometry);
  caption->setBuddy(b);
  return b;
}


std::string timeNow(const platform::Clock& clock) {
  platform::DateTime t = clock.now();
  return store::longTimeText(t.hour, t.minute, t.second);
}

// A payment's lines in the day's journal, the same on a folder and a database.
void journalPayment(journal::Journal& journal, const platform::Clock& clock, const QString& card, store::Amount amount) {
  journal.addEntry("\r\nПроплата \t" + timeNow(clock));
  journal.addEntry("\t" + s(card));
  journal.addEntry("\t\t\t" + amount.text() + " руб.");
}

}  // namespace

TFormClProsm::TFormClProsm(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), day_(day), windows_(windows) {
  setObjectName(QStringLiteral("FormClProsm"));
  // Each showing names the case: a new client or an existing one.
  setWindowTitle(QStringLiteral("Редактирование базы клиентов:"));
  setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 11));
  setClientSize(631, 286);
  buildControls();
  fieldBoxes_ = std::make_unique<ui::FieldBoxes>(std::vector<ui::FieldBox>{
      {EditNomer, Label1, "NOMER"},     {EditFam, Label2, "FAMILIA"}, {EditName, Label3, "NAME"},
      {EditOt, Label4, "OTCHESTVO"},    {EditSer, Label6, "SERIA"},   {EditPnom, Label7, "PASPORT"},
      {EditPkem, Label9, "KEM_VYDAN"},  {EditAdr, Label10, "ADRES"},  {EditTel, Label11, "TELEFON"},
      {EditSkidka, Label12, "SKIDKA"},  {EditBal, Label13, "BALANS"}});
}

// Defined here, where ui::FieldBoxes is a complete type: the owning pointer needs that to delete
// it.
TFormClProsm::~TFormClProsm() = default;

void TFormClProsm::buildControls() {
  Label1 = label(this, "Label1", QStringLiteral("Номер карты:"), QRect(8, 11, 84, 16));
  EditNomer = box(this, "EditNomer", Label1, 10, QRect(96, 8, 90, 21));
  Label2 = label(this, "Label2", QStringLiteral("Фамилия"), QRect(8, 37, 84, 16));
  EditFam = box(this, "EditFam", Label2, 20, QRect(96, 34, 144, 21));
  Label3 = label(this, "Label3", QStringLiteral("Имя:"), QRect(8, 63, 84, 16));
  EditName = box(this, "EditName", Label3, 15, QRect(96, 60, 144, 21));
  Label4 = label(this, "Label4", QStringLiteral("Отчество:"), QRect(8, 89, 84, 16));
  EditOt = box(this, "EditOt", Label4, 15, QRect(96, 86, 144, 21));

  // The passport on its grey panel.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(4, 112, 240, 104);
  Panel1->setAutoFillBackground(true);
  QPalette grey = Panel1->palette();
  grey.setColor(QPalette::Window, QColor(192, 192, 192));
  Panel1->setPalette(grey);
  Label5 = label(Panel1, "Label5", QStringLiteral("Паспорт:"), QRect(6, 3, 100, 16));
  QFont bold = Label5->font();
  bold.setBold(true);
  Label5->setFont(bold);
  Label6 = label(Panel1, "Label6", QStringLiteral("Серия:"), QRect(6, 25, 40, 16));
  EditSer = box(Panel1, "EditSer", Label6, 7, QRect(46, 22, 56, 21));
  Label7 = label(Panel1, "Label7", QStringLiteral("Номер:"), QRect(108, 25, 42, 16));
  EditPnom = box(Panel1, "EditPnom", Label7, 10, QRect(150, 22, 84, 21));
  Label8 = label(Panel1, "Label8", QStringLiteral("Дата выдачи:"), QRect(6, 51, 80, 16));
  MaskEdit1 = new ui::DateBox(services_.dialogs, Panel1);
  MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
  MaskEdit1->setGeometry(92, 48, 64, 21);
  // The cashier reads Russian: the box's refusal is told in it.
  MaskEdit1->setRefusalText(
      QStringLiteral("Впишите обе цифры года выдачи паспорта или нажмите Esc, чтобы вернуть прежнюю дату."));
  Label8->setBuddy(MaskEdit1);
  Label9 = label(Panel1, "Label9", QStringLiteral("Кем выдан:"), QRect(6, 77, 80, 16));
  EditPkem = box(Panel1, "EditPkem", Label9, 40, QRect(92, 74, 142, 21));

  Label10 = label(this, "Label10", QStringLiteral("Адрес прописки:"), QRect(8, 227, 84, 16));
  EditAdr = box(this, "EditAdr", Label10, 40, QRect(96, 224, 144, 21));
  Label11 = label(this, "Label11", QStringLiteral("Телефон:"), QRect(8, 253, 84, 16));
  EditTel = box(this, "EditTel", Label11, 10, QRect(96, 250, 90, 21));

  // The discount moves only with its arrows; the balance is never typed.
  Label12 = label(this, "Label12", QStringLiteral("Скидка:"), QRect(252, 11, 46, 16));
  EditSkidka = box(this, "EditSkidka", Label12, 3, QRect(300, 8, 36, 21));
  EditSkidka->setReadOnly(true);
  UpDown1 = new ui::UpDown(EditSkidka, 0, 100, 5, this);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  UpDown1->setGeometry(336, 8, 16, 21);
  Label13 = label(this, "Label13", QStringLiteral("Баланс:"), QRect(372, 11, 46, 16));
  EditBal = box(this, "EditBal", Label13, 3, QRect(420, 8, 90, 21));
  EditBal->setReadOnly(true);
  QPalette navy = EditBal->palette();
  navy.setColor(QPalette::Text, QColor(0, 0, 128));
  EditBal->setPalette(navy);

  DBGrid1 = new ui::DataGrid(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(252, 36, 373, 170);
  // The title gives up a pixel so that the five columns fit inside the grid's frame.
  DBGrid1->bind(&day_.Table1(),
                {ui::pixelColumn("BARCODE", "Код", 49, false), ui::pixelColumn("NAME", "Название", 180, false),
                 ui::pixelColumn("PRICE", "Цена", 39, true), ui::pixelColumn("SROK", "Срок", 30, true),
                 ui::pixelColumn("VYDANO", "Дата выдачи", 73, false)});
  DBGrid1->setAccessibleName(QStringLiteral("Кассеты клиента"));
  connect(DBGrid1, &ui::DataGrid::storeFailed, this,
          [this](const QString& message) { services_.dialogs.error(this, message); });

  Button1 = button(this, "Button1", QStringLiteral("Запомнить"), QRect(252, 252, 88, 25));
  Button2 = button(this, "Button2", QStringLiteral("Очистить"), QRect(346, 252, 88, 25));
  Button3 = button(this, "Button3", QStringLiteral("Выход"), QRect(440, 252, 88, 25));
  Button4 = button(this, "Button4", QStringLiteral("Принять платеж"), QRect(538, 212, 87, 66));
  setCancelButton(Button3);
  connect(Button1, &QPushButton::clicked, this, &TFormClProsm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFormClProsm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TFormClProsm::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TFormClProsm::Button4Click);
}

void TFormClProsm::showStoreError(const std::exception& e) { services_.dialogs.error(this, q(e.what())); }

void TFormClProsm::FormShow() {
  const TClientValues& v = windows_.FormClient->ClientValues;
  const bool adding = shop::shared().AddMode;
  store::Table& t2 = day_.Table2();
  store::Table& t1 = day_.Table1();
  try {
    ClientEditMark = t2.bookmark();
    fieldBoxes_->takeWidths(t2);
    t2.close();
    // The cassettes the client holds: their MESTO is the card number, compared as a value.
    t1.open();
    t1.setCaseInsensitiveFilter(true);
    t1.setFilter(store::Filter::compare("MESTO", store::CompareOp::Equal, store::Value::text(s(v.Nomer))));
    t1.setFiltered(true);
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  setWindowTitle(adding ? QStringLiteral("Ввод новых клиентов") : QStringLiteral("Редактирование клиентов"));
  showValues();
  setEnabling();
  if (EditNomer->isEnabled()) EditNomer->setFocus();
  DBGrid1->sync();
}

void TFormClProsm::showValues() {
  const TClientValues& v = windows_.FormClient->ClientValues;
  EditNomer->setText(v.Nomer);
  EditFam->setText(v.Familia);
  EditName->setText(v.Name);
  EditOt->setText(v.Otchestvo);
  EditSer->setText(v.Seria);
  EditPnom->setText(v.Pasport);
  MaskEdit1->setDateText(v.Data_Pasp);
  EditPkem->setText(v.Kem_Vydan);
  EditAdr->setText(v.Adres);
  EditTel->setText(v.Telefon);
  EditSkidka->setText(v.Skidka);
  EditBal->setText(v.Balans);
}

// Every employee registers new clients; only the administrator changes existing ones or a
// discount; every employee takes payments from existing clients.
void TFormClProsm::setEnabling() {
  const bool adding = shop::shared().AddMode;
  const bool admin = shop::shared().AdminMode;
  const bool editable = adding || admin;
  for (QWidget* w : std::initializer_list<QWidget*>{EditNomer, EditFam, EditName, EditOt, EditSer, EditPnom,
                                                    MaskEdit1, EditPkem, EditAdr, EditTel, EditBal, Button1})
    w->setEnabled(editable);
  EditSkidka->setEnabled(admin);
  UpDown1->setEnabled(admin);
  Button2->setEnabled(adding);
  Button4->setEnabled(!adding);
  DBGrid1->setVisible(!adding);
}

// The result is false every time, so a check can tell the user, move the focus to the box at fault
// and fail in a single return statement.
bool TFormClProsm::refuse(const QString& message, QWidget* focus) {
  services_.dialogs.information(this, message);
  focus->setFocus();
  return false;
}

// The day and month as the box holds them (a lone digit after a blank), then the whole date:
// a date that is no calendar day, or a year left half typed, never reaches the table.
bool TFormClProsm::checkDate() {
  const QString text = MaskEdit1->dateText();
  // A date with nothing typed counts as an empty field and gets the same message as the other
  // boxes, before any part of it is examined.
  if (!MaskEdit1->hasDigits()) return refuse(kFillEverything, MaskEdit1);
  // The pieces are cut by position, with a separator at 2 and 5: "05.11.98" gives "05", "11" and
  // "98".
  const QString dayText = text.mid(0, 2), monthText = text.mid(3, 2), yearText = text.mid(6, 2);
  std::optional<int> day = wholeNumber(dayText);
  if (!day)
    return refuse(QStringLiteral("В дате выдачи паспорта не указан день: «%1» — не целое число.").arg(dayText),
                  MaskEdit1);
  // This range is the same for every month, so 32 is refused here, while the 31st of a short month
  // passes and is caught by the calendar check below.
  if (*day < 1 || *day > 31) return refuse(kWrongDate, MaskEdit1);
  std::optional<int> month = wholeNumber(monthText);
  if (!month)
    return refuse(QStringLiteral("В дате выдачи паспорта не указан месяц: «%1» — не целое число.").arg(monthText),
                  MaskEdit1);
  if (*month < 1 || *month > 12) return refuse(kWrongDate, MaskEdit1);
  // Both places are tested because wholeNumber() would accept " 9" as 9. Indexing them relies on
  // dateText() returning all eight places of the mask, blanks included.
  if (!yearText[0].isDigit() || !yearText[1].isDigit())
    return refuse(QStringLiteral("Год выдачи паспорта укажите двумя цифрами."), MaskEdit1);
  // Catches what the separate ranges let through: in "31.02.98" the day and the month are each
  // allowed, but there is no such day.
  if (!store::parseShortDate(s(text), services_.clock.now().year))
    return refuse(QStringLiteral("Даты %1 нет в календаре!").arg(text.trimmed()), MaskEdit1);
  return true;
}

bool TFormClProsm::checkEntry() {
  for (ui::TextBox* b : {EditNomer, EditFam, EditName, EditOt, EditSer, EditPnom})
    if (b->text().isEmpty()) return refuse(kFillEverything, b);
  if (!checkDate()) return false;
  if (EditPkem->text().isEmpty()) return refuse(kFillEverything, EditPkem);
  if (EditAdr->text().isEmpty()) return refuse(kFillEverything, EditAdr);
  if (EditTel->text().isEmpty())
    return refuse(QStringLiteral("Домашний телефон - обязательное условие регистрации!!!"), EditTel);
  if (!shop::shared().AddMode) return true;  // an edited card or person may match another client
  TFormClient* list = windows_.FormClient;
  try {
    if (list->PoiskNomer(EditNomer->text())) return refuse(QStringLiteral("Клиент с  такой картой уже есть!"), EditNomer);
    if (list->PoiskFam(EditFam->text(), EditName->text(), EditOt->text(), EditPnom->text())) {
      QString balance = q(day_.Table2().text("BALANS"));
      return refuse(QStringLiteral("Клиент с  такими данными уже есть!\r\nЕго БАЛАНС-") + balance +
                        QStringLiteral("\r\nБудьте внимательны!!!"),
                    EditFam);
    }
  } catch (const std::exception& e) {
    showStoreError(e);
    return false;
  }
  return true;
}

QString TFormClProsm::confirmationText() const {
  // Put together from the boxes and not from ClientValues, which still hold the old data until the
  // user agrees.
  return QStringLiteral("Подтвердите запись данных:\r\nНомер карты - ") + EditNomer->text() + QStringLiteral("\r\n") +
         QStringLiteral("Клиент: ") + EditFam->text() + QStringLiteral(" ") + EditName->text() + QStringLiteral(" ") +
         EditOt->text() + QStringLiteral("\r\n") + QStringLiteral("Паспорт: ") + EditSer->text() +
         QStringLiteral("  ") + EditPnom->text() + QStringLiteral(",") + QStringLiteral("\r\n") +
         QStringLiteral("выдан ") + MaskEdit1->dateText() + QStringLiteral(" ") + EditPkem->text() +
         QStringLiteral("\r\n") + QStringLiteral("Адрес: ") + EditAdr->text() + QStringLiteral(", телефон: ") +
         EditTel->text() + QStringLiteral("\r\n") + QStringLiteral("Скидка: ") + EditSkidka->text() +
         QStringLiteral("%");
}

void TFormClProsm::Button1Click() {
  if (!checkEntry()) return;
  if (auto misfit = fieldBoxes_->firstMisfit()) return (void)refuse(misfit->message, misfit->box);
  if (!services_.dialogs.confirm(this, confirmationText())) return;
  TFormClient* list = windows_.FormClient;
  list->ClientValues = TClientValues{EditNomer->text(), EditFam->text(),    EditName->text(),
                                     EditOt->text(),    EditSer->text(),    EditPnom->text(),
                                     MaskEdit1->dateText(), EditPkem->text(), EditAdr->text(),
                                     EditTel->text(),   EditSkidka->text(), EditBal->text()};
  if (!list->SaveClient()) {
    // The refusal was shown; the values stay to be mended, or show the client as another
    // counter changed it meanwhile.
    showValues();
    return;
  }
  try {
    day_.Memo1().addEntry("\r\nновый клиент\t" + timeNow(services_.clock) + "\r\n" + "\t" +
                                     s(list->ClientValues.Nomer));
  } catch (const std::exception& e) {
    showStoreError(e);
    return;
  }
  if (!day_.Save()) return;
  close();
}

void TFormClProsm::Button2Click() {
  for (ui::TextBox* b : {EditNomer, EditFam, EditName, EditOt, EditSer, EditPnom, EditPkem, EditAdr, EditTel, EditSkidka})
    b->clear();
  // The date box is emptied through its own call, which leaves the mask in place. The balance is
  // not cleared at all.
  MaskEdit1->clearToMask();
}

void TFormClProsm::Button3Click() {
  store::Table& t2 = day_.Table2();
  try {
    t2.open();
    t2.gotoBookmark(ClientEditMark);
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  close();
}

void TFormClProsm::FormClose() {
  store::Table& t2 = day_.Table2();
  try {
    t2.open();
    if (!shop::shared().AddMode) t2.gotoBookmark(ClientEditMark);
  } catch (const std::exception& e) {
    showStoreError(e);
  }
}

std::optional<store::Amount> TFormClProsm::askPayment() {
  QString answer = services_.dialogs.input(this, QStringLiteral("Проплата"), QStringLiteral("Введите сумму платежа"),
                                           QString());
  lastPaymentText_ = answer.trimmed();
  // Decimal comma, brought to four decimals half to even; empty, a full stop, letters or a
  // minus are no payment.
  store::Amount::Parsed parsed = store::Amount::parse(s(answer), ',');
  if (parsed.amount && *parsed.amount >= store::Amount()) return parsed.amount;
  if (!parsed.amount && parsed.error == store::Amount::ParseError::OutOfRange)
    services_.dialogs.information(
        this, QStringLiteral("Сумма %1 выходит за допустимые пределы. Платеж не принят.").arg(answer.trimmed()));
  else
    services_.dialogs.information(this, QStringLiteral("Неверная сумма!"));
  return std::nullopt;
}

// Why a payment cannot go into a number field of the client's record: more decimals than the
// field keeps, or a sum too big for it; nullopt when it fits (or the field is no number).
std::optional<QString> TFormClProsm::paymentMisfit(const store::Table& t2, const char* field, const char* caption,
                                                   store::Amount payment, store::Amount sum) const {
  const int i = t2.fieldIndex(field);
  if (i < 0) return std::nullopt;
  const store::FieldInfo& f = t2.fields()[size_t(i)];
  if (f.type != store::FieldType::Numeric && f.type != store::FieldType::Float) return std::nullopt;
  const QString name = QString::fromUtf8(caption);
  if (int(store::codec::Decimal::fromAmount(payment).fraction.size()) > f.decimals) {
    const QString places = f.decimals == 0 ? QStringLiteral("в нём только целые рубли")
                                           : QStringLiteral("в нём не больше %1 знаков после запятой").arg(f.decimals);
    return QStringLiteral("Сумма %1 не помещается в поле «%2»: %3. Платеж не принят.")
        .arg(lastPaymentText_, name, places);
  }
  if (auto why = store::codec::numberRefusal(f, store::codec::Decimal::fromAmount(sum), sum.text(), s(name)))
    return q(*why) + QStringLiteral(" Платеж не принят.");
  return std::nullopt;
}

void TFormClProsm::Button4Click() {
  std::optional<store::Amount> amount = askPayment();
  if (!amount) return;
  shop::SharedState& shared = shop::shared();
  store::Table& t2 = day_.Table2();
  const QString card = EditNomer->text();
  store::Amount cash;
  store::Amount balanceRead, paidRead;  // the member's figures the payment was added to
  try {
    t2.open();
    t2.setFiltered(false);
    if (!t2.locate("NOMER", store::Value::text(s(card)), {.caseInsensitive = true, .partialKey = false})) {
      // The administrator changed the card in the box and has not written it yet.
      services_.dialogs.information(
          this, QStringLiteral("Клиента с картой «%1» нет в базе. Платеж не принят: сначала запомните карту.").arg(card));
      return;
    }
    cash = shared.DayCash + *amount;
    // The record takes the new figures first: a sum that does not fit refuses the payment
    // before the takings or the journal change.
    balanceRead = t2.amount("BALANS");
    paidRead = t2.amount("SUMMNAKOP");
    store::Amount balance = balanceRead + *amount;
    store::Amount paid = paidRead + *amount;
    // Said by the names the staff see, before the store would say it by the fields'.
    for (auto [field, caption, sum] : {std::tuple{"BALANS", "Баланс", balance}, {"SUMMNAKOP", "Накопленная сумма", paid}}) {
      if (std::optional<QString> why = paymentMisfit(t2, field, caption, *amount, sum)) {
        services_.dialogs.information(this, *why);
        return;
      }
    }
    if (!day_.onDatabase()) {
      t2.edit();
      t2.setAmount("BALANS", balance);
      t2.setAmount("SUMMNAKOP", paid);
    }
  } catch (const std::exception& e) {
    if (t2.isOpen() && t2.state() != store::EditState::Browse) t2.cancel();
    showStoreError(e);
    return;
  }
  if (day_.onDatabase()) return payOnDatabase(t2, card, *amount, cash);

  journal::Journal& journal = day_.Memo1();
  const std::string journalBefore = journal.text();
  const store::Amount cashBefore = shared.DayCash;
  try {
    journalPayment(journal, services_.clock, card, *amount);
  } catch (const std::exception& e) {
    journal.setText(journalBefore);
    t2.cancel();
    showStoreError(e);
    return;
  }
  shared.DayCash = cash;
  if (!day_.Save()) {
    // The day file could not take the payment: it is not taken at all.
    shared.DayCash = cashBefore;
    journal.setText(journalBefore);
    t2.cancel();
    return;
  }
  // The takings and the journal hold the payment now, so the member's record must take it: when
  // another counter changed the member meanwhile (its own payment, say), the post is refused,
  // and the payment is added again to the figures as they are now, so both payments count.
  for (int attempt = 0;; ++attempt) {
    try {
      t2.post();
      break;
    } catch (const std::exception& e) {
      t2.cancel();
      if (attempt >= 3 || !addPaymentAnew(t2, card, *amount, balanceRead, paidRead)) {
        showStoreError(e);
        return;
      }
    }
  }
  EditBal->setText(q(t2.text("BALANS")));
}

// The server adds the payment to the member's figures as it holds them (another counter's
// payment meanwhile counts too), in one transaction with this counter's day file row that
// holds the takings: both are written or neither, and DayCash and the journal follow. A COMMIT
// whose answer was lost is settled by that row (see ShopDay::commitDeskTransaction).
void TFormClProsm::payOnDatabase(store::Table& t2, const QString& card, store::Amount amount, store::Amount cash) {
  shop::SharedState& shared = shop::shared();
  journal::Journal& journal = day_.Memo1();
  std::string journalBefore = journal.text();
  store::Amount cashBefore = shared.DayCash;
  bool taken = false, copiesHoldIt = false;
  std::optional<std::string> failure;
  try {
    day_.beginDeskTransaction();
    // Opening may first settle an earlier step the server had not told: the payment is added
    // to the takings as they stand after that, and a failed one puts back that day.
    journalBefore = journal.text();
    cashBefore = shared.DayCash;
    cash = shared.DayCash + amount;
    t2.addToFields({{"BALANS", amount}, {"SUMMNAKOP", amount}});
    journalPayment(journal, services_.clock, card, amount);
    shared.DayCash = cash;
    // The day file on disk takes it first, as in a folder: a payment it cannot take is not
    // taken at all (told by the day's error handler).
    copiesHoldIt = true;
    taken = day_.commitDeskTransaction(shop::ShopDay::DayCopies::BeforeCommit);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!taken) {
    shared.DayCash = cashBefore;
    journal.setText(journalBefore);
    day_.rollbackDeskTransaction();
    if (failure && copiesHoldIt) day_.Save();  // the copies on disk lose it again
    try {
      t2.open();  // the member's row as the database holds it
      t2.setFiltered(false);
      t2.locate("NOMER", store::Value::text(s(card)), {.caseInsensitive = true, .partialKey = false});
    } catch (const std::exception&) {
      // The next showing of the table tells what fails.
    }
    if (failure) services_.dialogs.error(this, q(*failure));
    return;
  }
  EditBal->setText(q(t2.text("BALANS")));
}

bool TFormClProsm::addPaymentAnew(store::Table& t2, const QString& card, store::Amount amount,
                                  store::Amount& balanceRead, store::Amount& paidRead) {
  try {
    t2.open();  // takes in what the other counter wrote
    t2.setFiltered(false);
    if (!t2.locate("NOMER", store::Value::text(s(card)), {.caseInsensitive = true, .partialKey = false})) return false;
    // Unchanged figures mean the post failed for another reason: trying again would not help.
    if (t2.amount("BALANS") == balanceRead && t2.amount("SUMMNAKOP") == paidRead) return false;
    balanceRead = t2.amount("BALANS");
    paidRead = t2.amount("SUMMNAKOP");
    const store::Amount balance = balanceRead + amount, paid = paidRead + amount;
    t2.edit();
    t2.setAmount("BALANS", balance);
    t2.setAmount("SUMMNAKOP", paid);
    return true;
  } catch (const std::exception&) {
    if (t2.isOpen() && t2.state() != store::EditState::Browse) t2.cancel();
    return false;
  }
}
