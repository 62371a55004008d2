// copy between a shop folder and a database, both ways, against a real server: every field
// equal as dbfread reads the tables back, the index files right, the recount date and the
// day files byte for byte; and every refusal leaving the destination untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "store/pg/pg_schema.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/pg/pg_fixture.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/index_file_check.h"
#include "tests/support/temp_dir.h"
#include "tools/copy_command.h"

namespace pg_test {
namespace {

namespace fs = std::filesystem;
using tools_test::ToolResult;
using testing_support::readBytes;


const char* kHidden = "WINDOWS/History/procHis/video/otchet/dnevnoy/1/2/3/4/5/6/7";

class CopyTest : public DatabaseTest {
 protected:
  // A demo shop with members whose values test the edges: quotes, % and _, blanks in front,
  // full widths, a negative balance with four decimals, blank numbers and dates; and one
  // member deleted, which no copy carries.
  fs::path demoShop() {
    fs::path shop = path("shop");
    initShop(shop, true);
    store::Table t(store::clientTableDef(), shop / "Base", clock_);
    t.open();
    t.append();
    t.setText("NOMER", "9'%_");
    t.setText("FAMILIA", "  О'Брайен %_\\");
    t.setText("NAME", "Абвгдеёжзийклмн");
    t.setText("BALANS", "-1234,5678");
    t.setText("KASSET", "0");
    t.post();
    t.append();
    t.setText("NOMER", "9999999999");
    t.setText("FAMILIA", "Удалённый");
    t.post();
    t.deleteRecord();
    t.close();
    return shop;
  }

  std::vector<peers::Row> liveRows(const fs::path& shop, const store::TableDef& def) {
    std::optional<peers::PeerView> v = peers::readWithPeer(peers::Reader::Dbfread, shop / "Base" / def.fileName);
    return v ? v->live : std::vector<peers::Row>{};
  }

  ToolResult copy(const std::string& from, const std::string& to, const fs::path& driveC) {
    std::vector<std::string> env = environment();
    for (std::string& e : env)
      if (e.starts_with("VIDEOPROKAT_DRIVE_C=")) e = "VIDEOPROKAT_DRIVE_C=" + driveC.string();
    return tools_test::runTool({VP_SETUP_TOOL, "copy", from, to}, env);
  }

  bool dbHoldsShop() { return value("SELECT to_regclass('cass') IS NOT NULL") == "t"; }

  // Every day file of every counter in the database: counter, name, content in hex.
  static std::vector<std::string> dayFileRows(store::pg::Connection& c) {
    store::pg::Result r = c.exec("SELECT counter || '|' || name || '|' || encode(content, 'hex') FROM day_file ORDER BY 1");
    std::vector<std::string> rows;
    for (int i = 0; i < r.rows(); ++i) rows.push_back(r.text(i, 0));
    return rows;
  }

  // The staging folders of copies into `dest` that lie beside it.
  static std::vector<fs::path> stagingFolders(const fs::path& dest) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& e : fs::directory_iterator(dest.parent_path()))
      if (e.path().filename().string().starts_with("." + dest.filename().string() + ".videoprokat-copy-"))
        found.push_back(e.path());
    return found;
  }
};

// Every byte value, line breaks and a NUL among them: a day file goes as it is.
std::string everyByte() {
  std::string bytes = "0\r\n\r\nвошел\tКассир\r\n";
  for (int b = 0; b < 256; ++b) bytes += char(b);
  return bytes;
}

TEST_F(CopyTest, EveryCountersDayFilesGoBothWaysByteForByte) {
  const fs::path shop = path("shop");
  initShop(shop);
  ASSERT_EQ(copy(shop.string(), uri(), driveC()).exitCode, 0);
  const std::string own = "0\r\n\r\nвошел\tАдминистратор";
  db().exec("INSERT INTO day_file (counter, name, content) VALUES ('', '01.01.26.vip', $1)", {store::pg::Param::bytes(own)});
  for (const char* counter : {"Касса 2", "Касса «Север» 3 'x' %_", ".Касса..4"}) {
    for (const char* day : {"30.12.25.vip", "31.12.25.vip"})
      db().exec("INSERT INTO day_file (counter, name, content) VALUES ($1, $2, $3)",
                {counter, day, store::pg::Param::bytes(std::string(counter) + day + everyByte())});
  }
  const std::vector<std::string> inDatabase = dayFileRows(db());
  ASSERT_EQ(inDatabase.size(), 7u);

  const fs::path back = path("back"), otherC = path("C2");
  ToolResult r = copy(uri(), back.string(), otherC);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("дневных файлов 7"), std::string::npos) << r.out;
  // The shop's own day file where the program reads it; each counter's in its own folder.
  EXPECT_EQ(readBytes(back / "01.01.26.vip"), own);
  EXPECT_EQ(readBytes(otherC / kHidden / "01.01.26.vip"), own);
  EXPECT_EQ(readBytes(back / "Кассы" / "Касса 2" / "31.12.25.vip"), std::string("Касса 231.12.25.vip") + everyByte());
  EXPECT_EQ(readBytes(back / "Кассы" / ".Касса..4" / "30.12.25.vip"), std::string(".Касса..430.12.25.vip") + everyByte());
  EXPECT_FALSE(fs::exists(otherC / kHidden / "31.12.25.vip"));  // no counter's day is the shop's own
  EXPECT_TRUE(fs::is_regular_file(back / "posldate.vip"));
  EXPECT_TRUE(fs::is_regular_file(back / "Base" / "client.DBF"));

  // And back into another database: every row as it was.
  FreshDatabase again;
  r = copy(back.string(), again.uri(), otherC);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("дневных файлов 7"), std::string::npos) << r.out;
  EXPECT_EQ(dayFileRows(again.db()), inDatabase);
}

TEST_F(CopyTest, ACountersNameThatCannotBeAFolderNameIsRefusedWithNothingWritten) {
  const fs::path shop = path("shop");
  initShop(shop);
  ASSERT_EQ(copy(shop.string(), uri(), driveC()).exitCode, 0);
  const fs::path out = path("out");
  for (const char* counter : {"..", ".", "a/b", "../Base", "a\\b", "Касса\n2", "Касса\x7f", "Касса\xc2\x85"}) {
    SCOPED_TRACE(counter);
    db().exec("INSERT INTO day_file (counter, name, content) VALUES ($1, '01.01.26.vip', 'x')", {counter});
    ToolResult r = copy(uri(), out.string(), driveC());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("не может быть именем папки"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(path("a")));
    EXPECT_EQ(stagingFolders(out), std::vector<fs::path>{});
    db().exec("DELETE FROM day_file WHERE counter = $1", {counter});
  }
  // A folder under Кассы/ whose name no counter can have is refused on the way in too.
  FreshDatabase again;
  fs::create_directories(shop / "Кассы" / "Касса\x01");
  testing_support::writeBytes(shop / "Кассы" / "Касса\x01" / "01.01.26.vip", "x");
  ToolResult r = copy(shop.string(), again.uri(), driveC());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("названа не так, как может называться касса"), std::string::npos) << r.err;
  EXPECT_EQ(again.value("SELECT to_regclass('day_file') IS NULL"), "t");
}

TEST_F(CopyTest, AKilledCopysStagingFolderIsSweptByTheNextAndNothingElse) {
  const fs::path shop = path("shop");
  initShop(shop, true);
  ASSERT_EQ(copy(shop.string(), uri(), driveC()).exitCode, 0);
  const fs::path back = path("back");
  // The member table held by another transaction: the copy stops there, half its shop written.
  db().exec("BEGIN");
  db().exec("LOCK TABLE client IN ACCESS EXCLUSIVE MODE");
  {
    tools_test::ToolProcess copying({VP_SETUP_TOOL, "copy", uri(), back.string()}, environment(),
                                    tools_test::ToolProcess::Input::Pipe);
    bool waits = false;
    for (int i = 0; i < 3000 && !waits; ++i) {
      waits = value("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = 'client'::regclass") == "1";
      if (!waits) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(waits);
    ASSERT_EQ(stagingFolders(back).size(), 1u);
    EXPECT_TRUE(fs::exists(stagingFolders(back)[0] / "Base" / "cass.DBF"));
    // A copy that runs keeps its folder.
    setup::sweepKilledCopies(back);
    EXPECT_EQ(stagingFolders(back).size(), 1u);
  }  // killed (SIGKILL) here
  db().exec("ROLLBACK");
  ASSERT_EQ(stagingFolders(back).size(), 1u);
  const fs::path killed = stagingFolders(back)[0];
  // A link under such a name is no folder of ours, nor what it points to.
  fs::create_directories(path("elsewhere"));
  testing_support::writeBytes(path("elsewhere") / "keep.txt", "the administrator's");
  const fs::path link = path(".back.videoprokat-copy-Link01");
  fs::create_directory_symlink(path("elsewhere"), link);

  ToolResult r = copy(uri(), back.string(), driveC());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readBytes(path("elsewhere") / "keep.txt"), "the administrator's");
  EXPECT_TRUE(fs::is_regular_file(back / "Base" / "client.DBF"));
  EXPECT_EQ(stagingFolders(back), std::vector<fs::path>{link});

  // Wherever the setup tool sweeps a shop's leftovers, a killed copy's folder goes as well.
  const fs::path left = path(".back.videoprokat-copy-Left01");
  fs::create_directories(left / "Base");
  EXPECT_EQ(run({"employee", "list", back.string()}).exitCode, 0);
  EXPECT_FALSE(fs::exists(left));
}

TEST_F(CopyTest, BothWaysEveryFieldEqual) {
  const fs::path shop = demoShop();
  ToolResult r = copy(shop.string(), uri(), driveC());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("кассет 300, клиентов 101, сотрудников 2, дневных файлов 30"), std::string::npos) << r.out;
  // Values are parameters, never SQL: the quote, % and _ are the member's characters.
  EXPECT_EQ(value("SELECT familia FROM client WHERE nomer = $1", {"9'%_"}), "  О'Брайен %_\\");
  EXPECT_EQ(value("SELECT balans FROM client WHERE nomer = $1", {"9'%_"}), "-1234.5678");
  EXPECT_EQ(value("SELECT count(*) FROM client WHERE summnakop IS NULL AND data_pasp IS NULL"), "1");
  EXPECT_EQ(value("SELECT count(*) FROM client WHERE nomer = '9999999999'"), "0");

  const fs::path back = path("back"), otherC = path("C2");
  r = copy(uri(), back.string(), otherC);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const store::TableDef* def : {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()}) {
    SCOPED_TRACE(def->fileName);
    std::vector<peers::Row> original = liveRows(shop, *def), copied = liveRows(back, *def);
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(copied, original);
    EXPECT_EQ(testing_support::indexProblems(back / "Base", *def), std::vector<std::string>{});
  }
  EXPECT_EQ(employees(back), employees(shop));  // the hashes with them
  EXPECT_EQ(readBytes(back / "posldate.vip"), readBytes(shop / "posldate.vip"));
  EXPECT_EQ(readBytes(otherC / kHidden / "posldate.vip"), readBytes(shop / "posldate.vip"));
  int days = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(driveC() / kHidden)) {
    const std::string name = e.path().filename().string();
    if (name == "posldate.vip") continue;
    ++days;
    EXPECT_EQ(readBytes(back / name), readBytes(e.path())) << name;
    EXPECT_EQ(readBytes(otherC / kHidden / name), readBytes(e.path())) << name;
  }
  EXPECT_EQ(days, 30);
  // Nothing of the staging folder is left beside the new shop.
  for (const fs::directory_entry& e : fs::directory_iterator(back.parent_path()))
    EXPECT_EQ(e.path().filename().string().find("videoprokat-copy"), std::string::npos) << e.path();
}

TEST_F(CopyTest, ADamagedSourceLeavesTheDatabaseEmpty) {
  const fs::path shop = demoShop();
  // The cassettes are read and sent before the members' table proves damaged.
  fs::resize_file(shop / "Base" / "client.DBF", fs::file_size(shop / "Base" / "client.DBF") - 300);
  ToolResult r = copy(shop.string(), uri(), driveC());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("client.DBF» короче"), std::string::npos) << r.err;
  EXPECT_FALSE(dbHoldsShop());
}

// The way back to a folder on a PC whose account kept the shop's older recount date (the days
// before the shop moved to the database): the program reads the hidden copy first, so left as
// it was it would charge again every day the database's recounts charged. A later date there
// is left alone, as is every day file the hidden folder has.
TEST_F(CopyTest, TheWayBackReplacesAnOlderRecountDateOfTheHiddenFolder) {
  const fs::path shop = demoShop();
  ASSERT_EQ(copy(shop.string(), uri(), driveC()).exitCode, 0);
  db().exec("UPDATE recount_date SET day = '2027-01-02'");
  for (const auto& [kept, expected] : {std::pair{"01.01.27", "02.01.27"}, {"05.01.27", "05.01.27"}}) {
    SCOPED_TRACE(kept);
    const fs::path otherC = path(std::string("C-") + kept), back = path(std::string("back-") + kept);
    fs::create_directories(otherC / kHidden);
    testing_support::writeBytes(otherC / kHidden / "posldate.vip", kept);
    testing_support::writeBytes(otherC / kHidden / "01.12.26.vip", "5\r\n\r\nдругой день");
    ToolResult r = copy(uri(), back.string(), otherC);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBytes(back / "posldate.vip"), "02.01.27");
    EXPECT_EQ(readBytes(otherC / kHidden / "posldate.vip"), expected);
    EXPECT_EQ(readBytes(otherC / kHidden / "01.12.26.vip"), "5\r\n\r\nдругой день");
  }
}

TEST_F(CopyTest, RefusesADestinationThatHoldsAShop) {
  const fs::path shop = demoShop();
  ASSERT_EQ(copy(shop.string(), uri(), driveC()).exitCode, 0);
  ToolResult r = copy(shop.string(), uri(), driveC());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("уже есть магазин"), std::string::npos) << r.err;
  EXPECT_EQ(value("SELECT count(*) FROM client"), "101");

  fs::create_directories(path("full"));
  testing_support::writeBytes(path("full") / "notes.txt", "x");
  struct Case {
    fs::path dest;
    const char* message;
  } cases[] = {{shop, "уже есть магазин"}, {path("full"), "не пуста"}, {path("missing/deeper"), "не найдена"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    auto before = readBytes(shop / "Base" / "client.DBF");
    r = copy(uri(), c.dest.string(), driveC());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(readBytes(shop / "Base" / "client.DBF"), before);
  }
  EXPECT_FALSE(fs::exists(path("missing")));
  EXPECT_EQ(std::distance(fs::directory_iterator(path("full")), fs::directory_iterator()), 1);
}

TEST_F(CopyTest, RefusalsOfTheSidesAndOfAnEmptyDatabase) {
  ToolResult r = copy(uri(), path("out").string(), driveC());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("нет магазина"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("out")));
  for (const fs::directory_entry& e : fs::directory_iterator(path("out").parent_path()))
    EXPECT_EQ(e.path().filename().string().find("videoprokat-copy"), std::string::npos) << e.path();

  EXPECT_NE(copy(path("a").string(), path("b").string(), driveC()).err.find("одна из них должна быть базой"), std::string::npos);
  EXPECT_NE(copy(uri(), uri(), driveC()).err.find("должна быть папкой"), std::string::npos);
}

TEST_F(CopyTest, AnUnreachableServerIsNamedWithoutItsPassword) {
  const fs::path shop = demoShop();
  ToolResult r = copy(shop.string(), "postgresql://videoprokat:Секрет42@/shop?host=" + path("nosocket").string(), driveC());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Не удалось подключиться к базе данных «postgresql://videoprokat:***@/shop"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Секрет42"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Секрет42"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace pg_test
