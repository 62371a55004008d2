// The discount review edits the client table in place. A change still pending when it
// closes is left to the client list, which writes it when it closes.
#include "clients/UnitSkidka.h"

#include <QPushButton>

#include "shop/shop_day.h"
#include "ui/dialogs.h"
#include "ui/edit_grid.h"
#include "ui/fonts.h"

namespace {
// More cassettes watched than this entitles a client to the accumulated discount.
const char* const kEntitled = "KassNakop>30";
}  // namespace

// The grid is bound to the day's own client table, the same one the client list shows, so the
// order, filter, current record and edits made here are shared with that list. The controls are
// built once; FormShow opens the table and resets the view at each opening.
TFormSkidka::TFormSkidka(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), day_(day), windows_(windows) {
  setObjectName(QStringLiteral("FormSkidka"));
  setWindowTitle(QStringLiteral("Просмотр накопительных скидок клиентов"));
  setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 11));
  setClientSize(742, 473);

  DBGrid1 = new ui::EditGrid(services_.dialogs, this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(8, 8, 726, 400);
  DBGrid1->setAccessibleName(QStringLiteral("Накопительные скидки клиентов"));
  // The two flags align cells and heading separately: the last two columns centre their figures
  // under a left-aligned title.
  auto column = [](const char* field, const char* title, int width, bool centred, bool titleCentred) {
    return ui::GridColumn{.field = QString::fromLatin1(field),
                          .title = QString::fromUtf8(title),
                          .widthChars = 16,  // the counters keep a width of their own
                          .widthPixels = width,
                          .alignment = centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter,
                          .titleAlignment = titleCentred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter};
  };
  DBGrid1->bind(&day_.Table2(),
                {column("NOMER", "Карта", 45, true, true), column("FAMILIA", "Фамилия", 126, false, true),
                 column("NAME", "Имя", 83, false, true), column("OTCHESTVO", "Отчество", 88, false, true),
                 column("TELEFON", "телефон", 57, true, true), column("BALANS", "Баланс", 48, true, true),
                 column("KASSET", "Кассет", 45, true, true), column("SKIDKA", "скидка", 39, true, true),
                 column("KASSNAKOP", "Просмотрено кассет", 0, true, false),
                 column("SUMMNAKOP", "Накопленная сумма", 0, true, false)});

  Button2 = new QPushButton(QStringLiteral("Показать клиентов, кому положена накопительная скидка"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setFont(ui::pixelFont(QStringLiteral("Times New Roman"), 16, true));
  Button2->setGeometry(8, 424, 560, 41);
  Button1 = new QPushButton(QStringLiteral("Выход"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(622, 432, 112, 25);
  setCancelButton(Button1);
  connect(Button1, &QPushButton::clicked, this, &TFormSkidka::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFormSkidka::Button2Click);
}

// Reports and returns without rethrowing, so the handlers go on to refresh the grid after a
// failure.
void TFormSkidka::showStoreError(const std::exception& e) { services_.dialogs.error(this, QString::fromStdString(e.what())); }

// Each opening starts from all clients in card order, whatever filter the client list or an
// earlier Button2Click left on the table.
void TFormSkidka::FormShow() {
  store::Table& t2 = day_.Table2();
  try {
    t2.open();
    t2.setOrder("NOMER");
    t2.setFiltered(false);
    // Comes after the order and the filter are set, so the first record is the lowest card among
    // all clients.
    t2.first();
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  DBGrid1->sync();
  DBGrid1->setFocus();
}

void TFormSkidka::Button2Click() {
  store::Table& t2 = day_.Table2();
  // A cell still being typed into is settled before the rows change under it; if that is refused,
  // the order and filter stay as they were.
  if (!DBGrid1->commitCell()) return;
  try {
    t2.setOrder("NOMER");
    t2.setCaseInsensitiveFilter(true);
    // The bound is strict: 30 cassettes leave a client out, 31 bring one in. The condition is set
    // before filtering is switched on, so a condition left by the client list is not applied in
    // between.
    t2.setFilterText(kEntitled);
    // Nothing in this window switches the filter off again except the next FormShow.
    t2.setFiltered(true);
  } catch (const std::exception& e) {
    showStoreError(e);
  }
  DBGrid1->sync();
}

void TFormSkidka::Button1Click() { close(); }

// Neither posts nor drops a pending change: the client list writes it when it closes.
void TFormSkidka::FormClose() {
  try {
    // The client list goes on using this table once the review returns.
    day_.Table2().open();
  } catch (const std::exception& e) {
    showStoreError(e);
  }
}
