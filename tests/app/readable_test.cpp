// Every window of the program on the demo shop, opened the way the staff open it, and looked
// at as a person reads it: with the fonts the install step puts on the machine, each caption,
// button text, radio item and column heading fits its place, each code, number, amount, date
// and phone of the demo shop fits its column, free text is cut at its end only, with a tip;
// text stands out from its background; and a screen reader hears every grid by its name and
// every value with its caption.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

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
#include "platform/files.h"
#include "rental/Unit3.h"
#include "shop/shared_state.h"
#include "signin/Unit2.h"
#include "signin/UnitParol.h"
#include "tests/app/program_fixture.h"
#include "tests/support/legibility.h"
#include "tests/support/modal.h"
#include "tools/demo_days.h"
#include "tools/demo_shop.h"
#include "ui/data_grid.h"
#include "ui/edit_grid.h"
#include "ui/modal_form.h"
#include "ui/placement.h"
#include "ui/qt_dialogs.h"

namespace {

using test::ProgramFixture;

// Free text of the demo shop that may be cut at its end: grid columns by title, edit boxes
// by name. Everything else a window shows must be whole.
const test::Legibility kRules{.freeText = {"Название", "Полка", "Студия", "Фамилия", "Имя", "Отчество", "Адрес",
                                           "EditFam", "EditName", "EditOt", "EditPkem", "EditAdr", "Edit2",
                                           "Edit5", "Edit6"}};

// The program over the demo shop, signed in as the administrator, with one way of looking at
// a window: what it finds in each window it is shown is kept under the window's name.
class DemoShop : public ProgramFixture {
 public:
  using Look = std::function<QStringList(QWidget*)>;
  explicit DemoShop(Look look) : look_(std::move(look)) {
    setup::fillDemoShop(base(), clock);
    std::error_code ec;
    platform::createFolders(hiddenDir(), ec);
    setup::writeDemoDays(exeDir(), hiddenDir(), clock);  // the takings' month has days to show
  }

  // The sign-in dialog is looked at on the way in.
  void signInLooking() {
    ASSERT_TRUE(create());
    form1().show();
    test::whenModal([&](QWidget* w) {
      lookAt(QStringLiteral("PasswordDlg"), w);
      auto* dlg = qobject_cast<TPasswordDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      dlg->ComboBox1->setCurrentIndex(dlg->ComboBox1->findText(QStringLiteral("Администратор")));
      test::typeText(dlg->Password, QString::fromStdString(test::kAdminPassword));
      QTest::keyClick(dlg->Password, Qt::Key_Return);
    });
    form1().FormShow();
    ASSERT_TRUE(shop::shared().AdminMode);
  }

  void lookAt(const QString& name, QWidget* window) {
    for (ui::DataGrid* g : window->findChildren<ui::DataGrid*>()) g->sync();
    for (ui::EditGrid* g : window->findChildren<ui::EditGrid*>()) g->sync();
    QStringList& found = findings[name];
    found += look_(window);
    found.removeDuplicates();
    seen << name;
  }
  // Shows a window modally; `prepare` acts on it first as the staff would, then it is looked
  // at and closed.
  void showAndLook(const QString& name, ui::ModalForm* window, const std::function<void()>& prepare = {}) {
    test::whenModal([=, this](QWidget* w) {
      if (prepare) prepare();
      lookAt(name, w);
      w->close();
    });
    window->showModal();
  }
  // Shows `from`, in which `open` brings up another window over it; that one is looked at
  // (after `prepare`) and closed, then `from` is closed.
  void lookFrom(ui::ModalForm* from, const QString& name, const std::function<void()>& open,
                const std::function<void()>& prepare = {}) {
    test::whenModal([=, this](QWidget*) {
      test::whenModal([=, this](QWidget* w) {
        if (prepare) prepare();
        lookAt(name, w);
        w->close();
      });
      open();
      from->close();
    });
    from->showModal();
  }

  // The client who holds cassettes and has the longest address, and the cassette with the
  // longest title: the editors are looked at with them.
  std::string clientToOpen() {
    store::Table& t2 = form1().Table2();
    t2.setFiltered(false);
    std::string card;
    size_t longest = 0;
    for (t2.first(); !t2.eof(); t2.next())
      if (t2.integer("KASSET") > 0 && t2.text("ADRES").size() + t2.text("KEM_VYDAN").size() > longest) {
        longest = t2.text("ADRES").size() + t2.text("KEM_VYDAN").size();
        card = t2.text("NOMER");
      }
    return card;
  }
  std::string cassetteToOpen() {
    store::Table& t1 = form1().Table1();
    t1.setFiltered(false);
    std::string code;
    size_t longest = 0;
    for (t1.first(); !t1.eof(); t1.next())
      if (t1.text("NAME").size() + t1.text("STUDIA").size() > longest) {
        longest = t1.text("NAME").size() + t1.text("STUDIA").size();
        code = t1.text("BARCODE");
      }
    return code;
  }

  std::map<QString, QStringList> findings;
  QStringList seen;

 private:
  Look look_;
};

// Opens every window the way the staff open it. A new window takes one entry here.
struct Visit {
  const char* name;
  std::function<void(DemoShop&)> open;
};

const std::vector<Visit>& visits() {
  static const std::vector<Visit> all = {
      {"Form1", [](DemoShop& s) { s.lookAt(QStringLiteral("Form1"), &s.form1()); }},
      {"FormCass", [](DemoShop& s) { s.showAndLook("FormCass", s.windows().FormCass); }},
      {"Form5 (new cassette)",
       [](DemoShop& s) {
         TFormCass* cass = s.windows().FormCass;
         s.lookFrom(cass, "Form5 (new cassette)", [cass] { cass->Button2Click(); });
       }},
      {"Form5 (a cassette)",
       [](DemoShop& s) {
         TFormCass* cass = s.windows().FormCass;
         std::string code = s.cassetteToOpen();
         s.lookFrom(cass, "Form5 (a cassette)", [&s, cass, code] {
           s.form1().Table1().locate("BARCODE", store::Value::text(code), {.caseInsensitive = true});
           cass->DBGrid1DblClick();
         });
       }},
      {"DataDlg", [](DemoShop& s) { s.showAndLook("DataDlg", s.windows().DataDlg); }},
      {"FormHit", [](DemoShop& s) { s.showAndLook("FormHit", s.windows().FormHit); }},
      {"FormClient", [](DemoShop& s) { s.showAndLook("FormClient", s.windows().FormClient); }},
      {"FormClProsm (new client)",
       [](DemoShop& s) {
         TFormClient* list = s.windows().FormClient;
         s.lookFrom(list, "FormClProsm (new client)", [list] { list->Button2Click(); });
       }},
      {"FormClProsm (a client)",
       [](DemoShop& s) {
         TFormClient* list = s.windows().FormClient;
         std::string card = s.clientToOpen();
         for (bool admin : {true, false}) {
           shop::shared().AdminMode = admin;  // a cashier sees every box greyed
           s.lookFrom(
               list, "FormClProsm (a client)",
               [list, card] {
                 ASSERT_TRUE(list->PoiskNomer(QString::fromStdString(card)));
                 list->DBGrid1DblClick();
               },
               [&s] { s.form1().Table1().setFiltered(false); });  // every cassette of the shop in its grid
         }
         shop::shared().AdminMode = true;
       }},
      {"FormSkidka", [](DemoShop& s) { s.showAndLook("FormSkidka", s.windows().FormSkidka); }},
      {"Form3",
       [](DemoShop& s) {
         TForm3* issue = s.windows().Form3;
         std::string card = s.clientToOpen();
         s.showAndLook("Form3", issue, [&s, issue, card] {
           issue->Edit1->setText(QString::fromStdString(card));
           issue->Button2->click();
           // Every member and every cassette of the shop in the two grids, not only the chosen one.
           s.form1().Table1().setFiltered(false);
           s.form1().Table2().setFiltered(false);
         });
       }},
      {"Form2", [](DemoShop& s) { s.showAndLook("Form2", s.windows().Form2); }},
      {"FormHistory",
       [](DemoShop& s) {
         test::whenModal([&](QWidget* w) {
           s.lookAt(QStringLiteral("FormHistory"), w);
           w->close();
         });
         s.windows().FormHistory->showText(QString::fromStdString(s.dayFile()));
       }},
      {"FormProg", [](DemoShop& s) { s.showAndLook("FormProg", s.windows().FormProg); }},
      {"FormTakings",
       [](DemoShop& s) {
         test::whenModal([&](QWidget* w) {
           s.lookAt(QStringLiteral("FormTakings"), w);
           w->close();
         });
         s.form1().N13->trigger();
       }},
  };
  return all;
}

// Each window the program shows, looked at.
void visitAll(DemoShop& shop) {
  shop.signInLooking();
  for (const Visit& v : visits()) v.open(shop);
}

TEST(Readable, EveryWindowOnTheDemoShopShowsItsTextsWholeAndClear) {
  DemoShop shop([](QWidget* w) {
    return test::cutTexts(w, kRules) + test::faintTexts(w) + test::unalignedValues(w) + test::cutTitle(w);
  });
  visitAll(shop);
  EXPECT_TRUE(shop.seen.contains("PasswordDlg"));
  for (const Visit& v : visits()) EXPECT_TRUE(shop.seen.contains(QString::fromUtf8(v.name))) << v.name << " was not looked at";
  for (const auto& [window, found] : shop.findings)
    EXPECT_TRUE(found.isEmpty()) << window.toStdString() << ":\n  " << found.join("\n  ").toStdString();
}

// What of a window is out of reach on its screen: its frame (a title bar of 32 and borders of
// 6 pixels) past the screen's free area, a control outside the window, or contents larger
// than a scroll area lets one scroll to.
QStringList outOfReach(QWidget* window) {
  QStringList out;
  const QRect free = window->screen()->availableGeometry();
  const QRect framed = window->geometry().adjusted(-6, -32, 6, 6);
  if (!free.contains(framed))
    out << QStringLiteral("framed %1×%2 at %3,%4 is not within the free %5×%6")
               .arg(framed.width()).arg(framed.height()).arg(framed.x()).arg(framed.y())
               .arg(free.width()).arg(free.height());
  QWidget* surface = window;
  if (auto* area = window->findChild<QScrollArea*>(QStringLiteral("fitOnScreenArea"))) {
    surface = area->widget();
    const QSize view = area->viewport()->size(), whole = surface->size();
    if (area->horizontalScrollBar()->maximum() < whole.width() - view.width() ||
        area->verticalScrollBar()->maximum() < whole.height() - view.height())
      out << QStringLiteral("its %1×%2 contents cannot be scrolled through in %3×%4")
                 .arg(whole.width()).arg(whole.height()).arg(view.width()).arg(view.height());
  }
  for (QWidget* w : surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isWindow() || w->isHidden()) continue;
    // A pixel or two past the edge is the old layout's rounding (the About picture is 401
    // wide in a window of 400); more is a control cut off.
    if (!surface->rect().adjusted(-2, -2, 2, 2).contains(w->geometry()))
      out << w->objectName() + QStringLiteral(" (%1 at %2,%3 %4×%5) lies outside the window")
                                   .arg(QString::fromUtf8(w->metaObject()->className()))
                                   .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
  }
  return out;
}

// Greyed text as it is drawn, thin strokes and all, in every greyed box and grid of text
// (the cassette editor's arrival date, the employees' grid): at least 4.5:1.
QStringList faintlyDrawn(QWidget* window) {
  QStringList out;
  auto check = [&](QWidget* control, QWidget* drawn, QRect area) {
    const double ratio = test::drawnContrast(drawn, area);
    if (ratio < 4.5)
      out << control->objectName() + QStringLiteral(": greyed text drawn at %1:1").arg(ratio, 0, 'f', 2);
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->isEnabled() || !w->isVisibleTo(window)) continue;
    if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->text().isEmpty()) check(e, e, {});
    if (auto* v = qobject_cast<QTableView*>(w); v && v->model() && v->model()->rowCount() > 0) {
      QRect row = v->visualRect(v->model()->index(0, 0));
      for (int c = 1; c < v->model()->columnCount(); ++c) row |= v->visualRect(v->model()->index(0, c));
      check(v, v->viewport(), row.adjusted(1, 1, -1, -1) & v->viewport()->rect());
    }
  }
  return out;
}

TEST(Readable, GreyedTextAsDrawnStandsOutFromItsBackground) {
  DemoShop shop([](QWidget* w) { return faintlyDrawn(w); });
  visitAll(shop);
  EXPECT_TRUE(shop.seen.contains("Form2"));
  for (const auto& [window, found] : shop.findings)
    EXPECT_TRUE(found.isEmpty()) << window.toStdString() << ":\n  " << found.join("\n  ").toStdString();
}

// Every window opens within the screen's free area and scrolls what does not fit: run on the
// screens and scale factors the tests' CMakeLists name (1024×768, 1366×768, 1920×1080 at 1,
// 1.25, 1.5 and 2), and on the plain test screen.
TEST(Screens, EveryWindowOpensWithinTheFreeAreaAndScrollsWhatDoesNotFit) {
  QStringList placed;
  DemoShop shop([&](QWidget* w) {
    // The main window is placed as the program places it at its start.
    if (!w->parentWidget() && !placed.contains(w->objectName())) {
      ui::centreOnDesktop(w);
      placed << w->objectName();
    }
    return outOfReach(w);
  });
  visitAll(shop);
  for (const Visit& v : visits()) EXPECT_TRUE(shop.seen.contains(QString::fromUtf8(v.name))) << v.name << " was not looked at";
  const QScreen* screen = QGuiApplication::primaryScreen();
  for (const auto& [window, found] : shop.findings)
    EXPECT_TRUE(found.isEmpty()) << window.toStdString() << " on " << screen->size().width() << "×"
                                 << screen->size().height() << " at " << screen->devicePixelRatio() << ":\n  "
                                 << found.join("\n  ").toStdString();
}

// Qt's own boxes behind the program's questions size themselves to their texts, and to their
// captions in a title bar; their titles are the program's.
TEST(Readable, TheBoxesShowTheirLongestTextsWhole) {
  QWidget owner;
  owner.resize(400, 300);
  owner.show();
  ui::QtDialogs boxes;
  QStringList found;
  // Looks at the next box, then answers it: with the text typed into it, or by closing it.
  auto look = [&](const QString& typed = {}) {
    test::whenModal([&, typed](QWidget* w) {
      found += test::cutTexts(w, kRules) + test::faintTexts(w) + test::cutTitle(w);
      if (typed.isEmpty()) return void(w->close());
      w->findChild<QLineEdit*>()->setText(typed);
      static_cast<QDialog*>(w)->accept();
    });
  };
  look();
  boxes.information(&owner, QStringLiteral("Домашний телефон - обязательное условие регистрации!!!"));
  look();
  boxes.confirm(&owner, QStringLiteral("Подтвердите запись данных:\r\nНомер карты - 1001\r\nКлиент: "
                                       "Виноградова Екатерина Александровна\r\nПаспорт: 45 99  123456,"));
  look();  // the review's deletion of a row: a short question under the program's whole title
  boxes.confirmDeletionOkCancel(&owner, QStringLiteral("Delete record?"));
  look();
  boxes.error(&owner, QStringLiteral("Нет."));
  look();
  EXPECT_EQ(boxes.input(&owner, QStringLiteral("Поиск по номеру карты"), QStringLiteral("Введите номер карты:"), {}),
            QString());
  look(QStringLiteral("150"));
  EXPECT_EQ(boxes.input(&owner, QStringLiteral("Проплата"), QStringLiteral("Введите сумму платежа"), {}), "150");
  EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

// A label that shows a number: a value beside its caption.
bool isValue(const QLabel* l) {
  static const QRegularExpression number(QStringLiteral("^-?[0-9]+(,[0-9]+)?$"));
  return number.match(l->text()).hasMatch();
}

// What a screen reader hears of a window: its grids and text areas by name, each value with
// its caption (name and labelled-by relation), each box by its caption.
QStringList unheard(QWidget* window) {
  QStringList out;
  auto name = [](QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->window() != window) continue;
    const QString id = window->objectName() + QStringLiteral(" › ") + w->objectName();
    bool needsName = (qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w)) || qobject_cast<QPlainTextEdit*>(w) ||
                     qobject_cast<QTextEdit*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
    if (qobject_cast<QComboBox*>(w->parentWidget())) needsName = false;  // the list inside a drop-down
    if (needsName && name(w).isEmpty()) out << id + QStringLiteral(" has no name");
    auto* value = qobject_cast<QLabel*>(w);
    if (!value || !isValue(value)) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(value);
    auto captions = a->relations(QAccessible::Label);
    if (captions.isEmpty()) {
      out << id + QStringLiteral(" «%1» is labelled by no caption").arg(value->text());
      continue;
    }
    QString caption = captions.first().first->text(QAccessible::Name);
    QString expected = caption + QLatin1Char(' ') + value->text();
    if (name(value) != expected)
      out << id + QStringLiteral(" is heard as «%1», not «%2»").arg(name(value), expected);
  }
  return out;
}

TEST(ScreenReader, HearsEveryGridByNameAndEveryValueWithItsCaption) {
  DemoShop shop([](QWidget* w) { return unheard(w); });
  visitAll(shop);
  for (const auto& [window, found] : shop.findings)
    EXPECT_TRUE(found.isEmpty()) << window.toStdString() << ":\n  " << found.join("\n  ").toStdString();

  // What it hears, as the staff would say it.
  TFormCass* cass = shop.windows().FormCass;
  QString heard, grid;
  test::whenModal([&](QWidget* w) {
    heard = QAccessible::queryAccessibleInterface(cass->LabelRuki)->text(QAccessible::Name);
    grid = QAccessible::queryAccessibleInterface(cass->DBGrid1)->text(QAccessible::Name);
    w->close();
  });
  cass->showModal();
  EXPECT_EQ(heard.toStdString(), "Кассет на руках: " + cass->LabelRuki->text().toStdString());
  EXPECT_EQ(grid.toStdString(), "Кассеты");
  struct Named {
    QWidget* widget;
    const char* name;
  };
  TFormClient* list = shop.windows().FormClient;
  for (const Named& n : std::vector<Named>{{list->DBGrid1, "Клиенты"},
                                           {shop.windows().FormSkidka->DBGrid1, "Накопительные скидки клиентов"},
                                           {shop.windows().Form2->DBGrid1, "Работники"},
                                           {shop.windows().FormHistory->Memo1, "Журнал дня"}})
    EXPECT_EQ(QAccessible::queryAccessibleInterface(n.widget)->text(QAccessible::Name).toStdString(), n.name);
}

}  // namespace
