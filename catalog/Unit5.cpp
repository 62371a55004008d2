// The cassette editor. Its values come from the catalogue's CassValues and go back there;
// the catalogue's SaveBase writes them, and ProvCode tells whether a new code is taken.
#include "catalog/Unit5.h"

#include <limits>
#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "catalog/UnitCass.h"
#include "shop/shared_state.h"
#include "shop/shop_day.h"
#include "ui/dialogs.h"
#include "ui/field_boxes.h"
#include "ui/fonts.h"
#include "ui/text_box.h"
#include "ui/up_down.h"

namespace {

// The fixed limits "Запомнить" holds the values to; the arrows offer narrower ones.
constexpr int kMaxPrice = 100;
// Both limits are inclusive: a price of 100 or a period of 30 still passes, 101 or 31 does not.
constexpr int kMaxPeriod = 30;

// The whole number a box holds, -1 when it holds anything else (a fraction, nothing, letters).
int wholeNumberOrMinusOne(const QString& text) {
  // Only leading blanks are forgiven: " 12" gives 12, while "12 " ends on a character that is no
  // digit and gives -1.
  QString t = text;
  while (t.startsWith(QLatin1Char(' '))) t.remove(0, 1);
  // The reads of t[0] below need at least one character.
  if (t.isEmpty()) return -1;
  int i = (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) ? 1 : 0;
  // A sign with no digit after it is not a number.
  if (i == t.size()) return -1;
  long long n = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9')) return -1;
    n = n * 10 + (t[i].unicode() - '0');
    // Checked after each digit, so n is never above the int maximum when it is multiplied by ten,
    // and a long long cannot overflow however many digits are typed.
    if (n > std::numeric_limits<int>::max()) return -1;
  }
  // A typed "-5" comes back as -5, so callers must test for anything below zero, not for -1 alone;
  // "-0" counts as 0.
  return t[0] == QLatin1Char('-') ? int(-n) : int(n);
}

// CassValues hold at most 255 characters each.
QString cut(const QString& text) { return text.left(255); }

}  // namespace

TForm5::TForm5(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), day_(day), windows_(windows) {
  setObjectName(QStringLiteral("Form5"));
  setWindowTitle(QStringLiteral("Редактирование кассет"));
  setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 11));
  setClientSize(408, 210);

  auto caption = [this](const char* name, const QString& text, int x, int y, int width) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, width, 16);
    return l;
  };
  auto textBox = [this](const char* name, QLabel* label, int limit, QRect geometry) {
    auto* e = new ui::TextBox(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setTypingLimit(limit);
    e->setGeometry(geometry);
    label->setBuddy(e);
    return e;
  };
  Label1 = caption("Label1", QStringLiteral("Номер (код) кассеты"), 8, 8, 128);
  Edit1 = textBox("Edit1", Label1, 10, QRect(8, 24, 120, 21));
  Label2 = caption("Label2", QStringLiteral("Название"), 144, 8, 256);
  Edit2 = textBox("Edit2", Label2, 40, QRect(144, 24, 256, 21));

  Label3 = caption("Label3", QStringLiteral("Цена"), 8, 54, 64);
  Edit3 = new QLineEdit(this);
  Edit3->setObjectName(QStringLiteral("Edit3"));
  Edit3->setGeometry(8, 70, 48, 21);
  Label3->setBuddy(Edit3);
  UpDown2 = new ui::UpDown(Edit3, 0, 30, 1, this);
  UpDown2->setObjectName(QStringLiteral("UpDown2"));
  UpDown2->setGeometry(56, 70, 16, 21);

  Label4 = caption("Label4", QStringLiteral("Срок"), 96, 54, 64);
  Edit4 = new QLineEdit(this);
  Edit4->setObjectName(QStringLiteral("Edit4"));
  Edit4->setReadOnly(true);  // set only with the arrows
  Edit4->setGeometry(96, 70, 40, 21);
  Label4->setBuddy(Edit4);
  UpDown1 = new ui::UpDown(Edit4, 1, 5, 1, this);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  UpDown1->setGeometry(136, 70, 16, 21);

  Label7 = caption("Label7", QStringLiteral("Дата поступления"), 176, 54, 120);
  Edit7 = new QLineEdit(this);
  Edit7->setObjectName(QStringLiteral("Edit7"));
  Edit7->setReadOnly(true);
  Edit7->setEnabled(false);  // the arrival date is never changed here
  Edit7->setGeometry(176, 70, 96, 21);
  Label7->setBuddy(Edit7);

  Label5 = caption("Label5", QStringLiteral("Полка"), 8, 100, 192);
  Edit5 = textBox("Edit5", Label5, 30, QRect(8, 116, 192, 21));
  Label6 = caption("Label6", QStringLiteral("Студия"), 208, 100, 192);
  Edit6 = textBox("Edit6", Label6, 20, QRect(208, 116, 192, 21));

  auto button = [this](const char* name, const QString& text, int x) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, 170, 120, 28);
    return b;
  };
  Button1 = button("Button1", QStringLiteral("Запомнить"), 8);
  Button2 = button("Button2", QStringLiteral("Очистить"), 144);
  Button4 = button("Button4", QStringLiteral("Выход"), 280);
  setCancelButton(Button4);
  connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm5::Button2Click);
  connect(Button4, &QPushButton::clicked, this, &TForm5::Button4Click);
  // Built last, since it keeps the boxes and labels made above. Edit7 is left out because nothing
  // can be typed there.
  fieldBoxes_ = std::make_unique<ui::FieldBoxes>(std::vector<ui::FieldBox>{
      {Edit1, Label1, "BARCODE"}, {Edit2, Label2, "NAME"}, {Edit3, Label3, "PRICE"},
      {Edit4, Label4, "SROK"}, {Edit5, Label5, "POLKA"}, {Edit6, Label6, "STUDIA"}});
}

// Defined here, where ui::FieldBoxes is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TForm5::~TForm5() = default;

void TForm5::FormShow() {
  bool adding = shop::shared().AddMode;
  setWindowTitle(adding ? QStringLiteral("Ввод новых кассет") : QStringLiteral("Редактирование кассет"));
  Button2->setEnabled(adding);
  store::Table& t1 = day_.Table1();
  // Taken before the close below, while the table still has a current cassette to come back to.
  CassEditMark = t1.isOpen() ? t1.bookmark() : store::Bookmark{};
  fieldBoxes_->takeWidths(t1);
  try {
    t1.close();  // the catalogue's grid stays empty while the editor is open
  } catch (const std::exception& e) {
    services_.dialogs.error(this, QString::fromStdString(e.what()));
  }
  Edit1->setFocus();
  showValues();
}

// Runs when the window is shown and again after a failed save, when SaveBase may have replaced
// CassValues with the cassette as it now stands.
void TForm5::showValues() {
  const TCassValues& v = windows_.FormCass->CassValues;
  Edit1->setText(v.Barcode);
  Edit2->setText(v.Name);
  Edit3->setText(v.Price);
  Edit4->setText(v.Srok);
  Edit5->setText(v.Polka);
  Edit6->setText(v.Studia);
  Edit7->setText(v.Postup);
}

void TForm5::refuse(const QString& message, QLineEdit* box) {
  services_.dialogs.information(this, message);
  box->setFocus();
}

// Checks run from the cheapest to those that need the table, and the first failure ends the
// command with the focus on its box. Nothing reaches CassValues or the table until the question is
// answered Yes.
void TForm5::Button1Click() {
  int price = wholeNumberOrMinusOne(Edit3->text());
  int period = wholeNumberOrMinusOne(Edit4->text());
  const QString empty = QStringLiteral("Заполните все поля!");
  // Price and period are not in this list: left empty they read as -1 and are refused by the range
  // checks below, with the other message.
  for (ui::TextBox* box : {Edit1, Edit2, Edit5, Edit6})
    if (box->text().isEmpty()) return refuse(empty, box);
  // "12.5" reads as -1 and is refused like 101, so only whole prices from 0 to 100 get through.
  if (price < 0 || price > kMaxPrice) return refuse(QStringLiteral("Неверные данные!"), Edit3);
  // The box is read-only, but a cassette's stored period may lie beyond the arrows' 1 to 5; a
  // stored 10 is accepted here unchanged.
  if (period < 0 || period > kMaxPeriod) return refuse(QStringLiteral("Неверные данные!"), Edit4);
  TFormCass& cass = *windows_.FormCass;
  // Asked only for a new cassette: one being edited is in the table already, and ProvCode would
  // find its own code.
  if (shop::shared().AddMode && cass.ProvCode(Edit1->text()))
    return refuse(QStringLiteral("Кассета с  таким кодом уже есть!"), Edit1);
  // Uses the field widths read in FormShow, as the table is closed by now.
  if (auto misfit = fieldBoxes_->firstMisfit()) return refuse(misfit->message, misfit->box);
  QString question = QStringLiteral("Подтвердите запись данных:\r\nкод ") + Edit1->text() +
                     QStringLiteral("\r\nназвание: ") + Edit2->text() + QStringLiteral("\r\nцена - ") +
                     Edit3->text() + QStringLiteral(" руб. за ") + Edit4->text() + QStringLiteral(" сут.") +
                     QStringLiteral("\r\nполка: ") + Edit5->text() + QStringLiteral("\r\nстудия: ") +
                     Edit6->text();
  if (!services_.dialogs.confirm(this, question)) return;
  // SaveBase takes no arguments and reads CassValues, so they must be filled first. The arrival
  // date goes back as it was shown.
  cass.CassValues = TCassValues{cut(Edit1->text()), cut(Edit2->text()), cut(Edit3->text()),
                                cut(Edit4->text()), cut(Edit5->text()), cut(Edit6->text()),
                                cut(Edit7->text())};
  if (!cass.SaveBase()) {
    // The store's refusal was shown; the values stay to be mended, or show the cassette as
    // another counter changed it meanwhile.
    showValues();
    return;
  }
  close();
}

// The arrival date in Edit7 stays. The casts give the list a single element type, as ui::TextBox
// and QLineEdit pointers are mixed in it.
void TForm5::Button2Click() {
  for (QLineEdit* box : {static_cast<QLineEdit*>(Edit1), static_cast<QLineEdit*>(Edit2), Edit3, Edit4,
                         static_cast<QLineEdit*>(Edit5), static_cast<QLineEdit*>(Edit6)})
    box->clear();
}

// Leaves without saving: CassValues and the table's records are untouched, and the table returns
// to the cassette that was current when the editor opened, in either mode. A store error is shown
// and the window closes all the same.
void TForm5::Button4Click() {
  store::Table& t1 = day_.Table1();
  try {
    t1.open();
    t1.gotoBookmark(CassEditMark);
  } catch (const std::exception& e) {
    services_.dialogs.error(this, QString::fromStdString(e.what()));
  }
  close();
}

void TForm5::FormClose() {
  store::Table& t1 = day_.Table1();
  try {
    t1.open();
    // When adding, the position is left alone, so a cassette just saved is not abandoned for the
    // one that was current before it.
    if (!shop::shared().AddMode) t1.gotoBookmark(CassEditMark);
  } catch (const std::exception& e) {
    services_.dialogs.error(this, QString::fromStdString(e.what()));
  }
}
