// «Выручка», the administrator's review of the takings: a bar for each day of the month shown
// (a day without a day file is a gap), the totals of the twelve months up to it (also as a
// table), the month set against the month before and the same month a year before, and a
// table of each day's takings and journal entries with its totals that can be copied, saved
// as CSV or PDF, or printed. It only reads the day files of the hidden folder, where the
// history viewer reads them.
#pragma once

#include <filesystem>

#include "journal/TakingsReport.h"
#include "journal/takings.h"
#include "shop/services.h"
#include "ui/modal_form.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QChartView;
class QBarSet;
class QBarCategoryAxis;
class QValueAxis;

class TFormTakings : public ui::ModalForm {
  Q_OBJECT
 public:
  TFormTakings(const shop::Services& services, std::filesystem::path dayDir, QWidget* parent);
  ~TFormTakings() override;

  // Shows the month (and the twelve months up to it) in the open window.
  void showMonth(int year, int month);
  int shownYear() const { return year_; }
  int shownMonth() const { return month_; }
  const journal::MonthTakings& month() const;
  // The twelve month totals drawn below, the oldest first.
  const std::vector<store::Amount>& monthTotals() const { return monthTotals_; }
  // The tooltip of the bar of a day of the month shown (1 for the 1st).
  QString barToolTip(int day) const;
  // The whole month's table as it is copied: tab-separated lines with a header and the totals.
  QString tableText() const;
  // The bar's place in its chart's view, for a click on it (the middle of its height).
  QPoint barPoint(QChartView* chart, int index) const;

  // Handlers.
  void ButtonPrevClick();
  void ButtonNextClick();
  void ButtonCopyClick();
  void ButtonSaveClick();
  void ButtonPrintClick();

  QPushButton* ButtonPrev = nullptr;
  QPushButton* ButtonNext = nullptr;
  QLabel* LabelMonth = nullptr;
  QLabel* LabelTotal = nullptr;
  QLabel* LabelTotalValue = nullptr;
  QLabel* LabelAverage = nullptr;
  QLabel* LabelMonthAgo = nullptr;
  QLabel* LabelYearAgo = nullptr;
  QChartView* ChartDays = nullptr;
  QChartView* ChartMonths = nullptr;
  QTableWidget* TableMonths = nullptr;  // the twelve months' chart as a table
  QTableWidget* TableDays = nullptr;
  QLabel* LabelDamaged = nullptr;
  QPushButton* ButtonSave = nullptr;
  QPushButton* ButtonPrint = nullptr;
  QPushButton* ButtonCopy = nullptr;
  QPushButton* ButtonClose = nullptr;
  QBarSet* DaySet = nullptr;
  QBarSet* MonthSet = nullptr;

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildCharts();
  void buildTables();
  void fillTable(const journal::MonthTakings& m);
  void fillMonthsTable();
  void showSummary(const journal::MonthTakings& m);
  void copySelectedRows();
  void showDamaged();
  // Opens a month after the event that asked for it is over: a click on a bar must not
  // delete that bar under the mouse.
  void showMonthLater(int year, int month);
  bool paintReport(QPaintDevice& device);
  journal::ReportPage reportPage() const;
  store::Date today() const;

  const shop::Services& services_;
  journal::TakingsBook book_;
  int year_ = 0, month_ = 0;
  std::vector<std::pair<int, int>> months_;  // the twelve of the lower chart
  std::vector<store::Amount> monthTotals_;
  QBarCategoryAxis* dayAxis_ = nullptr;
  QValueAxis* dayValues_ = nullptr;
  QBarCategoryAxis* monthAxis_ = nullptr;
  QValueAxis* monthValues_ = nullptr;
};
