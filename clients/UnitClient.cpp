// The client list window. It works on the main window's client table and leaves the order
// and filter it chose on it for the next window.
#include "clients/UnitClient.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "clients/ClProsm.h"
#include "clients/UnitSkidka.h"
#include "platform/clock.h"
#include "shop/shared_state.h"
#include "shop/shop_day.h"
#include "store/store_error.h"
#include "store/values/date.h"
#include "store/values/value.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/list_view.h"
#include "ui/radio_group.h"

namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string s(const QString& text) { return text.toStdString(); }

// The fields of the "Сортировать по:" items and the conditions of the "Показать:" items.
const char* const kOrders[] = {"NOMER", "FAMILIA", "SKIDKA", "BALANS"};
const char* const kFilters[] = {"", "Balans<0", "Skidka>0", "Kasset>0"};

// Typed by the administrator into the card search, it opens the review of accumulated
// discounts instead.
const QString kReviewWord = QStringLiteral("vorpen");

using ui::button;
using ui::label;

QLabel* valueLabel(QWidget* parent, const char* name, QLabel* caption, int width) {
  return ui::valueLabel(parent, name, caption, width, QStringLiteral("0"));
}




}  // namespace

TFormClient::TFormClient(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent)
    : ui::ListForm(services.dialogs, parent), services_(services), day_(day), windows_(windows) {
  setObjectName(QStringLiteral("FormClient"));
  setWindowTitle(QStringLiteral("Просмотр клиентов"));
  setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 11));
  setClientSize(742, 473);
  setKeyPreview(true);  // the quick search sees every typed character first
  buildControls();
}

void TFormClient::buildControls() {
  RadioGroup1 = new ui::RadioGroup(QStringLiteral("Сортировать по:"),
                                   {QStringLiteral("по номеру карточки"), QStringLiteral("по фамилии"),
                                    QStringLiteral("по скидкам"), QStringLiteral("по балансу")},
                                   this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->setColumns(2);
  RadioGroup1->setGeometry(8, 4, 360, 60);
  RadioGroup2 = new ui::RadioGroup(QStringLiteral("Показать:"),
                                   {QStringLiteral("всех"), QStringLiteral("должников"),
                                    QStringLiteral("имеющих скидки"), QStringLiteral("имеющих кассеты")},
                                   this);
  RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
  RadioGroup2->setColumns(2);
  RadioGroup2->setGeometry(376, 4, 358, 60);
  connect(RadioGroup1, &ui::RadioGroup::clicked, this, &TFormClient::RadioGroup1Click);
  connect(RadioGroup2, &ui::RadioGroup::clicked, this, &TFormClient::RadioGroup2Click);

  DBGrid1 = new ui::DataGrid(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(8, 72, 726, 296);
  DBGrid1->setAccessibleName(QStringLiteral("Клиенты"));
  // The address gives up 10 pixels so that all nine columns fit beside the scroll bar.
  DBGrid1->bind(&day_.Table2(),
                {ui::pixelColumn("NOMER", "Карта", 45, true), ui::pixelColumn("FAMILIA", "Фамилия", 126, false),
                 ui::pixelColumn("NAME", "Имя", 83, false), ui::pixelColumn("OTCHESTVO", "Отчество", 88, false),
                 ui::pixelColumn("SKIDKA", "скидка", 31, true), ui::pixelColumn("ADRES", "Адрес", 202, false),
                 ui::pixelColumn("TELEFON", "телефон", 52, true), ui::pixelColumn("BALANS", "Баланс", 42, true),
                 ui::pixelColumn("KASSET", "Кассет", 41, true)});
  // Enter on a row opens the client as a double click does.
  connect(DBGrid1, &ui::DataGrid::recordActivated, this, &TFormClient::DBGrid1DblClick);

  EditPoisk = new QLineEdit(this);
  EditPoisk->setObjectName(QStringLiteral("EditPoisk"));
  EditPoisk->setFrame(false);
  EditPoisk->setGeometry(10, 74, 200, 18);
  QPalette yellow = EditPoisk->palette();
  yellow.setColor(QPalette::Base, QColor(255, 255, 128));
  EditPoisk->setPalette(yellow);
  EditPoisk->setAccessibleName(QStringLiteral("Поиск по фамилии"));
  setUpList(day_.Table2(), DBGrid1, EditPoisk,
            {"NOMER", "FAMILIA", QStringLiteral("Клиента с такой фамилией нет"),
             QStringLiteral("Удалить клиента с картой - "), [this](const QString& text) {
               shop::shared().SearchText = s(text);
               Poisk(text);
             }});

  Label6 = label(this, "Label6", QStringLiteral("Всего клиентов:"), QRect(8, 378, 140, 16));
  LabelAll = valueLabel(this, "LabelAll", Label6, 60);
  Label2 = label(this, "Label2", QStringLiteral("Должников:"), QRect(8, 396, 140, 16));
  LabelDolg = valueLabel(this, "LabelDolg", Label2, 60);
  Label5 = label(this, "Label5", QStringLiteral("Сумма задолженности:"), QRect(8, 414, 140, 16));
  LabelDolgSumm = valueLabel(this, "LabelDolgSumm", Label5, 60);
  Label3 = label(this, "Label3", QStringLiteral("Клиентов со скидкой:"), QRect(376, 378, 140, 16));
  LabelSkidka = valueLabel(this, "LabelSkidka", Label3, 60);
  Label1 = label(this, "Label1", QStringLiteral("Кассет у клиентов:"), QRect(376, 396, 140, 16));
  Label4 = valueLabel(this, "Label4", Label1, 60);

  Button5 = button(this, "Button5", QStringLiteral("Поиск по карточке"), QRect(8, 440, 130, 25));
  Button2 = button(this, "Button2", QStringLiteral("Ввод новых"), QRect(146, 440, 112, 25));
  Button4 = button(this, "Button4", QStringLiteral("Удалить запись"), QRect(266, 440, 112, 25));
  Button1 = button(this, "Button1", QStringLiteral("Выход"), QRect(622, 440, 112, 25));
  setCancelButton(Button1);
  connect(Button5, &QPushButton::clicked, this, &TFormClient::Button5Click);
  connect(Button2, &QPushButton::clicked, this, &TFormClient::Button2Click);
  connect(Button4, &QPushButton::clicked, this, &TFormClient::Button4Click);
  connect(Button1, &QPushButton::clicked, this, &TFormClient::Button1Click);
}

void TFormClient::FormShow() {
  try {
    day_.Table2().open();
  } catch (const std::exception& e) {
    showStoreError(e);
    return;
  }
  Button4->setEnabled(shop::shared().AdminMode);
  abandonSearch();
  RadioGroup1->setItemIndex(0);
  RadioGroup2->setItemIndex(0);
  sort();
  countStatistics();
}

// One pass over all clients, counted at each opening only. An empty field reads as 0.
void TFormClient::countStatistics() {
  store::Table& t2 = day_.Table2();
  try {
    LabelAll->setNum(t2.recordCount());
    int debtors = 0, withDiscount = 0;
    int64_t cassettes = 0;
    store::Amount debt;
    for (t2.first(); !t2.eof(); t2.next()) {
      store::Amount balance = t2.amount("BALANS");
      if (balance < store::Amount()) {
        ++debtors;
        debt += balance;
      }
      if (t2.integer("SKIDKA") > 0) ++withDiscount;
      cassettes += t2.integer("KASSET");
    }
    t2.first();
    ClientListMark = t2.bookmark();
    LabelSkidka->setNum(withDiscount);
    LabelDolg->setNum(debtors);
    Label4->setText(QString::number(cassettes));
    LabelDolgSumm->setText(q(debt.text()));
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  DBGrid1->sync();
  DBGrid1->setFocus();
}

void TFormClient::sort() {
  int order = std::clamp(RadioGroup1->itemIndex(), 0, int(std::size(kOrders)) - 1);
  int shown = std::clamp(RadioGroup2->itemIndex(), 0, int(std::size(kFilters)) - 1);
  showView({kOrders[order], kFilters[shown]});
}

void TFormClient::Poisk(const QString& text) { searchList(text); }

bool TFormClient::FormKeyPress(QKeyEvent* event) { return quickSearchKey(event); }

void TFormClient::EditPoiskExit() { abandonSearch(); }

void TFormClient::RadioGroup1Click() { sort(); }

void TFormClient::RadioGroup2Click() { sort(); }

void TFormClient::Button1Click() { close(); }

void TFormClient::Button5Click() {
  QString card = services_.dialogs.input(this, QStringLiteral("Поиск по номеру карты"),
                                         QStringLiteral("Введите номер карты:"), QString());
  if (card == kReviewWord && shop::shared().AdminMode) {
    // The review leaves its own order and filter on the list until a radio item is chosen.
    windows_.FormSkidka->showModal();
    DBGrid1->sync();
    DBGrid1->setFocus();  // the next Enter opens a client, not the card search again
    return;
  }
  store::Table& t2 = day_.Table2();
  try {
    t2.open();
    // Among all clients; when none has the card, the current one stays.
    store::Bookmark before = t2.bookmark();
    t2.setFiltered(false);
    if (!t2.locate("NOMER", store::Value::text(s(card)), {.caseInsensitive = true, .partialKey = false})) {
      t2.gotoBookmark(before);
      services_.dialogs.information(this, QStringLiteral("Клиента с такой картой нет"));
    }
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  DBGrid1->sync();
  DBGrid1->setFocus();
}

void TFormClient::Button2Click() {
  ClientValues = TClientValues();
  ClientValues.Skidka = QStringLiteral("0");
  ClientValues.Balans = QStringLiteral("-20");  // a new client starts owing 20 roubles
  shop::shared().AddMode = true;
  openEditor();
}

// The client's values as the editor shows them.
static TClientValues valuesOf(const store::Table& t2) {
  return TClientValues{q(t2.text("NOMER")),     q(t2.text("FAMILIA")),   q(t2.text("NAME")),
                       q(t2.text("OTCHESTVO")), q(t2.text("SERIA")),     q(t2.text("PASPORT")),
                       q(t2.text("DATA_PASP")), q(t2.text("KEM_VYDAN")), q(t2.text("ADRES")),
                       q(t2.text("TELEFON")),   q(t2.text("SKIDKA")),    q(t2.amount("BALANS").text())};
}

void TFormClient::DBGrid1DblClick() {
  store::Table& t2 = day_.Table2();
  try {
    if (!t2.isOpen() || t2.isEmpty() || !t2.currentRecord()) return;
    ClientValues = valuesOf(t2);
  } catch (const std::exception& e) {
    showStoreError(e);
    return;
  }
  shop::shared().AddMode = false;
  openEditor();
}

// The editor works in stored order; the list comes back to the client it left, or stays on
// the new one, in the view the radio groups choose.
void TFormClient::openEditor() { editInEditor(*windows_.FormClProsm, ClientListMark, [this] { sort(); }); }

void TFormClient::Button4Click() { deleteCurrent(); }

// A change still pending on the client table (typed into the discount review) is written now;
// a record opened for editing with nothing changed in it is let go.
void TFormClient::FormClose() {
  store::Table& t2 = day_.Table2();
  try {
    if (t2.isOpen()) t2.checkBrowseMode();
  } catch (const std::exception& e) {
    showStoreError(e);
  }
}

bool TFormClient::PoiskNomer(const QString& card) {
  store::Table& t2 = day_.Table2();
  t2.open();
  t2.setFiltered(false);
  // The card is handed to the store as a value: every character of it is an ordinary one.
  return t2.locate("NOMER", store::Value::text(s(card)), {.caseInsensitive = true, .partialKey = false});
}

bool TFormClient::PoiskFam(const QString& familia, const QString& name, const QString& otchestvo,
                           const QString& pasport) {
  store::Table& t2 = day_.Table2();
  t2.open();
  t2.setFiltered(false);
  return t2.locate("Familia; Name; Otchestvo;Pasport;",
                   {store::Value::text(s(familia)), store::Value::text(s(name)), store::Value::text(s(otchestvo)),
                    store::Value::text(s(pasport))},
                   {.caseInsensitive = true, .partialKey = false});
}

bool TFormClient::SaveClient() {
  store::Table& t2 = day_.Table2();
  const TClientValues& v = ClientValues;
  const bool adding = shop::shared().AddMode;
  // Converted first: a value that names nothing stops the save before a record is touched.
  std::optional<store::Date> issued;
  if (!v.Data_Pasp.trimmed().isEmpty()) {
    issued = store::parseShortDate(s(v.Data_Pasp), services_.clock.now().year);
    if (!issued) {
      services_.dialogs.information(
          this, QStringLiteral("Даты выдачи паспорта «%1» нет в календаре. Клиент не записан.").arg(v.Data_Pasp));
      return false;
    }
  }
  store::Amount::Parsed balance = store::Amount::parse(s(v.Balans));
  if (!balance.amount) {
    services_.dialogs.information(this, QStringLiteral("Баланс «%1» — не сумма. Клиент не записан.").arg(v.Balans));
    return false;
  }
  try {
    t2.open();
    if (adding) {
      t2.append();
      t2.setInteger("KASSET", 0);
    } else {
      if (!t2.gotoBookmark(ClientListMark)) {
        services_.dialogs.information(this, QStringLiteral("Клиент, открытый из списка, не найден. Клиент не записан."));
        return false;
      }
      t2.edit();
    }
    t2.setText("NOMER", s(v.Nomer));
    t2.setText("FAMILIA", s(v.Familia));
    t2.setText("NAME", s(v.Name));
    t2.setText("OTCHESTVO", s(v.Otchestvo));
    t2.setText("SERIA", s(v.Seria));
    t2.setText("PASPORT", s(v.Pasport));
    t2.setDate("DATA_PASP", issued);
    t2.setText("KEM_VYDAN", s(v.Kem_Vydan));
    t2.setText("ADRES", s(v.Adres));
    t2.setText("TELEFON", s(v.Telefon));
    t2.setText("SKIDKA", s(v.Skidka));  // empty text leaves the discount blank
    t2.setAmount("BALANS", *balance.amount);
    t2.post();
  } catch (const store::RecordChanged& e) {
    t2.cancel();
    showStoreError(e);
    // The editor shows the client as the other counter left it (a payment there, say), so a
    // second «Запомнить» cannot write the balance read before over that change.
    try {
      if (t2.isOpen() && t2.gotoBookmark(ClientListMark)) ClientValues = valuesOf(t2);
    } catch (const std::exception&) {
      // The editor keeps what was typed; the next save is checked again.
    }
    return false;
  } catch (const std::exception& e) {
    // Nothing half-written stays behind: the record is as it was, or never was.
    if (t2.isOpen() && t2.state() != store::EditState::Browse) t2.cancel();
    showStoreError(e);
    return false;
  }
  if (adding) ClientListMark = {};
  return true;
}
