// dump: any dBASE table as UTF-8 CSV with RFC 4180 quoting, the store's reading of each value
// (a logical field's ? unknown, so empty), deleted records left out, the table's own code page
// decoded.
#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "store/dbf/dbf_file.h"
#include "store/dbf/dbf_format.h"
#include "tests/tools/setup_fixture.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;

// Builds small dBASE tables with the store's own writer, runs the setup tool's dump command on
// them, and compares the exit code, standard output and standard error with exact expectations.
// Raw record bytes go from record() into makeTable(), which writes a table of these four fields;
// the tool then reads that file as a separate run, so the table has to be synced first. The byte
// strings follow the order and widths given here, and a change to a field means a change to
// record() as well. The last tests check the help, version and usage errors of the command line
// itself.
const std::vector<store::FieldDef> kFields = {
    {"NAME", store::FieldType::Character, 20, 0},
    {"SUM", store::FieldType::Numeric, 8, 2},
    {"DAY", store::FieldType::Date, 8, 0},
    {"OK", store::FieldType::Logical, 1, 0},
};

// Width counts bytes, not letters, so the text must be converted to its one-byte code page first.
// Longer text is cut to the width.
std::string padded(std::string bytes, size_t width) {
  bytes.resize(width, ' ');
  return bytes;
}

// One record's bytes; `name` is already in the table's code page.
std::string record(const std::string& name, const char* sum, const char* day, const char* ok) {
  // The leading space is dBASE's deletion flag for a live record. Only the name is padded: sum and
  // day must arrive exactly 8 bytes wide and ok 1, which makes 1 + 20 + 8 + 8 + 1 = 38 bytes.
  return " " + padded(name, 20) + sum + day + ok;
}

// The result is dereferenced unchecked, so the text must have a Windows-1251 form.
std::string cp1251(std::string_view utf8) { return *platform::utf8ToCp1251(utf8); }

class DumpTest : public SetupToolTest {
 protected:
  // Numbers in `deleted` count from zero in the order of `records`, and the marks are set after
  // all the appends. The file is t.dbf each time, so one test can hold one such table.
  fs::path makeTable(const std::vector<std::string>& records, const std::vector<uint32_t>& deleted = {}) {
    const fs::path file = path("t.dbf");
    const store::Date day{2026, 1, 1};
    store::DbfFile::create(file, kFields, day);
    auto table = store::DbfFile::open(file, store::DbfFile::Mode::Exclusive);
    for (const std::string& r : records) table->appendRecord(r, day);
    for (uint32_t r : deleted) table->setDeleted(r, true, day);
    table->sync();
    return file;
  }
};

TEST_F(DumpTest, QuotesAndValuesAsTheStoreReadsThem) {
  const fs::path file = makeTable({
      record(cp1251("Фильм \"Брат\""), "   22.50", "20040301", "T"),
      record(cp1251("Иванов, Пётр"), "  -15.00", "        ", "F"),
      record(cp1251("удалённая"), "    1.00", "20040301", "T"),
      record(cp1251("две\r\nстроки"), "     .50", "20000229", " "),
      record(cp1251("№5 — €"), "   -0.00", "00000000", "?"),
      record("", "        ", "20230231", " "),
      record("plain", "   **.**", "20261231", "T"),
  }, {2});
  ToolResult r = run({"dump", file.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Record 2 is missing because it was marked deleted. Quotes appear just around values with a
  // comma, a quote or a line break, so "№5 — €" stays bare. The impossible date 20230231, the zero
  // date and the starred number come out empty, while -0.00 loses its sign.
  EXPECT_EQ(r.out,
            "NAME,SUM,DAY,OK\r\n"
            "\"Фильм \"\"Брат\"\"\",22.5,2004-03-01,T\r\n"
            "\"Иванов, Пётр\",-15,,F\r\n"
            "\"две\r\nстроки\",0.5,2000-02-29,\r\n"
            "№5 — €,0,,\r\n"
            ",,,\r\n"
            "plain,,2026-12-31,T\r\n");
}

TEST_F(DumpTest, DecodesTheTablesOwnCodePage) {
  const platform::CodePage& dos = platform::CodePage::dos866();
  const fs::path file = makeTable({record(*dos.fromUtf8("Привет, мир"), "    7.00", "20260101", "T")});
  std::string bytes = readBytes(file);
  // The name is already in code page 866; this header byte is what tells the tool to decode it so.
  bytes[store::dbf::kOffLanguageDriver] = char(dos.languageDriver());
  writeBytes(file, bytes);
  ToolResult r = run({"dump", file.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "NAME,SUM,DAY,OK\r\n\"Привет, мир\",7,2026-01-01,T\r\n");
}

TEST_F(DumpTest, MissingOrDamagedTableIsARussianError) {
  writeBytes(path("junk.dbf"), "not a table at all");
  // The first file was never made; the second has 18 bytes, fewer than the 32 of a dBASE header's
  // fixed part.
  for (const fs::path& file : {path("none.dbf"), path("junk.dbf")}) {
    ToolResult r = run({"dump", file.string()});
    EXPECT_EQ(r.exitCode, 1) << file;
    EXPECT_EQ(r.out, "") << file;
    // rfind with position 0 matches at the very start or nowhere, so this is a "begins with"
    // check.
    EXPECT_EQ(r.err.rfind("Ошибка: ", 0), 0u) << r.err;
  }
}

TEST_F(SetupToolTest, HelpAndUnknownCommands) {
  // The first element spells out its type because the list's element type is deduced from it; bare
  // braces give nothing to deduce.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--help"}}) {
    ToolResult r = run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("VIDEOPROKAT_DRIVE_C"), std::string::npos);
    EXPECT_NE(r.out.find("employee passwd"), std::string::npos);
  }
  // An unknown command, then a missing folder, one argument too many and a missing table: each
  // points the user to --help.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"frobnicate"}, {"init"}, {"init", "a", "b"}, {"dump"}}) {
    ToolResult r = run(args);
    EXPECT_EQ(r.exitCode, 1) << args.size();
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
}

// Both programs answer --help and --version on the terminal, without a window or a shop; the
// version is the one the build names.
TEST(CommandLine, BothProgramsTellTheirVersionAndHelp) {
  for (std::string program : {std::string(VP_SETUP_TOOL), std::string(VP_PROGRAM)}) {
    const std::string name = std::filesystem::path(program).filename().string();
    // Qt has no platform called "none", so a program that tried to start its windows here would
    // abort instead of exiting with 0.
    ToolResult version = runTool({program, "--version"}, {"QT_QPA_PLATFORM=none"});
    EXPECT_EQ(version.exitCode, 0) << name << version.err;
    EXPECT_EQ(version.out, name + " " VP_VERSION "\n");
    ToolResult help = runTool({program, "--help"}, {"QT_QPA_PLATFORM=none"});
    EXPECT_EQ(help.exitCode, 0) << name << help.err;
    EXPECT_NE(help.out.find(name + " --version"), std::string::npos) << help.out;
  }
  ToolResult wrong = runTool({VP_PROGRAM, "/no/such/shop"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.err.find("нет папки магазина «/no/such/shop»"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace tools_test
