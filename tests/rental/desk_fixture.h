// The desk at work: a whole program over a small shop with a cashier signed in, members and
// cassettes put in through the program's own tables, and the records read back as stored, on
// either engine.
#pragma once

#include <functional>
#include <string>

#include <QString>

#include "tests/app/program_fixture.h"

class TForm3;

namespace test {

struct Member {
  std::string nomer, familia = "Петров";
  std::string skidka = "0", balans = "0", kasset = "0";
};

struct Tape {
  std::string code, name = "Фильм";
  std::string price = "10", srok = "1";
  std::string mesto = "склад", vydano = "", brali = "0";
};

class Desk : public ProgramFixture {
 public:
  // The cashier has signed in.
  explicit Desk(pg_test::Engine engine = pg_test::Engine::Dbase);

  void add(const Member& m);
  void add(const Tape& t);

  // A field of the record as stored (the file on disk, the database's row), read by a table
  // object of its own.
  std::string tapeOnDisk(const std::string& code, const std::string& field);
  std::string memberOnDisk(const std::string& nomer, const std::string& field);

  // Opens the issue window with "Выдача" and lets `act` work it. A window `act` left open is
  // closed afterwards; the answer is whether the window closed by itself.
  bool issue(const std::function<void(TForm3&)>& act);
  // "Возврат" with the code typed into the prompt (empty: the prompt cancelled).
  void giveBack(const QString& code);

  // Both copies of the day file: the takings, the journal as the sign-in left it, then `added`;
  // on the database, the counter's day there too.
  void expectDayFile(const std::string& takings, const std::string& added);

  std::string afterSignIn;  // the day file after the sign-in, without its takings line
};

// Types into whatever has the focus, as the cashier's keyboard or scanner would, then Enter.
void enter(TForm3& w, const QString& text);
// Enter alone, where the focus is.
void pressEnter(TForm3& w);
// Rows the grid shows.
int rows(QWidget* grid);

}  // namespace test
