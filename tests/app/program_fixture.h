// A whole program over a small shop in a temporary folder: the tables, two employees with
// known passwords, the recount date of today, the scripted boxes and a clock standing still.
// On the database engine the shop is copied into a fresh database at create(), as
// `videoprokat-setup copy` moves a shop, and the program folder is a counter's: its
// videoprokat.conf names the database and it keeps no Base/ of its own.
#pragma once

#include <memory>
#include <string>

#include "app/Procat.h"
#include "app/program.h"
#include "tests/store/shop_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace test {

inline const std::string kAdminPassword = "Adm1nPass";
inline const std::string kCashier = "Смирнова Ольга";
inline const std::string kCashierPassword = "ольга2026";
// The counter's name in videoprokat.conf, on the database engine.
inline const std::string kCounter = "Касса 1";

class ProgramFixture : public testing_support::ShopFixture {
 public:
  // With `employees`, the administrator and the cashier are in the table; with
  // `recountDate`, posldate.vip of today is in the program folder.
  explicit ProgramFixture(bool employees = true, bool recountDate = true);
  ~ProgramFixture();

  std::filesystem::path exeDir() const { return dir.path(); }
  // The stand-in for drive C: the program is given; made by the fixture unless a test
  // chooses another with useDriveC before create().
  std::filesystem::path driveC() const { return driveC_; }
  void useDriveC(std::filesystem::path root) { driveC_ = std::move(root); }
  std::filesystem::path hiddenDir() const;

  // The engine the program's tables are on; Dbase unless chosen before create(). On the
  // database it is made at create(), from the shop folder as it stands then.
  void useEngine(pg_test::Engine engine) { engine_ = engine; }

  // Creates the windows (the main window's start-up runs); false when it ended the program.
  bool create();
  TForm1& form1() { return *program->windows().Form1; }
  // Shows the main window (without the sign-in of the program's start) and makes it the
  // active window, so that its shortcuts work; false when it could not be activated.
  bool showMainWindow();
  shop::Windows& windows() { return program->windows(); }

  // Runs a sign-in as a cashier would: the name chosen in the list (none when empty), the
  // password typed, then Enter. `how` may instead be "cancel" (the Cancel button), "esc" or
  // "close" (the close box).
  void signIn(const std::string& name, const std::string& password, const std::string& how = "enter");
  // Creates the program and signs the administrator in.
  void startAsAdministrator();

  // The day file of today in the program folder and in the hidden folder, as bytes.
  std::string dayFile() const;
  std::string hiddenDayFile() const;
  // The counter's day file of today as the shop's database holds it (the database engine).
  std::string dayFileInDatabase();
  bool mainWindowClosed() { return !form1().isVisible(); }

  ScriptedDialogs dialogs;
  std::unique_ptr<app::Program> program;

 private:
  // The shop folder copied into a fresh database, and the program folder made a counter's.
  void moveShopToDatabase();
  std::filesystem::path driveC_ = dir / "C";
};

// Windows-1251 bytes of UTF-8 text, for comparing files.
std::string cp1251(const std::string& utf8);

}  // namespace test
