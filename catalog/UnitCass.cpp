// The cassette catalogue window. It works on the main window's cassette table and leaves the
// order and filter it chose on it; only its date range is dropped when it closes.
#include "catalog/UnitCass.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "catalog/Unit5.h"
#include "catalog/UnitDate.h"
#include "catalog/UnitHit.h"
#include "platform/clock.h"
#include "shop/shared_state.h"
#include "shop/shop_day.h"
#include "store/store_error.h"
#include "store/values/date.h"
#include "ui/controls.h"
#include "ui/data_grid.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/list_view.h"
#include "ui/radio_group.h"

namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

store::Date today(const platform::Clock& clock) {
  platform::DateTime t = clock.now();
  return store::Date{t.year, t.month, t.day};
}

// The fields each "Сортировать по:" item orders by.
const char* const kOrders[] = {"BARCODE", "NAME", "POLKA", "POSTUP", "BRALI", "STUDIA", "VYDANO"};
// The conditions of the "Показать:" items; the first shows every cassette.
const char* const kFilters[] = {"",
                                "Brali>80",
                                "Mesto='склад'",
                                "Mesto<>'склад'",
                                "Mesto='залог'",
                                "Polka='новинки'",
                                "Mesto<>'склад'",
                                "Mesto<>'склад'"};
constexpr int kIssuedToday = 6;
constexpr int kIssuedBefore = 7;
constexpr int kByPopularity = 4;

// A whole number as the shop's date answers hold one: blanks before it allowed, digits only.
std::optional<int> wholeNumber(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos || text.size() - i > 4) return std::nullopt;
  int n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}




using ui::button;
using ui::label;

QLabel* valueLabel(QWidget* parent, const char* name, QLabel* caption, int width = 48) {
  return ui::valueLabel(parent, name, caption, width, QStringLiteral("0000"));
}

// A red that stands out from the window's grey 5.6:1, where pure red does 3.5:1.
void setRed(QLabel* l) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor(0xc0, 0x00, 0x00));
  l->setPalette(p);
}

}  // namespace

TFormCass::TFormCass(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent)
    : ui::ListForm(services.dialogs, parent), services_(services), day_(day), windows_(windows) {
  setObjectName(QStringLiteral("FormCass"));
  setWindowTitle(QStringLiteral("Просмотр кассет"));
  setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 11));
  setClientSize(742, 471);
  setKeyPreview(true);  // the quick search sees every typed character first
  buildControls();
}

void TFormCass::buildControls() {
  RadioGroup1 = new ui::RadioGroup(
      QStringLiteral("Сортировать по:"),
      {QStringLiteral("по коду"), QStringLiteral("по названию"), QStringLiteral("по полкам"),
       QStringLiteral("по дате поступления"), QStringLiteral("по популярности"),
       QStringLiteral("по студиям"), QStringLiteral("по дате последней выдачи")},
      this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->setColumns(2);
  RadioGroup1->setGeometry(2, 4, 364, 92);
  RadioGroup2 = new ui::RadioGroup(
      QStringLiteral("Показать:"),
      {QStringLiteral("все"), QStringLiteral("\"затертые\""), QStringLiteral("свободные"),
       QStringLiteral("на руках"), QStringLiteral("выданные под залог"),
       QStringLiteral("на полке \"новинки\""), QStringLiteral("выданные сегодня"),
       QStringLiteral("выданные ранее")},
      this);
  RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
  RadioGroup2->setColumns(2);
  RadioGroup2->setGeometry(374, 4, 366, 92);
  connect(RadioGroup1, &ui::RadioGroup::clicked, this, &TFormCass::RadioGroup1Click);
  connect(RadioGroup2, &ui::RadioGroup::clicked, this, &TFormCass::RadioGroup2Click);

  Label8 = label(this, "Label8",
                 QStringLiteral("Щелкните на пустом месте чтобы увидеть дневную выручку в выделенном месте"),
                 QRect(8, 100, 726, 16));
  Label8->setAccessibleDescription(QStringLiteral("С клавиатуры - клавиша F9"));
  setRed(Label8);

  DBGrid1 = new ui::DataGrid(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(2, 120, 738, 248);  // the ten columns and the scroll bar, edge to edge
  const QColor skyBlue(166, 202, 240);
  ui::GridColumn name = ui::pixelColumn("NAME", "Название", 251, true);
  name.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  name.background = skyBlue;
  DBGrid1->bind(&day_.Table1(),
                {ui::pixelColumn("BARCODE", "Код", 46, true), name, ui::pixelColumn("PRICE", "Цена", 30, true),
                 ui::pixelColumn("SROK", "Срок", 25, true), ui::pixelColumn("POLKA", "Полка", 99, true),
                 ui::pixelColumn("STUDIA", "Студия", 66, true), ui::pixelColumn("BRALI", "Брали", 32, true),
                 ui::pixelColumn("POSTUP", "Поступление", 59, true), ui::pixelColumn("MESTO", "Место", 46, true),
                 ui::pixelColumn("VYDANO", "Дата выдачи", 65, true)});
  DBGrid1->setAccessibleName(QStringLiteral("Кассеты"));
  // The hint is never shown as a tooltip; a screen reader tells it.
  DBGrid1->setAccessibleDescription(QStringLiteral("Для редактирования - двойной щелчок или Ctrl+Enter"));
  connect(DBGrid1, &ui::DataGrid::recordActivated, this, &TFormCass::DBGrid1DblClick);

  EditPoisk = new QLineEdit(this);
  EditPoisk->setObjectName(QStringLiteral("EditPoisk"));
  EditPoisk->setFrame(false);
  EditPoisk->setGeometry(4, 122, 250, 18);
  QPalette yellow = EditPoisk->palette();
  yellow.setColor(QPalette::Base, QColor(255, 255, 128));
  EditPoisk->setPalette(yellow);
  EditPoisk->setAccessibleName(QStringLiteral("Поиск по названию"));
  setUpList(day_.Table1(), DBGrid1, EditPoisk,
            {"BARCODE", "NAME", QStringLiteral("Такой кассеты нет"), QStringLiteral("Удалить запись с кодом - "),
             [this](const QString& text) {
               shop::shared().SearchText = text.toStdString();
               Poisk(text);
             }});

  // The statistics: three columns of a caption and its number.
  Label3 = label(this, "Label3", QStringLiteral("Кассет на руках:"), QRect(8, 376, 124, 16));
  LabelRuki = valueLabel(this, "LabelRuki", Label3);
  Label2 = label(this, "Label2", QStringLiteral("Кассет на складе:"), QRect(8, 396, 124, 16));
  LabelSklad = valueLabel(this, "LabelSklad", Label2);
  Label6 = label(this, "Label6", QStringLiteral("Всего кассет:"), QRect(8, 416, 124, 16));
  LabelAll = valueLabel(this, "LabelAll", Label6);
  Label4 = label(this, "Label4", QStringLiteral("Выдано за сегодня:"), QRect(200, 376, 136, 16));
  LabelVydano = valueLabel(this, "LabelVydano", Label4);
  Label12 = label(this, "Label12", QStringLiteral("Просроченных кассет:"), QRect(200, 396, 136, 16));
  LabelProsr = valueLabel(this, "LabelProsr", Label12);
  Label5 = label(this, "Label5", QStringLiteral("Кассет по сортировке"), QRect(404, 376, 140, 16));
  LabelSumma = valueLabel(this, "LabelSumma", Label5, 72);
  setRed(LabelSumma);
  Label1 = label(this, "Label1", QStringLiteral("Сумма по сортировке"), QRect(404, 396, 140, 16));
  Label7 = valueLabel(this, "Label7", Label1, 72);

  Button2 = button(this, "Button2", QStringLiteral("Ввод новых"), QRect(8, 438, 112, 25));
  Button4 = button(this, "Button4", QStringLiteral("Удалить запись"), QRect(128, 438, 112, 25));
  Button3 = button(this, "Button3", QStringLiteral("Новинки"), QRect(248, 438, 112, 25));
  Button1 = button(this, "Button1", QStringLiteral("Выход"), QRect(622, 438, 112, 25));
  setCancelButton(Button1);
  connect(Button1, &QPushButton::clicked, this, &TFormCass::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFormCass::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TFormCass::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TFormCass::Button4Click);
}

void TFormCass::FormShow() {
  store::Table& t1 = day_.Table1();
  try {
    t1.open();
  } catch (const std::exception& e) {
    showStoreError(e);
    return;
  }
  DBGrid1->setFocus();
  bool admin = shop::shared().AdminMode;
  Button2->setEnabled(admin);
  Button4->setEnabled(admin);
  abandonSearch();
  RadioGroup1->setItemIndex(0);
  RadioGroup2->setItemIndex(0);
  Sort();
  countStatistics();
}

// One pass over the whole table. "Out" is a plain comparison, letter case significant, where
// the "свободные" view ignores case: a MESTO of "Склад" counts as out here.
void TFormCass::countStatistics() {
  store::Table& t1 = day_.Table1();
  try {
    int all = t1.recordCount();
    const store::Date now = today(services_.clock);
    int out = 0, issuedToday = 0, overdue = 0;
    // Read in stored order, front to back: the counts are the same in any order, and a large
    // table walked in code order waits on memory at every record.
    const int mesto = t1.fieldIndex("MESTO"), vydano = t1.fieldIndex("VYDANO"), srok = t1.fieldIndex("SROK");
    const std::optional<std::string> shelf = t1.encodedText("склад");
    t1.scan([&](const store::Table::RecordReader& r) {
      const bool isOut = !r.textIs(mesto, shelf);
      const std::optional<store::Date> issued = r.date(vydano);
      if (isOut) ++out;
      if (issued == now) ++issuedToday;
      if (isOut && issued) {
        int days = int(r.amount(srok).roundedRoubles());  // whole days, halves to even
        if (now > issued->addDays(days)) ++overdue;
      }
    });
    t1.first();
    LabelAll->setNum(all);
    LabelRuki->setNum(out);
    LabelSklad->setNum(all - out);
    LabelVydano->setNum(issuedToday);
    LabelProsr->setNum(overdue);
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  DBGrid1->sync();
}

void TFormCass::Sort() {
  store::Table& t1 = day_.Table1();
  int order = std::clamp(RadioGroup1->itemIndex(), 0, int(std::size(kOrders)) - 1);
  int shown = std::clamp(RadioGroup2->itemIndex(), 0, int(std::size(kFilters)) - 1);
  bool byIssue = shown == kIssuedToday || shown == kIssuedBefore;
  ui::ListView view{byIssue ? "VYDANO" : kOrders[order], kFilters[shown]};
  bool done = showView(view, [&] {
    if (!byIssue) return;
    store::Date now = today(services_.clock);
    if (shown == kIssuedToday) {
      t1.setRange({store::Value::date(now), true}, store::RangeBound{store::Value::date(now), true});
    } else {
      // A blank date sorts below every date: starting just above it takes every filled one.
      t1.setRange({store::Value(), false}, store::RangeBound{store::Value::date(now), false});
    }
    store::Amount sum;
    const int price = t1.fieldIndex("PRICE");
    t1.scan([&](const store::Table::RecordReader& r) { sum += r.amount(price); });
    Label7->setText(q(sum.text()));
  });
  if (done) LabelSumma->setNum(t1.recordCount());
}

void TFormCass::Poisk(const QString& text) { searchList(text); }

// Enter on the grid outside a search only leaves the focus there: it opens no editor. From
// the keyboard Ctrl+Enter on the grid edits the cassette, as a double click does, and F9
// shows the day's takings, as a click on the bare window does.
bool TFormCass::FormKeyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_F9 && event->modifiers() == Qt::NoModifier) {
    FormClick();
    return true;
  }
  bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & Qt::ControlModifier) && DBGrid1->hasFocus()) {
    DBGrid1DblClick();
    return true;
  }
  if (quickSearchKey(event)) return true;
  return enter && DBGrid1->hasFocus();
}

// The quick search runs it itself whenever its box loses the focus.
void TFormCass::EditPoiskExit() { abandonSearch(); }

void TFormCass::RadioGroup1Click() { Sort(); }

void TFormCass::RadioGroup2Click() { Sort(); }

// Only a click on the bare window: labels and the grid pass their clicks on to it.
void TFormCass::mouseReleaseEvent(QMouseEvent* event) {
  ui::ModalForm::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      !childAt(event->position().toPoint()))
    FormClick();
}

void TFormCass::FormClick() { LabelSumma->setText(q(shop::shared().DayCash.text())); }

void TFormCass::Button1Click() { close(); }

void TFormCass::Button4Click() { deleteCurrent(); }

void TFormCass::FormClose() {
  store::Table& t1 = day_.Table1();
  try {
    t1.cancelRange();
    if (t1.isOpen() && t1.state() != store::EditState::Browse) t1.post();
  } catch (const std::exception& e) {
    showStoreError(e);
  }
}

void TFormCass::Button2Click() {
  shop::SharedState& s = shop::shared();
  s.AddMode = true;
  CassValues = TCassValues{};
  CassValues.Srok = QStringLiteral("1");
  CassValues.Postup = q(today(services_.clock).shortText());
  openEditor();
}

// The cassette's values as the editor shows them.
static TCassValues valuesOf(const store::Table& t1) {
  return TCassValues{q(t1.text("BARCODE")), q(t1.text("NAME")),  q(t1.text("PRICE")), q(t1.text("SROK")),
                     q(t1.text("POLKA")),   q(t1.text("STUDIA")), q(t1.text("POSTUP"))};
}

void TFormCass::DBGrid1DblClick() {
  store::Table& t1 = day_.Table1();
  try {
    if (!t1.isOpen() || t1.isEmpty() || !shop::shared().AdminMode) return;
    CassValues = valuesOf(t1);
  } catch (const std::exception& e) {
    showStoreError(e);
    return;
  }
  shop::shared().AddMode = false;
  openEditor();
}

// The editor works in stored order; the list comes back to the cassette it left, or to the
// new one, in the view the radio groups choose.
void TFormCass::openEditor() { editInEditor(*windows_.Form5, CassListMark, [this] { Sort(); }); }

bool TFormCass::ProvCode(const QString& code) {
  store::Table& t1 = day_.Table1();
  bool wasOpen = t1.isOpen();
  bool found = false;
  try {
    t1.open();
    t1.setFiltered(false);
    found = t1.locate("BARCODE", code.toStdString(), {.caseInsensitive = true, .partialKey = false});
    if (!wasOpen) t1.close();
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  return found;
}

bool TFormCass::SaveBase() {
  store::Table& t1 = day_.Table1();
  const TCassValues& v = CassValues;
  try {
    t1.open();
    if (shop::shared().AddMode) {
      t1.append();
      t1.setText("MESTO", "склад");
      t1.setInteger("BRALI", 0);
      CassListMark = {};
    } else {
      if (!t1.gotoBookmark(CassListMark)) return false;
      t1.edit();
    }
    t1.setText("BARCODE", v.Barcode.toStdString());
    t1.setText("NAME", v.Name.toStdString());
    t1.setText("PRICE", v.Price.toStdString());
    t1.setText("SROK", v.Srok.toStdString());
    t1.setText("POLKA", v.Polka.toStdString());
    t1.setText("STUDIA", v.Studia.toStdString());
    t1.setText("POSTUP", v.Postup.toStdString());
    t1.post();
  } catch (const store::RecordChanged& e) {
    t1.cancel();
    showStoreError(e);
    // The editor shows the cassette as the other counter left it, so a second «Запомнить»
    // cannot write the values read before over that change.
    try {
      if (t1.isOpen() && t1.gotoBookmark(CassListMark)) CassValues = valuesOf(t1);
    } catch (const std::exception&) {
      // The editor keeps what was typed; the next save is checked again.
    }
    return false;
  } catch (const std::exception& e) {
    // Nothing half-written stays behind: the record is as it was, or never was.
    if (t1.isOpen() && t1.state() != store::EditState::Browse) t1.cancel();
    showStoreError(e);
    return false;
  }
  return true;
}

void TFormCass::Button3Click() {
  shop::SharedState& s = shop::shared();
  s.DateAnswer = "-";
  windows_.DataDlg->showModal();
  if (s.DateAnswer == "-") return;
  if (s.DateAnswer == "00.00.00") {
    RadioGroup1->setItemIndex(kByPopularity);
    RadioGroup2->setItemIndex(0);
    Sort();
    windows_.FormHit->showModal();
    return;
  }
  // A day above 31 or a month above 12 ends the command without a word; a day of 00 or an
  // impossible date is told.
  const std::string& answer = s.DateAnswer;
  std::string_view text(answer);
  if (wholeNumber(text.substr(0, 2)).value_or(32) > 31) return;
  if (wholeNumber(text.substr(std::min<size_t>(3, text.size()), 2)).value_or(13) > 12) return;
  auto date = store::parseShortDate(answer, today(services_.clock).year);
  if (!date) {
    services_.dialogs.error(this, QStringLiteral("'%1' is not a valid date").arg(q(answer)));
    return;
  }
  store::Table& t1 = day_.Table1();
  try {
    t1.open();
    t1.setOrder("POSTUP");
    t1.cancelRange();
    t1.setRange({store::Value::date(*date), true}, std::nullopt);
    t1.first();
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  DBGrid1->sync();
}
