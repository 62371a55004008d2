// The main window. Positions and sizes are those of the shop's screen, in pixels of the
// window's inside.
#include "app/Procat.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "app/Prog.h"
#include "catalog/UnitCass.h"
#include "catalog/UnitDate.h"
#include "clients/UnitClient.h"
#include "journal/UnitHistory.h"
#include "journal/UnitTakings.h"
#include "journal/recount_mark.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "rental/Unit3.h"
#include "rental/Vozvrat.h"
#include "shop/day_start.h"
#include "shop/shared_state.h"
#include "signin/Unit2.h"
#include "signin/UnitParol.h"
#include "store/values/date.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/progress.h"

namespace fs = std::filesystem;
using shop::shared;

namespace {

const QColor kWindowColour(114, 199, 199);  // 13092722

const char* const MonthNames[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// What the day's start tells, shown as the main window's boxes and progress window.
class WindowTeller final : public shop::Teller {
 public:
  WindowTeller(QWidget* parent, ui::Dialogs& dialogs) : parent_(parent), dialogs_(dialogs) {}
  void information(const std::string& text) override { dialogs_.information(parent_, q(text)); }
  void error(const std::string& text) override { dialogs_.error(parent_, q(text)); }
  void withProgress(const std::string& caption, const std::function<void(const Progress&)>& work) override {
    ui::Progress progress(parent_, q(caption));
    work([&](int done, int total) { progress.report(done, total); });
  }

 private:
  QWidget* parent_;
  ui::Dialogs& dialogs_;
};

}  // namespace

// The window's inside, on which the clock is drawn.
class ClockArea : public QWidget {
 public:
  explicit ClockArea(TForm1* form) : QWidget(form), form_(form) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    form_->FormPaint(painter);
  }

 private:
  TForm1* form_;
};

TForm1::TForm1(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows)
    : QMainWindow(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      services_(services),
      day_(day),
      windows_(windows) {
  setWindowTitle(QStringLiteral("ВЕСТОР-ВИДЕО"));
  setObjectName(QStringLiteral("Form1"));
  // A day file that cannot be written is told over the main window, whichever window saved.
  day_.setErrorHandler([this](const std::string& message) { services_.dialogs.error(this, q(message)); });
  // An index file that cannot be written is told once the work in hand is over: a box shown
  // in the middle of a post would let the grids read a table that is half-way through it.
  day_.store().setIndexNoticeHandler([this](const std::string& message) {
    QTimer::singleShot(0, this, [this, text = q(message)] { services_.dialogs.error(this, text); });
  });
  buildControls();
  buildMenu();
  // Inside 792 × 526 below the menu; the border cannot be resized.
  clientArea_->setFixedSize(792, 526);
  adjustSize();
  setFixedSize(sizeHint());
}

TForm1::~TForm1() = default;

void TForm1::buildControls() {
  clientArea_ = new ClockArea(this);
  clientArea_->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(clientArea_);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kWindowColour);
  clientArea_->setPalette(pal);
  clientArea_->setAutoFillBackground(true);
  clientArea_->setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 16, true));

  auto button = [this](const char* name, const QString& caption, const QString& hint, QRect at,
                       void (TForm1::*handler)()) {
    auto* b = new QPushButton(caption, clientArea_);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setGeometry(at);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  ButtonVydacha = button("ButtonVydacha", QStringLiteral("Выдача"), QStringLiteral("Выдать кассеты"),
                         {48, 48, 257, 73}, &TForm1::ButtonVydachaClick);
  ButtonVozvrat = button("ButtonVozvrat", QStringLiteral("Возврат"), QStringLiteral("Возврат кассет"),
                         {496, 48, 257, 73}, &TForm1::ButtonVozvratClick);
  Button3 = button("Button3", QStringLiteral("Работники"), QStringLiteral("Смена пользователя"),
                   {328, 64, 145, 41}, &TForm1::Button3Click);
  Button3->setFont(ui::pixelFont(QStringLiteral("Arial"), 11));
  ButtonCass = button("ButtonCass", QStringLiteral("Просмотр кассет"),
                      QStringLiteral("База данных по кассетам"), {48, 146, 257, 73},
                      &TForm1::ButtonCassClick);
  ButtonClient = button("ButtonClient", QStringLiteral("Просмотр клиентов"),
                        QStringLiteral("База данных по клиентам"), {48, 245, 257, 73},
                        &TForm1::ButtonClientClick);
  Button1 = button("Button1", QStringLiteral("История"), QStringLiteral("Смена пользователя"),
                   {48, 344, 257, 73}, &TForm1::Button1Click);
  ButtonPolz = button("ButtonPolz", QStringLiteral("Смена пользователя"),
                      QStringLiteral("Смена пользователя"), {48, 440, 257, 73}, &TForm1::FormShow);
  Button1->setEnabled(false);  // until an administrator signs in
  Button3->setEnabled(false);

  LabelTime = new QLabel(clientArea_);
  LabelTime->setObjectName(QStringLiteral("LabelTime"));
  LabelTime->setGeometry(400, 412, 361, 41);
  LabelTime->setAlignment(Qt::AlignCenter);
  LabelTime->setFont(ui::pixelFont(QStringLiteral("Times New Roman"), 35));
  LabelTime->setStyleSheet(QStringLiteral("color: blue;"));
  LabelTime->setToolTip(QStringLiteral("Текущее время"));

  LabelDate = new QLabel(clientArea_);
  LabelDate->setObjectName(QStringLiteral("LabelDate"));
  LabelDate->setGeometry(392, 468, 377, 41);
  LabelDate->setAlignment(Qt::AlignCenter);
  LabelDate->setFont(ui::pixelFont(QStringLiteral("Times New Roman"), 35, true));
  LabelDate->setStyleSheet(QStringLiteral("color: rgb(128, 0, 128);"));
  LabelDate->setToolTip(QStringLiteral("Дата"));

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::buildMenu() {
  auto item = [this](QMenu* menu, const char* name, const QString& caption, QKeySequence key,
                     void (TForm1::*handler)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::ApplicationShortcut);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QMenuBar* bar = menuBar();
  QMenu* n1 = bar->addMenu(QStringLiteral("Файл"));
  N2 = item(n1, "N2", QStringLiteral("Смена полльзователя"), Qt::Key_F10, &TForm1::FormShow);
  N6 = item(n1, "N6", QStringLiteral("Выход"), Qt::Key_F12, &TForm1::N6Click);
  QMenu* n3 = bar->addMenu(QStringLiteral("База"));
  N4 = item(n3, "N4", QStringLiteral("Клиенты"), Qt::Key_F2, &TForm1::ButtonClientClick);
  N5 = item(n3, "N5", QStringLiteral("Кассеты"), Qt::Key_F3, &TForm1::ButtonCassClick);
  N13 = item(n3, "N13", QStringLiteral("Выручка"), {}, &TForm1::N13Click);
  N13->setEnabled(false);  // the administrator's, like "История"
  QMenu* n7 = bar->addMenu(QStringLiteral("Кассеты"));
  N8 = item(n7, "N8", QStringLiteral("Выдача"), Qt::Key_F5, &TForm1::ButtonVydachaClick);
  N9 = item(n7, "N9", QStringLiteral("Возврат"), Qt::Key_F6, &TForm1::ButtonVozvratClick);
  QMenu* n10 = bar->addMenu(QStringLiteral("Справка"));
  N11 = item(n10, "N11", QStringLiteral("О программе"), {}, &TForm1::N11Click);
  N12 = bar->addAction(QStringLiteral("Выход"));
  N12->setObjectName(QStringLiteral("N12"));
  connect(N12, &QAction::triggered, this, &TForm1::N12Click);
  // The shortcuts work while a button has the focus: they belong to the window, not the menu.
  for (QAction* a : {N2, N6, N4, N5, N8, N9}) addAction(a);
}

bool TForm1::FormCreate() {
  WindowTeller teller(this, services_.dialogs);
  if (!shop::openTheDay(day_, services_.clock, services_.driveC, teller)) return false;  // journalLoaded_ stays false: never written over
  journalLoaded_ = true;
  setDateLabel();
  Timer1Timer();
  Timer1->start();
  return true;
}

void TForm1::setDateLabel() {
  platform::DateTime t = services_.clock.now();
  LabelDate->setText(QStringLiteral("%1 %2 %3 года")
                         .arg(t.day)
                         .arg(QString::fromUtf8(MonthNames[t.month - 1]))
                         .arg(t.year));
  // Where the named face is missing a wider one may stand in: the date is shown whole.
  QFont font = ui::pixelFont(QStringLiteral("Times New Roman"), 35, true);
  while (font.pixelSize() > 12 &&
         QFontMetrics(font).horizontalAdvance(LabelDate->text()) > LabelDate->width())
    font.setPixelSize(font.pixelSize() - 1);
  LabelDate->setFont(font);
}

std::string TForm1::NewDate(std::string_view date, int days) const {
  auto d = store::parseShortDate(date, services_.clock.now().year);
  if (!d) return {};
  return d->addDays(days).shortText();
}

void TForm1::FormShow() {
  day_.store().closeAll();
  // A recount cut short names cassettes and clients by their record numbers: the sign-in's
  // pack leaves them as they are until the recount is finished.
  day_.store().holdPack(journal::recountMarkExists(day_.places()));
  auto* dlg = windows_.PasswordDlg;
  dlg->showModal();
  bool packFailed = dlg->packFailed();
  try {
    day_.store().openAll();
  } catch (const std::exception& e) {
    services_.dialogs.error(this, q(e.what()));
  }
  if (!checkSignIn(packFailed)) return;
}

bool TForm1::checkSignIn(bool packFailed) {
  if (packFailed) {
    // Another copy of the program holds the tables. At start this copy ends without writing
    // the day file, which the other copy keeps; on a change of user nothing changes.
    if (!signedIn_) endProgram(false, 1);
    return false;
  }
  auto* dlg = windows_.PasswordDlg;
  WindowTeller teller(this, services_.dialogs);
  // The typed password lives only in the dialog's box and this buffer, wiped by the check.
  std::string password = dlg->takePassword();
  if (!goOn(shop::checkSignIn(day_, teller, dlg->chosenName(), password))) return false;
  signedIn_ = true;
  // The administrator's buttons follow the new user at once, whatever happens to the save.
  const bool admin = shared().AdminMode;
  Button1->setEnabled(admin);
  Button3->setEnabled(admin);
  N13->setEnabled(admin);
  goOn(shop::beginTheShift(day_, services_.clock, teller));
  return true;
}

bool TForm1::goOn(shop::Next next) {
  if (next == shop::Next::GoOn) return true;
  endProgram(true, next == shop::Next::EndFailed ? 1 : 0);
  return false;
}

void TForm1::endProgram(bool saveJournal, int exitStatus) {
  saveOnClose_ = saveJournal;
  exitStatus_ = exitStatus;
  close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm1::FormClose() {
  Timer1->stop();
  if (saveOnClose_ && journalLoaded_) Save();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused button, or "Выдача", the window's default button.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & ~Qt::KeypadModifier)) {
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    QPushButton* target = focused && focused->isEnabled() ? focused : ButtonVydacha;
    target->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TForm1::ButtonVydachaClick() { windows_.Form3->showModal(); }

void TForm1::ButtonVozvratClick() { rental::returnCassette(services_, day_, this); }

void TForm1::ButtonCassClick() { windows_.FormCass->showModal(); }

void TForm1::ButtonClientClick() { windows_.FormClient->showModal(); }

void TForm1::Button1Click() {
  shop::SharedState& s = shared();
  s.DateAnswer = "-";
  windows_.DataDlg->showModal();
  if (s.DateAnswer == "-") return;
  fs::path file = journal::placeOf(day_.places().hiddenDir, s.DateAnswer + ".vip");  // 05.03.04.VIP as well
  std::optional<std::string> bytes;
  try {
    bytes = platform::readFile(file);
  } catch (const std::exception& e) {
    services_.dialogs.error(this, q(e.what()));
    return;
  }
  if (!bytes) {
    services_.dialogs.information(this, QStringLiteral("Данного файла нет!"));
    return;
  }
  windows_.FormHistory->showText(q(platform::cp1251ToUtf8(*bytes)));
}

void TForm1::Button3Click() { windows_.Form2->showModal(); }

void TForm1::N6Click() { close(); }
void TForm1::N11Click() { windows_.FormProg->showModal(); }
void TForm1::N13Click() { TFormTakings(services_, day_.places().hiddenDir, this).showModal(); }
void TForm1::N12Click() { close(); }

void TForm1::Timer1Timer() {
  platform::DateTime t = services_.clock.now();
  LabelTime->setText(q(store::longTimeText(t.hour, t.minute, t.second)));
  DrawArrows();
}

void TForm1::DrawArrows() {
  platform::DateTime t = services_.clock.now();
  angles_ = app::handAngles(t.hour, t.minute, t.second);
  clientArea_->update();  // Qt paints the hands anew; the old ones vanish with the repaint
}

void TForm1::FormPaint(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  const app::ClockGeometry& g = geometry_;
  auto at = [](app::ClockPoint p) { return QPoint(p.x, p.y); };
  // The dial: twelve tick marks and the numerals 12, 3, 6 and 9.
  painter.setPen(QPen(Qt::blue, 2));
  for (int i = 0; i < 12; ++i) {
    double a = i * M_PI / 6;
    painter.drawLine(at(app::pointAtRadians(g, a, g.ClockRadius - 9)),
                     at(app::pointAtRadians(g, a, g.ClockRadius)));
  }
  QFont font = clientArea_->font();
  font.setPixelSize(10);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.setBackground(kWindowColour);
  painter.setBackgroundMode(Qt::OpaqueMode);
  QFontMetrics fm(font);
  auto numeral = [&](const QString& text, app::ClockPoint (*place)(const app::ClockGeometry&, app::NumeralSize)) {
    app::NumeralSize size{fm.horizontalAdvance(text), fm.height()};
    app::ClockPoint p = place(g, size);
    painter.drawText(QRect(p.x, p.y, size.width, size.height), Qt::AlignLeft | Qt::AlignTop, text);
  };
  numeral(QStringLiteral("12"), app::numeral12);
  numeral(QStringLiteral("3"), app::numeral3);
  numeral(QStringLiteral("6"), app::numeral6);
  numeral(QStringLiteral("9"), app::numeral9);
  painter.setBackgroundMode(Qt::TransparentMode);
  // The hands, in red, at the angles of the last tick.
  QPoint centre(g.ClockCenterX, g.ClockCenterY);
  painter.setPen(QPen(Qt::red, 3));
  painter.drawLine(centre, at(app::pointAt(g, angles_.HourAngle, g.HourHandLength())));
  painter.setPen(QPen(Qt::red, 2));
  painter.drawLine(centre, at(app::pointAt(g, angles_.MinuteAngle, g.MinuteHandLength())));
  painter.setPen(QPen(Qt::red, 1));
  painter.drawLine(centre, at(app::pointAt(g, angles_.SecondAngle, g.SecondHandLength())));
}
