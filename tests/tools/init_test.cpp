// init: a new shop's tables, first employee and recount dates; refusal of a folder that holds
// a shop; the demo shop's data hang together.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/places.h"
#include "store/values/date.h"
#include "store/password_hash.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/tools/setup_fixture.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;

// Runs init into new and already used folders and examines what it leaves: tables, code page
// files, recount dates, passwords and the demo shop's journals. Results are read back through the
// store's own Table and as raw bytes, while snapshot() compares whole folder trees where a command
// must change nothing. The demo tests cross-check the tables against each other and each day's
// total against its entries. Expected dates come from the system clock, so they move with the day
// of the run.
std::string todayText() {
  platform::DateTime now = platform::systemClock().now();
  return store::Date{now.year, now.month, now.day}.shortText();
}

store::Date today() {
  platform::DateTime now = platform::systemClock().now();
  return store::Date{now.year, now.month, now.day};
}

// Every file under `dir` with its bytes, to show that a refused command changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // A missing folder gives an empty map, and so does an existing empty one; a test that must tell
  // them apart has to ask fs::exists as well.
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Folders are entered under a marker, so a leftover empty subfolder also shows as a
    // difference.
    files[e.path().string()] = e.is_regular_file() ? readBytes(e.path()) : "<dir>";
  }
  return files;
}

// Finds out by trying: sets the hidden attribute on a scratch file and reads it back. `dir` must
// exist and be writable. Where the attribute does not stick, the caller skips its attribute
// checks.
bool filesystemKeepsDosAttributes(const fs::path& dir) {
  fs::path probe = dir / "probe";
  writeBytes(probe, "x");
  platform::setDosAttributes(probe, platform::kHidden);
  bool kept = platform::dosAttributes(probe) == platform::kHidden;
  fs::remove(probe);
  return kept;
}

TEST_F(SetupToolTest, InitMakesAShopTheStoreCanOpen) {
  const fs::path shop = path("nested/folders/shop");
  // Today is read before and after init because the run may cross midnight; either date is then
  // accepted in posldate.vip.
  const std::string before = todayText();
  std::map<std::string, std::string> passwords = initShop(shop);
  const std::string after = todayText();

  for (const store::TableDef* def :
       {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()}) {
    store::Table t(*def, shop / "Base", clock_);
    ASSERT_NO_THROW(t.open()) << def->fileName;
    ASSERT_EQ(t.fields().size(), def->fields.size()) << def->fileName;
    for (size_t i = 0; i < def->fields.size(); ++i) {
      EXPECT_EQ(t.fields()[i].name, def->fields[i].name);
      EXPECT_EQ(t.fields()[i].type, def->fields[i].type) << def->fields[i].name;
      EXPECT_EQ(t.fields()[i].width, def->fields[i].width) << def->fields[i].name;
      EXPECT_EQ(t.fields()[i].decimals, def->fields[i].decimals) << def->fields[i].name;
    }
    // The employee table is left out because init has already put the administrator in it.
    if (def != &store::employeeTableDef()) {
      EXPECT_EQ(t.recordCount(), 0) << def->fileName;
    }
    // Readers that ignore the language driver byte (LibreOffice) learn the code page here.
    EXPECT_EQ(readBytes(shop / "Base" / (fs::path(def->fileName).stem().string() + ".cpg")), "1251") << def->fileName;
  }

  auto staff = employees(shop);
  ASSERT_EQ(staff.size(), 1u);
  EXPECT_EQ(staff[0].first, store::kAdministrator);
  // Must come before the lookup below: operator[] would add an empty password for a missing name
  // and hide the real failure.
  ASSERT_EQ(passwords.count(store::kAdministrator), 1u);
  const std::string& password = passwords[store::kAdministrator];
  EXPECT_GE(password.size(), 1u);
  EXPECT_LE(password.size(), size_t(store::kMaxPasswordLength));
  EXPECT_TRUE(store::verifyPassword(password, staff[0].second));

  const bool attributes = filesystemKeepsDosAttributes(path(""));
  // The recount date is kept twice, in the shop folder and in the hidden folder on drive C, and
  // init has to write both.
  for (const fs::path& file :
       {shop / "posldate.vip", platform::hiddenDayDir(driveC()) / "posldate.vip"}) {
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::string text = readBytes(file);
    EXPECT_TRUE(text == before || text == after) << file << ": " << text;
    if (attributes) {
      EXPECT_EQ(platform::dosAttributes(file), platform::kHidden | platform::kSystem | platform::kArchive)
          << file;
    }
  }
}

TEST_F(SetupToolTest, InitLeavesAnExistingShopAlone) {
  struct Case {
    const char* what;
    // A plain function pointer is enough since the lambdas below capture nothing.
    void (*make)(const fs::path& shop);
  };
  // Any one of these signs marks a shop, whatever the case of its letters: a Base folder, even an
  // empty one, a mere file of that name, or a recount date alone.
  const Case cases[] = {
      {"Base/", [](const fs::path& s) { fs::create_directories(s / "Base"); writeBytes(s / "Base/cass.DBF", "old"); }},
      {"BASE/", [](const fs::path& s) { fs::create_directories(s / "BASE"); }},
      {"a file named base", [](const fs::path& s) { fs::create_directories(s); writeBytes(s / "base", "x"); }},
      {"POSLDATE.VIP", [](const fs::path& s) { fs::create_directories(s); writeBytes(s / "POSLDATE.VIP", "01.01.20"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path shop = path("shop" + std::to_string(n++));
    c.make(shop);
    const auto before = snapshot(shop);
    ToolResult r = run({"init", shop.string(), "--demo"});
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_NE(r.err.find("уже есть"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(snapshot(shop), before) << c.what;
    // No case may create drive C, as the folder is shared by the whole loop and one slip would
    // fail the cases after it.
    EXPECT_FALSE(fs::exists(driveC())) << c.what << ": the hidden folder was touched";
  }
}

// A half-made shop would be refused by every later init; a failure takes back what it made.
TEST_F(SetupToolTest, FailedInitLeavesNoHalfShop) {
  writeBytes(path("not-a-folder"), "x");
  // Drive C is pointed at a regular file, so no hidden folder can be created beneath it and init
  // has to fail.
  const std::vector<std::string> env = {"VIDEOPROKAT_DRIVE_C=" + path("not-a-folder").string()};
  fs::create_directories(path("kept"));
  writeBytes(path("kept") / "notes.txt", "ours");
  // The first shop needs a whole chain of new folders; the second is a folder already in use,
  // whose file must survive the clean-up.
  for (const fs::path& shop : {path("fresh/new/shop"), path("kept")}) {
    const auto before = snapshot(shop);
    ToolResult r = runTool({VP_SETUP_TOOL, "init", shop.string(), "--demo"}, env);
    EXPECT_EQ(r.exitCode, 1) << shop;
    EXPECT_NE(r.err.find("Не удалось"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(shop), before) << shop;
  }
  // The snapshots cannot show this: an emptied folder looks the same to them as one that is gone.
  // The parents init made must vanish as well.
  EXPECT_FALSE(fs::exists(path("fresh")));
  EXPECT_TRUE(fs::exists(path("kept")));
}

TEST_F(SetupToolTest, DemoShopHangsTogether) {
  const fs::path shop = path("demo");
  std::map<std::string, std::string> passwords = initShop(shop, true);
  const store::Date day = today();

  store::Table cass(store::cassetteTableDef(), shop / "Base", clock_);
  store::Table clients(store::clientTableDef(), shop / "Base", clock_);
  cass.open();
  clients.open();
  EXPECT_GE(cass.recordCount(), 200);
  EXPECT_EQ(clients.recordCount(), 100);

  std::set<std::string> members;
  // Gathered before the cassettes are walked, since each cassette's holder is looked up in this
  // set.
  for (clients.first(); !clients.eof(); clients.next()) members.insert(clients.text("NOMER"));

  std::map<std::string, int> held;
  std::set<std::string> barcodes;
  int deposits = 0, overdue = 0, worn = 0, newArrivals = 0;
  for (cass.first(); !cass.eof(); cass.next()) {
    EXPECT_TRUE(barcodes.insert(cass.text("BARCODE")).second) << "duplicate " << cass.text("BARCODE");
    const std::string place = cass.text("MESTO");
    const std::optional<store::Date> issued = cass.date("VYDANO");
    // A cassette on the shelf has no issue date, and the checks below are for those given out.
    if (place == store::kOnShelf) {
      EXPECT_FALSE(issued) << cass.text("BARCODE");
      continue;
    }
    ASSERT_TRUE(issued) << cass.text("BARCODE");
    EXPECT_LE(*issued, day);
    // The due day itself is not late: issued on the 1st for 3 days, a cassette is due on the 4th
    // and counts as overdue from the 5th.
    if (issued->addDays(cass.integer("SROK")) < day) ++overdue;
    if (place == store::kDeposit) {
      ++deposits;
    } else {
      // A place that is neither the shelf nor a deposit must be the number of an existing member.
      EXPECT_EQ(members.count(place), 1u) << "held by no member: " << place;
      ++held[place];
    }
  }
  // A second pass, because the first skips cassettes on the shelf, and worn ones and new arrivals
  // are counted wherever they are.
  for (cass.first(); !cass.eof(); cass.next()) {
    if (cass.integer("BRALI") > 80) ++worn;
    if (cass.text("POLKA") == "новинки") ++newArrivals;
  }
  EXPECT_GT(deposits, 0);
  EXPECT_GT(overdue, 0);
  EXPECT_GT(worn, 0);
  EXPECT_GT(newArrivals, 0);
  EXPECT_FALSE(held.empty());

  int debtors = 0, creditors = 0, newcomers = 0, loyal = 0;
  for (clients.first(); !clients.eof(); clients.next()) {
    const std::string nomer = clients.text("NOMER");
    // A member holding nothing is absent from `held`; operator[] then supplies 0, which is the
    // count the table should show.
    EXPECT_EQ(clients.integer("KASSET"), held[nomer]) << nomer;
    EXPECT_LE(clients.integer("KASSET"), 3) << nomer;
    const store::Amount balance = clients.amount("BALANS");
    if (balance < store::Amount()) ++debtors;
    if (balance > store::Amount()) ++creditors;
    if (balance == store::Amount::fromRoubles(-20)) ++newcomers;
    if (clients.integer("KASSNAKOP") > 30) ++loyal;
    EXPECT_FALSE(clients.text("FAMILIA").empty());
  }
  // A balance of exactly -20 counts in both totals, so a strict "greater" proves that somebody
  // owes a different sum.
  EXPECT_GT(debtors, newcomers);
  EXPECT_GT(creditors, 0);
  EXPECT_GT(newcomers, 0);
  EXPECT_GT(loyal, 0);

  auto staff = employees(shop);
  ASSERT_EQ(staff.size(), 2u);
  ASSERT_EQ(passwords.size(), 2u);
  for (const auto& [name, hash] : staff) {
    ASSERT_EQ(passwords.count(name), 1u) << name;
    EXPECT_TRUE(store::verifyPassword(passwords[name], hash)) << name;
  }
  EXPECT_NE(passwords[staff[0].first], passwords[staff[1].first]);
}

// What a day's entries took in: the amounts of "оплачено", of the fines and of the payments.
store::Amount takenIn(const std::string& journal) {
  store::Amount sum;
  for (size_t pos = 0; (pos = journal.find(" руб.", pos)) != std::string::npos; pos += 1) {
    // Steps back from " руб." to the tab or space before the number: in "оплачено 45 руб." it
    // lands on the 4, and the substring is "45". Text that does not parse as an amount makes
    // value() throw and fails the test.
    size_t start = journal.find_last_of("\t ", pos - 1) + 1;
    sum += store::Amount::parse(journal.substr(start, pos - start)).amount.value();
  }
  return sum;
}

TEST_F(SetupToolTest, DemoShopHasWeeksOfPastDaysWhoseTakingsAddUp) {
  initShop(path("demo"), true);
  const fs::path hidden = platform::hiddenDayDir(driveC());
  int days = 0;
  for (int back = 1; back <= 35; ++back) {
    store::Date day = today().addDays(-back);
    const std::string name = day.shortText() + ".vip";
    // Julian day numbers divide evenly by 7 on Mondays: 1 January 2000, a Saturday, is 2451545 and
    // leaves 5.
    const bool open = day.julianDay() % 7 != 0;  // closed on Mondays
    ASSERT_EQ(fs::exists(path("demo") / name), open) << name;
    if (!open) continue;
    ++days;
    const std::string bytes = readBytes(path("demo") / name);
    EXPECT_EQ(readBytes(hidden / name), bytes) << name << ": both copies alike";
    const std::string text = platform::cp1251ToUtf8(bytes);
    // The first line holds the day's total. takenIn() scans the whole text, that line included, so
    // the two agree on a nonzero total only while it stands there without " руб.".
    EXPECT_EQ(store::Amount::parse(text.substr(0, text.find("\r\n"))).amount, takenIn(text)) << name;
    EXPECT_NE(text.find("\r\nвыдача\t"), std::string::npos) << name;
  }
  // Any 35 days in a row contain five Mondays, which leaves 30 open days.
  EXPECT_GE(days, 28);
  EXPECT_FALSE(fs::exists(path("demo") / (today().shortText() + ".vip"))) << "today is the program's";

  // A second demo on this computer finds the hidden folder in use: its made-up days stay home.
  const auto hiddenBefore = snapshot(hidden);
  initShop(path("second"), true);
  EXPECT_EQ(snapshot(hidden), hiddenBefore);
  // One of the two days may be a closed Monday, but never both.
  EXPECT_TRUE(fs::exists(path("second") / (today().addDays(-2).shortText() + ".vip")) ||
              fs::exists(path("second") / (today().addDays(-1).shortText() + ".vip")));
}

TEST_F(SetupToolTest, DemoShopIsTheSameEveryTime) {
  initShop(path("one"), true);
  initShop(path("two"), true);
  for (const char* table : {"cass.DBF", "client.DBF"}) {
    // Compares the dumped values and not the raw files, whose headers also carry a date of last
    // update.
    ToolResult a = run({"dump", (path("one") / "Base" / table).string()});
    ToolResult b = run({"dump", (path("two") / "Base" / table).string()});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    // A failed second dump is caught here too, since the first output holds at least the header
    // line.
    EXPECT_EQ(a.out, b.out) << table;
  }
}

}  // namespace
}  // namespace tools_test
