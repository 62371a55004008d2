// The takings window. Qt Charts draws the bars; everything they show comes from
// journal/takings, which reads the day files and counts their entries.
#include "journal/UnitTakings.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolTip>
#include <QValueAxis>

#include "platform/clock.h"
#include "ui/controls.h"
#include "ui/fonts.h"

namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

double roubles(const store::Amount& a) { return double(a.units()) / double(store::Amount::kScale); }

// A chart of one series of bars, with no legend, no animation and a plain background.
QChart* barChart(QBarSet* set, QBarCategoryAxis*& categories, QValueAxis*& values) {
  auto* series = new QBarSeries();
  series->append(set);
  series->setBarWidth(0.8);
  auto* chart = new QChart();
  chart->addSeries(series);
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->setBackgroundRoundness(0);
  categories = new QBarCategoryAxis();
  values = new QValueAxis();
  values->setLabelFormat(QStringLiteral("%.0f"));
  // Small enough for "31" under every day and "дек 26" under every month.
  QFont small = ui::pixelFont(QStringLiteral("Arial"), 10);
  categories->setLabelsFont(small);
  values->setLabelsFont(small);
  QFont title = ui::pixelFont(QStringLiteral("Arial"), 12, true);
  chart->setTitleFont(title);
  chart->addAxis(categories, Qt::AlignBottom);
  chart->addAxis(values, Qt::AlignLeft);
  series->attachAxis(categories);
  series->attachAxis(values);
  return chart;
}

// The upper end of the value axis: a round figure above the highest bar.
double axisTop(double highest) {
  if (highest <= 0) return 100;
  double step = 1;
  while (step * 10 <= highest) step *= 10;
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (step * m >= highest * 1.05) return step * m;
  return step * 10;
}

}  // namespace

TFormTakings::TFormTakings(const shop::Services& services, std::filesystem::path dayDir, QWidget* parent)
    : ui::ModalForm(parent), services_(services), book_(std::move(dayDir)) {
  setObjectName(QStringLiteral("FormTakings"));
  setWindowTitle(QStringLiteral("Выручка"));
  setClientSize(780, 640);

  ButtonPrev = ui::button(this, "ButtonPrev", QStringLiteral("◀"), {8, 8, 32, 27});
  ButtonPrev->setAccessibleName(QStringLiteral("Предыдущий месяц"));
  ButtonPrev->setToolTip(QStringLiteral("Предыдущий месяц"));
  LabelMonth = ui::label(this, "LabelMonth", QString(), {44, 8, 180, 27});
  LabelMonth->setAlignment(Qt::AlignCenter);
  QFont bold = LabelMonth->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  LabelMonth->setFont(bold);
  ButtonNext = ui::button(this, "ButtonNext", QStringLiteral("▶"), {228, 8, 32, 27});
  ButtonNext->setAccessibleName(QStringLiteral("Следующий месяц"));
  ButtonNext->setToolTip(QStringLiteral("Следующий месяц"));
  LabelTotal = ui::label(this, "LabelTotal", QStringLiteral("Выручка за месяц:"), {290, 8, 140, 27});
  LabelTotalValue = ui::valueLabel(this, "LabelTotalValue", LabelTotal, 200, QString());
  LabelTotalValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LabelTotalValue->setFont(bold);

  buildCharts();

  TableDays = new QTableWidget(this);
  TableDays->setObjectName(QStringLiteral("TableDays"));
  TableDays->setAccessibleName(QStringLiteral("Выручка и записи журнала по дням"));
  TableDays->setGeometry(8, 442, 764, 156);
  TableDays->setColumnCount(int(journal::tableHeadings().size()));
  QStringList headings;
  for (const std::string& h : journal::tableHeadings()) headings << q(h);
  TableDays->setHorizontalHeaderLabels(headings);
  TableDays->verticalHeader()->hide();
  TableDays->verticalHeader()->setDefaultSectionSize(22);
  TableDays->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableDays->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Each heading whole (the widths are measured once the table is filled); what is left goes
  // to the last column.
  TableDays->horizontalHeader()->setStretchLastSection(true);
  auto* copy = new QShortcut(QKeySequence::Copy, TableDays);
  copy->setContext(Qt::WidgetWithChildrenShortcut);
  connect(copy, &QShortcut::activated, this, &TFormTakings::copySelectedRows);

  LabelDamaged = ui::label(this, "LabelDamaged", QString(), {8, 606, 560, 27});
  LabelDamaged->setStyleSheet(QStringLiteral("color: rgb(160, 0, 0);"));
  LabelDamaged->setWordWrap(true);
  ButtonCopy = ui::button(this, "ButtonCopy", QStringLiteral("Копировать"), {576, 606, 100, 27});
  ButtonCopy->setToolTip(QStringLiteral("Таблица месяца в буфер обмена, для таблицы или письма"));
  ButtonClose = ui::button(this, "ButtonClose", QStringLiteral("Закрыть"), {684, 606, 88, 27});
  setCancelButton(ButtonClose);
  setDefaultButton(ButtonClose);

  connect(ButtonPrev, &QPushButton::clicked, this, &TFormTakings::ButtonPrevClick);
  connect(ButtonNext, &QPushButton::clicked, this, &TFormTakings::ButtonNextClick);
  connect(ButtonCopy, &QPushButton::clicked, this, &TFormTakings::ButtonCopyClick);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
}

TFormTakings::~TFormTakings() = default;

void TFormTakings::buildCharts() {
  DaySet = new QBarSet(QStringLiteral("Выручка, руб."), this);
  DaySet->setColor(QColor(40, 120, 160));
  ChartDays = new QChartView(barChart(DaySet, dayAxis_, dayValues_), this);
  ChartDays->chart()->setTitle(QStringLiteral("Выручка по дням, руб."));
  ChartDays->setObjectName(QStringLiteral("ChartDays"));
  ChartDays->setAccessibleName(QStringLiteral("Выручка по дням"));
  ChartDays->setGeometry(8, 42, 764, 230);
  connect(DaySet, &QBarSet::hovered, this, [this](bool on, int index) {
    if (on) QToolTip::showText(QCursor::pos(), barToolTip(index + 1), ChartDays);
    else QToolTip::hideText();
  });

  MonthSet = new QBarSet(QStringLiteral("Выручка за месяц, руб."), this);
  MonthSet->setColor(QColor(110, 150, 60));
  ChartMonths = new QChartView(barChart(MonthSet, monthAxis_, monthValues_), this);
  ChartMonths->chart()->setTitle(QStringLiteral("Выручка по месяцам, руб."));
  ChartMonths->setObjectName(QStringLiteral("ChartMonths"));
  ChartMonths->setAccessibleName(QStringLiteral("Выручка по месяцам за год"));
  ChartMonths->setGeometry(8, 278, 764, 158);
  connect(MonthSet, &QBarSet::hovered, this, [this](bool on, int index) {
    if (!on || index < 0 || index >= int(months_.size())) return QToolTip::hideText();
    auto [y, m] = months_[size_t(index)];
    QToolTip::showText(QCursor::pos(),
                       q(journal::monthTitle(y, m) + ": " + monthTotals_[size_t(index)].text() + " руб."), ChartMonths);
  });
  // A month's bar opens that month above.
  connect(MonthSet, &QBarSet::clicked, this, [this](int index) {
    if (index >= 0 && index < int(months_.size())) showMonth(months_[size_t(index)].first, months_[size_t(index)].second);
  });
}

void TFormTakings::FormShow() {
  book_.forget();  // today's file has grown since the last showing
  platform::DateTime now = services_.clock.now();
  showMonth(now.year, now.month);
}

const journal::MonthTakings& TFormTakings::month() const {
  return const_cast<journal::TakingsBook&>(book_).month(year_, month_);
}

void TFormTakings::showMonth(int year, int month) {
  year_ = year;
  month_ = month;
  const journal::MonthTakings& m = book_.month(year, month);
  LabelMonth->setText(q(journal::monthTitle(year, month)));
  LabelTotalValue->setText(q(m.total.text() + " руб."));
  platform::DateTime now = services_.clock.now();
  ButtonNext->setEnabled(year * 12 + month < now.year * 12 + now.month);

  QStringList days;
  QList<qreal> values;
  double highest = 0;
  for (const journal::DayTakings& d : m.days) {
    days << QString::number(d.date.day);
    double v = d.hasFile ? roubles(d.takings) : 0;  // no file: no bar
    values << v;
    highest = std::max(highest, v);
  }
  DaySet->remove(0, DaySet->count());
  DaySet->append(values);
  // Laying out the axis labels is what costs most: they are set only when the month's length differs.
  if (dayAxis_->count() != days.size()) dayAxis_->setCategories(days);
  dayValues_->setRange(0, axisTop(highest));

  months_ = journal::twelveMonthsTo(year, month);
  monthTotals_.clear();
  QStringList labels;
  QList<qreal> totals;
  highest = 0;
  for (auto [y, mo] : months_) {
    const journal::MonthTakings& each = book_.month(y, mo);
    monthTotals_.push_back(each.total);
    labels << q(journal::monthLabel(y, mo));
    totals << roubles(each.total);
    highest = std::max(highest, roubles(each.total));
  }
  MonthSet->remove(0, MonthSet->count());
  MonthSet->append(totals);
  monthAxis_->setCategories(labels);
  monthValues_->setRange(0, axisTop(highest));

  fillTable(m);
  showDamaged();
}

void TFormTakings::fillTable(const journal::MonthTakings& m) {
  TableDays->clearContents();
  TableDays->setRowCount(int(m.days.size()));
  for (int row = 0; row < int(m.days.size()); ++row) {
    std::vector<std::string> cells = journal::dayCells(m.days[size_t(row)]);
    for (int col = 0; col < int(cells.size()); ++col) {
      auto* item = new QTableWidgetItem(q(cells[size_t(col)]));
      item->setTextAlignment(Qt::AlignVCenter | (col == 0 ? Qt::AlignLeft : Qt::AlignRight));
      TableDays->setItem(row, col, item);
    }
  }
  TableDays->resizeColumnsToContents();
}

void TFormTakings::showDamaged() {
  QStringList names, reasons;
  for (auto [y, mo] : months_)
    for (const journal::DamagedDay& d : book_.month(y, mo).damaged) {
      names << q(d.fileName);
      reasons << q(d.reason);
    }
  LabelDamaged->setText(names.isEmpty() ? QString()
                                        : QStringLiteral("Пропущены повреждённые файлы: ") + names.join(QStringLiteral(", ")));
  LabelDamaged->setToolTip(reasons.join(QStringLiteral("\n")));
}

QString TFormTakings::barToolTip(int day) const {
  const journal::MonthTakings& m = month();
  if (day < 1 || day > int(m.days.size())) return {};
  return q(journal::dayToolTip(m.days[size_t(day - 1)]));
}

QString TFormTakings::tableText() const { return q(journal::monthTableText(month())); }

void TFormTakings::ButtonPrevClick() {
  auto [y, m] = journal::shiftMonth(year_, month_, -1);
  showMonth(y, m);
}

void TFormTakings::ButtonNextClick() {
  auto [y, m] = journal::shiftMonth(year_, month_, 1);
  showMonth(y, m);
}

void TFormTakings::ButtonCopyClick() { QApplication::clipboard()->setText(tableText()); }

void TFormTakings::copySelectedRows() {
  QList<int> rows;
  for (const QModelIndex& index : TableDays->selectionModel()->selectedRows()) rows << index.row();
  if (rows.isEmpty()) return ButtonCopyClick();
  std::sort(rows.begin(), rows.end());
  QStringList lines{q([] {
    std::string h;
    for (const std::string& s : journal::tableHeadings()) h += (h.empty() ? "" : "\t") + s;
    return h;
  }())};
  for (int row : rows) {
    std::vector<std::string> cells = journal::dayCells(month().days[size_t(row)]);
    QStringList line;
    for (const std::string& c : cells) line << q(c);
    lines << line.join(QLatin1Char('\t'));
  }
  QApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}
