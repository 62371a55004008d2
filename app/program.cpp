// The main block: the windows in their fixed order, each created once.
#include "app/program.h"

#include <QApplication>
#include <QTimer>

#include "app/Procat.h"
#include "app/Prog.h"
#include "catalog/Unit5.h"
#include "catalog/UnitCass.h"
#include "catalog/UnitDate.h"
#include "catalog/UnitHit.h"
#include "clients/ClProsm.h"
#include "clients/UnitClient.h"
#include "clients/UnitSkidka.h"
#include "journal/UnitHistory.h"
#include "rental/Unit3.h"
#include "shop/shared_state.h"
#include "shop/shop_day.h"
#include "signin/Unit2.h"
#include "signin/UnitParol.h"
#include "ui/placement.h"

namespace app {

namespace {

// How often a counter on a database looks for what the other counters committed.
constexpr int kOtherCountersIntervalMs = 300;

}  // namespace

Program::Program(shop::Services services) : services_(std::move(services)) {}

// Defined here because the header only forward-declares TForm1, and unique_ptr needs the full type
// to delete it. form1_ is declared last, so it is destroyed first, while windows_ and services_
// still exist.
Program::~Program() = default;

bool Program::create() {
  shop::shared() = shop::SharedState{};
  day_ = std::make_unique<shop::ShopDay>(services_);
  form1_ = std::make_unique<TForm1>(services_, *day_, windows_);
  windows_.Form1 = form1_.get();
  if (!form1_->FormCreate()) return false;
  if (day_->onDatabase()) {
    // What the other counters commit shows in this counter's open lists within a moment.
    auto* listening = new QTimer(form1_.get());
    QObject::connect(listening, &QTimer::timeout, [day = day_.get()] { day->takeOtherCountersChanges(); });
    listening->start(kOtherCountersIntervalMs);
  }
  QWidget* owner = form1_.get();
  windows_.FormClProsm = new TFormClProsm(services_, *day_, windows_, owner);
  windows_.Form3 = new TForm3(services_, *day_, windows_, owner);
  windows_.FormCass = new TFormCass(services_, *day_, windows_, owner);
  windows_.Form5 = new TForm5(services_, *day_, windows_, owner);
  windows_.PasswordDlg = new TPasswordDlg(services_, *day_, windows_, owner);
  windows_.DataDlg = new TDataDlg(services_, windows_, owner);
  windows_.FormClient = new TFormClient(services_, *day_, windows_, owner);
  windows_.FormProg = new TFormProg(services_, windows_, owner);
  windows_.FormHit = new TFormHit(services_, *day_, windows_, owner);
  windows_.FormHistory = new TFormHistory(services_, windows_, owner);
  windows_.FormSkidka = new TFormSkidka(services_, *day_, windows_, owner);
  windows_.Form2 = new TForm2(services_, *day_, windows_, owner);
  return true;
}

void Program::start() {
  ui::centreOnDesktop(form1_.get());  // every copy of the program opens in the middle
  form1_->show();
  // Showing the main window asks for a sign-in, once the message loop runs: the sign-in
  // dialog is modal.
  QTimer::singleShot(0, form1_.get(), &TForm1::FormShow);
}

int Program::exitStatus() const { return form1_ ? form1_->exitStatus() : 0; }

int run(shop::Services services) {
  Program program(std::move(services));
  if (!program.create()) return 1;
  program.start();
  const int loop = QApplication::exec();
  return loop != 0 ? loop : program.exitStatus();
}

}  // namespace app
