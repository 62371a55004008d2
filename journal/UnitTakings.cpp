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
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>

#include "journal/TakingsReport.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"

namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Floating point serves the bars and their axes only; the sums shown as text are made from the
// Amount itself by moneyText.
double roubles(const store::Amount& a) { return double(a.units()) / double(store::Amount::kScale); }

// A chart of one series of bars, with no legend, no animation and a plain background.
QChart* barChart(QBarSet* set, QBarCategoryAxis*& categories, QValueAxis*& values) {
  // The set passes to the series, the series and both axes to the chart, and the chart to the view
  // it is given to, so nothing here is deleted by hand.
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
  // An axis has to belong to the chart before the series can be attached to it, so the order of
  // these four calls matters.
  chart->addAxis(categories, Qt::AlignBottom);
  chart->addAxis(values, Qt::AlignLeft);
  series->attachAxis(categories);
  series->attachAxis(values);
  return chart;
}

// The upper end of the value axis: a round figure above the highest bar.
double axisTop(double highest) {
  // With nothing taken the axis still needs a span above zero.
  if (highest <= 0) return 100;
  double step = 1;
  while (step * 10 <= highest) step *= 10;
  // The step is the power of ten at or under the highest bar, and the top leaves 5% of air. For
  // 1234 the step is 1000 and the top must reach 1295.7, so it is 2000.
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (step * m >= highest * 1.05) return step * m;
  // Reached when even ten steps leave less than 5% of air: 960 has the step 100, wants 1008 and
  // gets 1000, still above the bar.
  return step * 10;
}

// A table that only shows figures: whole rows selected, nothing edited, Tab leaves it.
QTableWidget* figuresTable(QWidget* parent, const char* name, const QString& accessibleName, QRect geometry,
                           const QStringList& headings) {
  auto* t = new QTableWidget(parent);
  t->setObjectName(QString::fromLatin1(name));
  t->setAccessibleName(accessibleName);
  t->setGeometry(geometry);
  t->setColumnCount(int(headings.size()));
  t->setHorizontalHeaderLabels(headings);
  t->verticalHeader()->hide();
  t->verticalHeader()->setDefaultSectionSize(20);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setTabKeyNavigation(false);
  t->horizontalHeader()->setStretchLastSection(true);
  return t;
}

// The first column holds names or dates and goes left, figures go right. The item belongs to the
// table once setItem has taken it.
QTableWidgetItem* cell(const QString& text, bool first, bool bold) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignVCenter | (first ? Qt::AlignLeft : Qt::AlignRight));
  if (bold) {
    QFont f = item->font();
    f.setBold(true);
    item->setFont(f);
  }
  return item;
}

QStringList qList(const std::vector<std::string>& cells) {
  QStringList out;
  for (const std::string& c : cells) out << q(c);
  return out;
}

}  // namespace

// The constructor only builds and connects; no month is read until FormShow. The charts come
// before the tables, and both before the Tab order, which needs every widget to exist.
TFormTakings::TFormTakings(const shop::Services& services, std::filesystem::path dayDir, QWidget* parent)
    : ui::ModalForm(parent), services_(services), book_(std::move(dayDir)) {
  setObjectName(QStringLiteral("FormTakings"));
  setWindowTitle(QStringLiteral("Выручка"));
  setClientSize(780, 690);

  ButtonPrev = ui::button(this, "ButtonPrev", QStringLiteral("◀"), {8, 8, 32, 27});
  ButtonPrev->setAccessibleName(QStringLiteral("Предыдущий месяц"));
  ButtonPrev->setToolTip(QStringLiteral("Предыдущий месяц"));
  LabelMonth = ui::label(this, "LabelMonth", QString(), {44, 8, 180, 27});
  LabelMonth->setAlignment(Qt::AlignCenter);
  // This font is a copy, used again below for the month's total so that the two stand out alike.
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
  LabelAverage = ui::label(this, "LabelAverage", QString(), {8, 40, 764, 18});
  LabelMonthAgo = ui::label(this, "LabelMonthAgo", QString(), {8, 58, 764, 18});
  LabelYearAgo = ui::label(this, "LabelYearAgo", QString(), {8, 76, 764, 18});
  // The figures above the charts are stops of Tab too, so that a screen reader reads each.
  for (QLabel* l : {LabelTotalValue, LabelAverage, LabelMonthAgo, LabelYearAgo}) {
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->setFocusPolicy(Qt::TabFocus);
  }

  buildCharts();
  buildTables();

  LabelDamaged = ui::label(this, "LabelDamaged", QString(), {8, 656, 360, 27});
  LabelDamaged->setStyleSheet(QStringLiteral("color: rgb(160, 0, 0);"));
  LabelDamaged->setWordWrap(true);
  ButtonSave = ui::button(this, "ButtonSave", QStringLiteral("Сохранить…"), {376, 656, 96, 27});
  ButtonSave->setToolTip(QStringLiteral("Месяц в файл: таблица CSV или документ PDF"));
  ButtonPrint = ui::button(this, "ButtonPrint", QStringLiteral("Печать…"), {476, 656, 96, 27});
  ButtonPrint->setToolTip(QStringLiteral("Месяц на одном листе A4: таблица, итоги и дни"));
  ButtonCopy = ui::button(this, "ButtonCopy", QStringLiteral("Копировать"), {576, 656, 100, 27});
  ButtonCopy->setToolTip(QStringLiteral("Таблица месяца в буфер обмена, для таблицы или письма"));
  ButtonClose = ui::button(this, "ButtonClose", QStringLiteral("Закрыть"), {684, 656, 88, 27});
  setCancelButton(ButtonClose);
  // Enter presses this button wherever nothing else takes the key, which is why eventFilter
  // catches Enter on the months table.
  setDefaultButton(ButtonClose);

  // Tab goes round the window in the order it reads, top to bottom.
  QWidget* order[] = {ButtonPrev, ButtonNext, LabelTotalValue, LabelAverage, LabelMonthAgo, LabelYearAgo,
                      TableMonths, TableDays, ButtonSave, ButtonPrint, ButtonCopy, ButtonClose};
  // setTabOrder links one pair at a time, so the chain has to be made from the front, each widget
  // following the one already placed.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(ButtonPrev, &QPushButton::clicked, this, &TFormTakings::ButtonPrevClick);
  connect(ButtonNext, &QPushButton::clicked, this, &TFormTakings::ButtonNextClick);
  connect(ButtonSave, &QPushButton::clicked, this, &TFormTakings::ButtonSaveClick);
  connect(ButtonPrint, &QPushButton::clicked, this, &TFormTakings::ButtonPrintClick);
  connect(ButtonCopy, &QPushButton::clicked, this, &TFormTakings::ButtonCopyClick);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
}

TFormTakings::~TFormTakings() = default;

// Makes both charts empty and connects their bars. The axes come back from barChart through its
// reference arguments, and showMonth later fills them together with the sets.
void TFormTakings::buildCharts() {
  DaySet = new QBarSet(QStringLiteral("Выручка, руб."), this);
  DaySet->setColor(QColor(40, 120, 160));
  ChartDays = new QChartView(barChart(DaySet, dayAxis_, dayValues_), this);
  ChartDays->chart()->setTitle(QStringLiteral("Выручка по дням, руб."));
  ChartDays->setObjectName(QStringLiteral("ChartDays"));
  ChartDays->setAccessibleName(QStringLiteral("Выручка по дням"));
  ChartDays->setAccessibleDescription(QStringLiteral("Те же цифры — в таблице «Выручка и записи журнала по дням»"));
  ChartDays->setGeometry(8, 98, 764, 210);
  // The index counts from zero and barToolTip from day one: the first bar asks for day 1.
  connect(DaySet, &QBarSet::hovered, this, [this](bool on, int index) {
    if (on) QToolTip::showText(QCursor::pos(), barToolTip(index + 1), ChartDays);
    else QToolTip::hideText();
  });
  // A day's bar finds its row in the table below.
  connect(DaySet, &QBarSet::clicked, this, [this](int index) {
    // The selection waits until the chart has finished with the click. Bar and row share an index
    // because fillTable puts the days in the same order from row 0.
    QTimer::singleShot(0, this, [this, index] {
      if (index >= 0 && index < TableDays->rowCount()) TableDays->selectRow(index);
    });
  });

  MonthSet = new QBarSet(QStringLiteral("Выручка за месяц, руб."), this);
  MonthSet->setColor(QColor(110, 150, 60));
  ChartMonths = new QChartView(barChart(MonthSet, monthAxis_, monthValues_), this);
  ChartMonths->chart()->setTitle(QStringLiteral("Выручка по месяцам, руб."));
  ChartMonths->setObjectName(QStringLiteral("ChartMonths"));
  ChartMonths->setAccessibleName(QStringLiteral("Выручка по месяцам за год"));
  ChartMonths->setAccessibleDescription(QStringLiteral("Те же цифры — в таблице «Выручка по месяцам» справа"));
  ChartMonths->setGeometry(8, 314, 556, 158);
  connect(MonthSet, &QBarSet::hovered, this, [this](bool on, int index) {
    // months_ and monthTotals_ run in step with the bars, so one index serves all three; a bar
    // outside them just hides the tip.
    if (!on || index < 0 || index >= int(months_.size())) return QToolTip::hideText();
    auto [y, m] = months_[size_t(index)];
    QToolTip::showText(QCursor::pos(),
                       q(journal::monthTitle(y, m) + ": " + journal::moneyText(monthTotals_[size_t(index)]) + " руб."),
                       ChartMonths);
  });
  // A month's bar opens that month above.
  connect(MonthSet, &QBarSet::clicked, this, [this](int index) {
    // Opening a month rewrites the very bars that are reporting the click, hence the later call
    // and not showMonth itself.
    if (index >= 0 && index < int(months_.size())) showMonthLater(months_[size_t(index)].first, months_[size_t(index)].second);
  });
  // The charts are pictures of the tables: the keys and a screen reader go to the tables.
  for (QChartView* view : {ChartDays, ChartMonths}) {
    // The filter goes on after both charts exist, because eventFilter asks both for their
    // viewports whichever of them sent the event.
    view->setFocusPolicy(Qt::NoFocus);
    view->viewport()->installEventFilter(this);
  }
}

void TFormTakings::buildTables() {
  TableMonths = figuresTable(this, "TableMonths", QStringLiteral("Выручка по месяцам"), {570, 314, 202, 158},
                             {QStringLiteral("Месяц"), QStringLiteral("Выручка")});
  TableMonths->setToolTip(QStringLiteral("Enter или двойной щелчок открывает месяц"));
  TableMonths->installEventFilter(this);
  // Rows follow months_, as fillMonthsTable writes them, so the row number is the index of the
  // month to open.
  connect(TableMonths, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row >= 0 && row < int(months_.size())) showMonthLater(months_[size_t(row)].first, months_[size_t(row)].second);
  });

  TableDays = figuresTable(this, "TableDays", QStringLiteral("Выручка и записи журнала по дням"), {8, 478, 764, 170},
                           qList(journal::tableHeadings()));
  // The shortcut acts only while the focus is in the days table. Elsewhere, as in the labels whose
  // text can be selected, the copy keys keep their usual meaning.
  auto* copy = new QShortcut(QKeySequence::Copy, TableDays);
  copy->setContext(Qt::WidgetWithChildrenShortcut);
  connect(copy, &QShortcut::activated, this, &TFormTakings::copySelectedRows);
}

bool TFormTakings::eventFilter(QObject* watched, QEvent* event) {
  // A double click on a bar is two clicks: the chart's scene is not told of the double click,
  // which would leave the bar holding the mouse, so that later clicks on other bars went to it.
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == ChartDays->viewport() || watched == ChartMonths->viewport()))
    return true;
  // Enter on a month of the table opens it (and does not press «Закрыть»).
  if (watched == TableMonths && event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    // The current row is -1 when no cell is current, so the range is checked before it becomes an
    // index.
    int row = TableMonths->currentRow();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && row >= 0 && row < int(months_.size())) {
      showMonthLater(months_[size_t(row)].first, months_[size_t(row)].second);
      return true;
    }
  }
  // Everything not taken above goes on to the base form, which may have filters of its own to
  // serve.
  return ui::ModalForm::eventFilter(watched, event);
}

// The date comes from the clock in the services and not from the system, so whoever supplies that
// clock decides what counts as today.
store::Date TFormTakings::today() const {
  platform::DateTime now = services_.clock.now();
  return store::Date{now.year, now.month, now.day};
}

void TFormTakings::FormShow() {
  // Forgetting comes before showMonth, which would otherwise be given the figures kept from the
  // last showing.
  book_.forget(today());  // today's file has grown since the last showing, and the day may be another
  store::Date now = today();
  showMonth(now.year, now.month);
}

const journal::MonthTakings& TFormTakings::month() const {
  // The book's month() is not const, while this method must be, so that const callers such as
  // reportPage and barToolTip can reach the month shown.
  return const_cast<journal::TakingsBook&>(book_).month(year_, month_);
}

// Runs showMonth from the event loop, after the click or key that asked for it has been handled.
// If the form is destroyed first the call is dropped: the timer is bound to the form, and the
// QPointer is checked as well.
void TFormTakings::showMonthLater(int year, int month) {
  QPointer<TFormTakings> self(this);
  QTimer::singleShot(0, this, [self, year, month] {
    if (self) self->showMonth(year, month);
  });
}

// Sets the bars' values in place when their number stays, so that no bar is made anew.
static void setValues(QBarSet* set, const QList<qreal>& values) {
  // Going from 31 days to 30 replaces the whole set; going from 31 to 31 touches only the values
  // that differ.
  if (set->count() != values.size()) {
    set->remove(0, set->count());
    set->append(values);
    return;
  }
  for (int i = 0; i < values.size(); ++i)
    if (set->at(i) != values[i]) set->replace(i, values[i]);
}

// Every change of month comes through here. The order counts: year_ and month_ first, since
// month() reads them, then months_ and monthTotals_, from which the months table and the list of
// damaged files are filled.
void TFormTakings::showMonth(int year, int month) {
  year_ = year;
  month_ = month;
  const journal::MonthTakings& m = book_.month(year, month);
  LabelMonth->setText(q(journal::monthTitle(year, month)));
  LabelTotalValue->setText(q(journal::moneyText(m.total) + " руб."));
  store::Date now = today();
  // Counting in months makes the comparison hold across a year's end: December 2026 is 24324 and
  // January 2027 is 24325. The button goes dead at the current month, so the future cannot be
  // reached with it.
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
  setValues(DaySet, values);
  // Laying out the axis labels is what costs most: they are set only when the month's length differs.
  if (dayAxis_->count() != days.size()) dayAxis_->setCategories(days);
  // The range is set anew for each month, so a weak month fills the chart as well as a strong one;
  // heights are not comparable between two showings.
  dayValues_->setRange(0, axisTop(highest));

  // The list ends with the month shown, so choosing an earlier one moves the whole span back and
  // that month becomes the last bar.
  months_ = journal::twelveMonthsTo(year, month);
  // Rebuilt together with months_: the tips and the months table index both lists with the same
  // number.
  monthTotals_.clear();
  QStringList labels;
  QList<qreal> totals;
  highest = 0;
  for (auto [y, mo] : months_) {
    const journal::MonthTakings& each = book_.month(y, mo);
    monthTotals_.push_back(each.total);
    // Under a bar only the month: its year is in the chart's title and in the table beside it.
    labels << q(journal::monthLabel(y, mo)).section(QLatin1Char(' '), 0, 0);
    totals << roubles(each.total);
    highest = std::max(highest, roubles(each.total));
  }
  setValues(MonthSet, totals);
  // Unlike the day numbers, these labels shift with each month opened although their number stays,
  // so they are set every time.
  monthAxis_->setCategories(labels);
  {
    // The title carries the years that the labels leave out, from the first month of the list to
    // the one shown.
    auto [fy, fm] = months_.front();
    ChartMonths->chart()->setTitle(q("Выручка по месяцам, " + journal::monthLabel(fy, fm) + " – " +
                                     journal::monthLabel(year, month) + ", руб."));
  }
  monthValues_->setRange(0, axisTop(highest));

  fillMonthsTable();
  fillTable(m);  // the book keeps each month in place: m still stands
  showSummary(m);
  showDamaged();
}

void TFormTakings::showSummary(const journal::MonthTakings& m) {
  // One bound, taken from the month shown and today's date, goes into both comparisons, so that a
  // month still running is set against both earlier ones in the same way.
  int through = journal::daysCome(m.year, m.month, today());
  // shiftMonth takes care of January, whose month ago lies in the year before; a year ago needs
  // only the year changed.
  auto [py, pm] = journal::shiftMonth(m.year, m.month, -1);
  const journal::MonthTakings& monthAgo = book_.month(py, pm);
  const journal::MonthTakings& yearAgo = book_.month(m.year - 1, m.month);
  LabelAverage->setText(q(journal::averageText(m)));
  LabelMonthAgo->setText(q(journal::comparisonText(journal::compare(m, monthAgo, through), "Месяц назад")));
  LabelYearAgo->setText(q(journal::comparisonText(journal::compare(m, yearAgo, through), "Год назад")));
}

// Writes months_ and monthTotals_ row by row, so showMonth must have filled them. Column 0 is
// fitted to its text and the last column stretches over the rest.
void TFormTakings::fillMonthsTable() {
  TableMonths->clearContents();
  TableMonths->setRowCount(int(months_.size()));
  for (int row = 0; row < int(months_.size()); ++row) {
    auto [y, mo] = months_[size_t(row)];
    TableMonths->setItem(row, 0, cell(q(journal::monthLabel(y, mo)), true, false));
    TableMonths->setItem(row, 1, cell(q(journal::moneyText(monthTotals_[size_t(row)])), false, false));
  }
  TableMonths->resizeColumnToContents(0);
  // A month opened from a higher row becomes the last of the new list, so the current row moves to
  // the bottom with it.
  TableMonths->setCurrentCell(TableMonths->rowCount() - 1, 0);  // the month shown
  TableMonths->scrollToBottom();
}

void TFormTakings::fillTable(const journal::MonthTakings& m) {
  TableDays->clearContents();
  // One row more than there are days: in a month of 31 the days have rows 0 to 30 and the totals
  // row 31. copySelectedRows relies on this to tell them apart.
  TableDays->setRowCount(int(m.days.size()) + 1);
  auto fillRow = [this](int row, const std::vector<std::string>& cells, bool bold) {
    for (int col = 0; col < int(cells.size()); ++col) TableDays->setItem(row, col, cell(q(cells[size_t(col)]), col == 0, bold));
  };
  for (int row = 0; row < int(m.days.size()); ++row) fillRow(row, journal::dayCells(m.days[size_t(row)]), false);
  fillRow(int(m.days.size()), journal::totalCells(m), true);
  // Each heading whole; what is left goes to the last column, which is therefore not sized
  // to its contents (that would end its stretching).
  for (int col = 0; col + 1 < TableDays->columnCount(); ++col) TableDays->resizeColumnToContents(col);
}

void TFormTakings::showDamaged() {
  QStringList names, reasons;
  // All the months of the lower chart are looked through, not only the one shown, since a skipped
  // file lowers a bar there too.
  for (auto [y, mo] : months_)
    for (const journal::DamagedDay& d : book_.month(y, mo).damaged) {
      names << q(d.fileName);
      reasons << q(d.reason);
    }
  // With no damaged file both the text and the tip become empty, which also clears what an earlier
  // month left.
  LabelDamaged->setText(names.isEmpty() ? QString()
                                        : QStringLiteral("Пропущены повреждённые файлы: ") + names.join(QStringLiteral(", ")));
  LabelDamaged->setToolTip(reasons.join(QStringLiteral("\n")));
}

QString TFormTakings::barToolTip(int day) const {
  const journal::MonthTakings& m = month();
  // Days count from one, so day 1 is element 0; a day outside the month gets an empty text.
  if (day < 1 || day > int(m.days.size())) return {};
  return q(journal::dayToolTip(m.days[size_t(day - 1)]));
}

// Finds the middle of a bar in the view's own coordinates: bar 4 with the value 500 is looked up
// at (4, 250) and carried over to the screen. The index must be that of an existing bar, as it is
// not checked here.
QPoint TFormTakings::barPoint(QChartView* chart, int index) const {
  QBarSet* set = chart == ChartDays ? DaySet : MonthSet;
  auto* series = chart->chart()->series().value(0);
  QPointF scene = chart->chart()->mapToPosition(QPointF(index, set->at(index) / 2), series);
  return chart->mapFromScene(scene);
}

QString TFormTakings::tableText() const { return q(journal::monthTableText(month())); }

void TFormTakings::ButtonPrevClick() {
  // shiftMonth carries the step over the year's end: from January it goes to December of the year
  // before.
  auto [y, m] = journal::shiftMonth(year_, month_, -1);
  showMonth(y, m);
}

void TFormTakings::ButtonNextClick() {
  // There is no check for the future here; showMonth keeps the button disabled at the current
  // month.
  auto [y, m] = journal::shiftMonth(year_, month_, 1);
  showMonth(y, m);
}

void TFormTakings::ButtonCopyClick() { QApplication::clipboard()->setText(tableText()); }

void TFormTakings::copySelectedRows() {
  QList<int> rows;
  for (const QModelIndex& index : TableDays->selectionModel()->selectedRows()) rows << index.row();
  // With no row selected the copy keys do what the button does and take the whole month.
  if (rows.isEmpty()) return ButtonCopyClick();
  // The selection lists rows in no promised order; sorting puts the lines in the order of the
  // table.
  std::sort(rows.begin(), rows.end());
  QStringList lines{qList(journal::tableHeadings()).join(QLatin1Char('\t'))};
  // The cells are made again from the month rather than read off the table; a row past the last
  // day is the totals row.
  const journal::MonthTakings& m = month();
  for (int row : rows)
    lines << qList(row < int(m.days.size()) ? journal::dayCells(m.days[size_t(row)]) : journal::totalCells(m))
                 .join(QLatin1Char('\t'));
  // Tabs between cells and CR LF after every line, the last included, let a spreadsheet take the
  // text apart into cells.
  QApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Printing and the PDF share reportPage and the day chart, so both show the same content.
bool TFormTakings::paintReport(QPaintDevice& device) {
  journal::ReportPage page = reportPage();
  return journal::paintReportPage(device, page, ChartDays);
}

journal::ReportPage TFormTakings::reportPage() const {
  const journal::MonthTakings& m = month();
  journal::ReportPage page;
  // Title and summary are taken from the labels on the window, so showMonth must have run; the
  // report then says just what the user sees.
  page.title = QStringLiteral("Выручка: ") + LabelMonth->text();
  page.summary << LabelTotal->text() + QLatin1Char(' ') + LabelTotalValue->text() << LabelAverage->text()
               << LabelMonthAgo->text() << LabelYearAgo->text();
  page.headings = qList(journal::tableHeadings());
  for (const journal::DayTakings& d : m.days) page.rows << qList(journal::dayCells(d));
  // The totals go last, because paintReportPage draws the last row bold and under a line.
  page.rows << qList(journal::totalCells(m));
  return page;
}

void TFormTakings::ButtonSaveClick() {
  const ui::SaveFileRequest request{
      .title = QStringLiteral("Сохранение выручки"),
      .proposedName = QStringLiteral("Выручка, ") + LabelMonth->text().toLower(),
      .defaultExtension = QStringLiteral("csv"),
      .filters = {QStringLiteral("Таблица CSV (*.csv)"), QStringLiteral("Документ PDF (*.pdf)")},
      .initialFolder = QString::fromStdString((services_.driveC / "Мои документы").string())};
  std::optional<QString> chosen = services_.dialogs.saveFile(this, request);
  // Nothing was chosen, so nothing is written and no message appears.
  if (!chosen) return;
  QString file = *chosen;
  // In lower case, so that a name ending in .PDF is taken as well as .pdf.
  QString suffix = QFileInfo(file).suffix().toLower();
  // A name typed without an ending becomes a table: "Выручка" is saved as "Выручка.csv".
  if (suffix.isEmpty()) {
    file += QStringLiteral(".csv");
    suffix = QStringLiteral("csv");
  }
  // The ending typed decides the format, not the filter picked in the dialog, so any other ending
  // is refused before anything is made.
  if (suffix != QLatin1String("csv") && suffix != QLatin1String("pdf")) {
    services_.dialogs.error(this, QStringLiteral("Выручку можно сохранить в таблицу .csv или в документ .pdf, а не в «%1».")
                                      .arg(QFileInfo(file).fileName()));
    return;
  }
  // Both formats end up as one block of bytes, so a single writing step and a single error message
  // serve them.
  std::string bytes;
  if (suffix == QLatin1String("csv")) {
    bytes = journal::monthCsv(month());
  } else {
    QByteArray pdf = journal::reportPdf(reportPage(), ChartDays);
    bytes.assign(pdf.constData(), size_t(pdf.size()));
  }
  try {
    // Whole or not at all: a file half written would be worse than none.
    platform::writeFileAtomically(std::filesystem::path(file.toStdString()), bytes);
  } catch (const std::exception& e) {
    // The failure is told and goes no further: the window stays open and the user can choose
    // another place.
    services_.dialogs.error(this, QStringLiteral("Не удалось сохранить файл %1: %2").arg(file, QString::fromStdString(e.what())));
  }
}

void TFormTakings::ButtonPrintClick() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  // The same sheet and margins as in reportPdf, so that print and PDF are laid out for the same
  // area.
  printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
  printer.setDocName(QStringLiteral("Выручка, ") + LabelMonth->text().toLower());
  // The dialog gets the printer itself, so the choices made there hold for the painting; a refusal
  // ends it without a message.
  if (!services_.dialogs.print(this, printer)) return;
  if (!paintReport(printer)) services_.dialogs.error(this, QStringLiteral("Не удалось напечатать: принтер не принял страницу."));
}
