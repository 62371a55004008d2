// The main window: the hub of the shop's day. It starts the day (FormCreate), signs people in
// (FormShow), opens the other windows, draws the clock and saves the journal whenever it closes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QMainWindow>

#include "app/clock_face.h"
#include "shop/day_start.h"
#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"

class QAction;
class QLabel;
class QPushButton;
class QTimer;

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  TForm1(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows);
  ~TForm1() override;

  // The start-up of the day. False when the shop cannot be worked with (a damaged day file):
  // the program must end, and the day file is left as it is.
  bool FormCreate();
  // The sign-in: at the first showing, for "Смена пользователя" and F10.
  void FormShow();

  // Published operations.
  // Writes the journal with the takings to both copies of today's day file. False when a
  // copy could not be written (the error has been shown): the caller goes no further.
  bool Save() { return day_.Save(); }
  // A date as short date text plus whole days, as short date text; empty for text that is
  // not a date.
  std::string NewDate(std::string_view date, int days) const;
  // Moves the hands to the current time and repaints them.
  void DrawArrows();

  // The shop's day the window works on, under the names the other windows know it by.
  shop::ShopDay& day() { return day_; }
  store::RecordStore& store() { return day_.store(); }
  store::Table& Table1() { return day_.Table1(); }
  store::Table& Table2() { return day_.Table2(); }
  store::Table& Table3() { return day_.Table3(); }
  journal::Journal& Memo1() { return day_.Memo1(); }

  // Handlers.
  void ButtonVydachaClick();
  void ButtonVozvratClick();
  void ButtonCassClick();
  void ButtonClientClick();
  void Button1Click();  // "История"
  void Button3Click();  // "Работники"
  void N6Click();
  void N11Click();
  void N12Click();
  void N13Click();  // "Выручка" (administrator)
  void Timer1Timer();

  // Controls, by their names.
  QPushButton* ButtonVydacha = nullptr;
  QPushButton* ButtonVozvrat = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* ButtonCass = nullptr;
  QPushButton* ButtonClient = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* ButtonPolz = nullptr;
  QLabel* LabelTime = nullptr;
  QLabel* LabelDate = nullptr;
  QTimer* Timer1 = nullptr;
  QAction* N2 = nullptr;
  QAction* N4 = nullptr;
  QAction* N5 = nullptr;
  QAction* N6 = nullptr;
  QAction* N8 = nullptr;
  QAction* N9 = nullptr;
  QAction* N11 = nullptr;
  QAction* N12 = nullptr;
  QAction* N13 = nullptr;

  const app::HandAngles& angles() const { return angles_; }
  const app::ClockGeometry& geometry() const { return geometry_; }
  // True once a sign-in has succeeded in this run.
  bool signedIn() const { return signedIn_; }
  // What the program tells whoever started it when it ends: 0, or 1 when it ended because it
  // could not work (another copy holds the tables, the system is damaged).
  int exitStatus() const { return exitStatus_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class ClockArea;
  void buildControls();
  void buildMenu();
  void FormClose();
  void FormPaint(class QPainter& painter);
  void setDateLabel();
  // The sign-in check after the dialog has closed; false when the program must end.
  bool checkSignIn(bool packFailed);
  // Ends the program when a step of the day's start says so; true when the work goes on.
  bool goOn(shop::Next next);
  void endProgram(bool saveJournal, int exitStatus = 0);

  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;
  app::ClockGeometry geometry_;
  app::HandAngles angles_;
  bool journalLoaded_ = false;  // never write over a day file we could not read
  bool saveOnClose_ = true;
  bool signedIn_ = false;
  int exitStatus_ = 0;
  QWidget* clientArea_ = nullptr;
};
