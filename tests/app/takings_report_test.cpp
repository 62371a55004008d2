// «Выручка» leaving the window: «Сохранить…» as CSV read back by python3's csv module and as
// PDF read back by pdftotext, «Печать…» through the print dialog into a PDF, each against the
// window's own table; a cancelled dialog, a wrong kind of file and a folder that is not there.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include "app/Procat.h"
#include "journal/UnitTakings.h"
#include "tests/app/program_fixture.h"
#include "tests/peers/peer_tools.h"
#include "tests/support/modal.h"

namespace {

using test::ProgramFixture;
using testing_support::readBytes;
using testing_support::writeBytes;
namespace fs = std::filesystem;

// Prints each row of the CSV file as python3's csv module reads it (UTF-8 with its byte order
// mark, fields by ";"), cells joined by tabs, and after them the takings as the number a
// spreadsheet takes from them ("-" when the cell is no number).
const char* const kCsvRows =
    "import csv, sys\n"
    "raw = open(sys.argv[1], 'rb').read()\n"
    "if not raw.startswith(b'\\xef\\xbb\\xbf'): sys.exit('no byte order mark')\n"
    "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
    "    for row in csv.reader(f, delimiter=';'):\n"
    "        try: number = '%.2f' % float(row[1].replace(',', '.'))\n"
    "        except (ValueError, IndexError): number = '-'\n"
    "        print('\\t'.join(row + [number]))\n";

std::vector<QStringList> run(const std::string& command) {
  peers::CommandResult r = peers::runCommand("cd / && " + command);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
  std::vector<QStringList> lines;
  for (const QString& line : QString::fromStdString(r.output).split(QLatin1Char('\n'))) lines.push_back({line});
  return lines;
}

QStringList outputLines(const std::string& command) {
  QStringList out;
  for (const QStringList& l : run(command)) out << l[0];
  return out;
}

QString noBreaks(QString s) { return s.replace(QChar(0x00a0), QLatin1Char(' ')); }

// The window's table as rows of cells, the totals row last.
std::vector<QStringList> windowRows(const QTableWidget* t) {
  std::vector<QStringList> rows;
  for (int r = 0; r < t->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < t->columnCount(); ++c) cells << t->item(r, c)->text();
    rows.push_back(cells);
  }
  return rows;
}

// The PDF's text as pdftotext lays it out, a row of the table on a line: each of the window's
// rows must stand on the line that begins with its date, its cells in order, two blanks or
// more apart (an amount's thousands are one blank apart).
void expectTableInPdf(const fs::path& pdf, const TFormTakings* t) {
  QStringList lines = outputLines("pdftotext -layout -enc UTF-8 " + peers::shellQuote(pdf.string()) + " - 2>&1");
  for (QString& l : lines) l = noBreaks(l).trimmed();
  for (const QStringList& row : windowRows(t->TableDays)) {
    QStringList found;
    for (const QString& l : lines)
      if (l.startsWith(row[0] + QLatin1Char(' ')) || l == row[0]) found = l.split(QRegularExpression(QStringLiteral("\\s{2,}")));
    QStringList expected;
    for (const QString& c : row)
      if (!c.isEmpty()) expected << noBreaks(c);
    EXPECT_EQ(found, expected) << row[0].toStdString();
  }
  for (const QLabel* l : {t->LabelAverage, t->LabelMonthAgo, t->LabelYearAgo})
    EXPECT_TRUE(lines.contains(noBreaks(l->text()))) << l->text().toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("Выручка: Декабрь 2026")));
  QStringList info = outputLines("pdfinfo " + peers::shellQuote(pdf.string()) + " 2>&1");
  EXPECT_TRUE(info.filter(QRegularExpression(QStringLiteral("^Pages:\\s+1$"))).size() == 1) << info.join('\n').toStdString();
  EXPECT_TRUE(info.filter(QRegularExpression(QStringLiteral("^Page size:.*\\(A4\\)"))).size() == 1)
      << info.join('\n').toStdString();
}

class TakingsReport : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(f.hiddenDir());
    writeBytes(f.hiddenDir() / "01.12.26.vip",
               test::cp1251("1234,5\r\n\r\nвыдача\t10:00:00\r\n\t1001\r\n\t\t000001\r\n\t\tоплачено 1234,5 руб.\r\n"
                            "\r\nновый клиент\t11:00:00\r\n\t1001\r\n"));  // issued to before: an edit
    writeBytes(f.hiddenDir() / "30.11.26.vip",
               test::cp1251("12345,25\r\n\r\nновый клиент\t10:00:00\r\n\t1001\r\n"));
    writeBytes(f.hiddenDir() / "02.12.26.vip", "20,125\r\n");
    writeBytes(f.hiddenDir() / "15.12.25.vip", "5\r\n");
    out = f.dir / "out";
    fs::create_directories(out);
  }
  // Opens the window, runs `act` in it, and closes it.
  void inWindow(const std::function<void(TFormTakings*)>& act) {
    f.startAsAdministrator();
    bool ran = false;
    test::whenModal([&](QWidget* w) {
      ran = true;
      auto* t = qobject_cast<TFormTakings*>(w);
      ASSERT_NE(t, nullptr);
      act(t);
      t->close();
    });
    f.form1().N13->trigger();
    EXPECT_TRUE(ran);
  }
  ProgramFixture f;
  fs::path out;
};

TEST_F(TakingsReport, SavedCsvIsTheWindowsTableWithNumbersASpreadsheetTakes) {
  inWindow([&](TFormTakings* t) {
    const fs::path file = out / "декабрь.csv";
    f.dialogs.answerSaveFile(QString::fromStdString(file.string()));
    QTest::mouseClick(t->ButtonSave, Qt::LeftButton);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(f.dialogs.shown().back().caption, "Сохранение выручки");
    QStringList lines = outputLines("python3 -c " + peers::shellQuote(kCsvRows) + " " + peers::shellQuote(file.string()));
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    std::vector<QStringList> rows = windowRows(t->TableDays);
    ASSERT_EQ(lines.size(), qsizetype(rows.size() + 2)) << "the heading, the days, the totals, the average day";
    QStringList heading = lines[0].split(QLatin1Char('\t'));
    heading.removeLast();
    EXPECT_EQ(heading.join('|').toStdString(),
              "Дата|Выручка|Выдачи клиентам|Выдачи под залог|Возвраты|Проплаты|Новые клиенты");
    for (size_t r = 0; r < rows.size(); ++r) {
      QStringList cells = lines[qsizetype(r + 1)].split(QLatin1Char('\t'));
      QString number = cells.takeLast();
      QStringList shown = rows[r];
      // The window writes money with its thousands apart; the file as a plain number.
      const bool money = shown[1].contains(QLatin1Char(','));
      if (money) shown[1].remove(QChar(0x00a0));
      EXPECT_EQ(cells, shown) << r;
      EXPECT_EQ(number, money ? QString(shown[1]).replace(QLatin1Char(','), QLatin1Char('.')) : QStringLiteral("-")) << r;
    }
    EXPECT_EQ(lines[1].split('\t')[6], "0") << "1001 was known from November: its entry of the 1st is an edit";
    EXPECT_EQ(lines.back(), "Средний день\t" + QStringLiteral("418,21") + "\t\t\t\t\t\t418.21");
    EXPECT_TRUE(t->isVisible()) << "the window stays";
  });
  EXPECT_EQ(f.dialogs.unanswered(), 0);
  EXPECT_TRUE(f.dialogs.allAnswersUsed());
}

TEST_F(TakingsReport, SavedPdfAndThePrintedPageAreTheMonthOnOneA4Page) {
  inWindow([&](TFormTakings* t) {
    const fs::path saved = out / "декабрь.pdf", printed = out / "печать.pdf";
    f.dialogs.answerSaveFile(QString::fromStdString(saved.string()));
    QTest::mouseClick(t->ButtonSave, Qt::LeftButton);
    ASSERT_TRUE(fs::exists(saved));
    expectTableInPdf(saved, t);

    f.dialogs.answerPrint(QString::fromStdString(printed.string()));
    QTest::mouseClick(t->ButtonPrint, Qt::LeftButton);
    EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Print);
    EXPECT_EQ(f.dialogs.shown().back().caption, "Выручка, декабрь 2026");
    ASSERT_TRUE(fs::exists(printed));
    expectTableInPdf(printed, t);
  });
  EXPECT_EQ(f.dialogs.shown().size(), 2u) << f.dialogs.lastText();
}

TEST_F(TakingsReport, CancelledWrongKindOrNoFolderWritesNothingAndSaysWhy) {
  inWindow([&](TFormTakings* t) {
    f.dialogs.answerSaveFile(std::nullopt);
    QTest::mouseClick(t->ButtonSave, Qt::LeftButton);
    f.dialogs.answerPrint(std::nullopt);
    QTest::mouseClick(t->ButtonPrint, Qt::LeftButton);
    EXPECT_TRUE(fs::is_empty(out));
    ASSERT_EQ(f.dialogs.shown().size(), 2u);

    f.dialogs.answerSaveFile(QString::fromStdString((out / "декабрь.xls").string()));
    QTest::mouseClick(t->ButtonSave, Qt::LeftButton);
    EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Error);
    EXPECT_EQ(f.dialogs.lastText(), "Выручку можно сохранить в таблицу .csv или в документ .pdf, а не в «декабрь.xls».");

    const fs::path missing = out / "нет такой папки" / "декабрь.csv";
    f.dialogs.answerSaveFile(QString::fromStdString(missing.string()));
    QTest::mouseClick(t->ButtonSave, Qt::LeftButton);
    EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Error);
    EXPECT_EQ(f.dialogs.lastText().rfind("Не удалось сохранить файл " + missing.string() + ": ", 0), 0u) << f.dialogs.lastText();
    EXPECT_TRUE(fs::is_empty(out));

    // A name without its kind becomes a table.
    f.dialogs.answerSaveFile(QString::fromStdString((out / "декабрь").string()));
    QTest::mouseClick(t->ButtonSave, Qt::LeftButton);
    EXPECT_TRUE(fs::exists(out / "декабрь.csv"));
  });
}

}  // namespace
