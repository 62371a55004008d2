// «Выручка», the administrator's review of the takings: a bar for each day of the month shown
// (a day without a day file is a gap), the totals of the twelve months up to it, and a table
// of each day's takings and journal entries that can be copied elsewhere. It only reads the
// day files of the hidden folder, where the history viewer reads them.
#pragma once

#include <filesystem>

#include "shop/services.h"
#include "journal/takings.h"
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
  // The whole month's table as it is copied: tab-separated lines with a header and the total.
  QString tableText() const;

  // Handlers.
  void ButtonPrevClick();
  void ButtonNextClick();
  void ButtonCopyClick();

  QPushButton* ButtonPrev = nullptr;
  QPushButton* ButtonNext = nullptr;
  QLabel* LabelMonth = nullptr;
  QLabel* LabelTotal = nullptr;
  QLabel* LabelTotalValue = nullptr;
  QChartView* ChartDays = nullptr;
  QChartView* ChartMonths = nullptr;
  QTableWidget* TableDays = nullptr;
  QLabel* LabelDamaged = nullptr;
  QPushButton* ButtonCopy = nullptr;
  QPushButton* ButtonClose = nullptr;
  QBarSet* DaySet = nullptr;
  QBarSet* MonthSet = nullptr;

 protected:
  void FormShow() override;

 private:
  void buildCharts();
  void fillTable(const journal::MonthTakings& m);
  void copySelectedRows();
  void showDamaged();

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
