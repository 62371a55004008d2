// The thirteen windows of the program, created once in a fixed order and living until the
// end. Windows reach one another's published operations through this registry.
#pragma once

#include <memory>

#include "app/services.h"

class TForm1;
class TFormClProsm;
class TForm3;
class TFormCass;
class TForm5;
class TPasswordDlg;
class TDataDlg;
class TFormClient;
class TFormProg;
class TFormHit;
class TFormHistory;
class TFormSkidka;
class TForm2;

namespace app {

struct Windows {
  TForm1* Form1 = nullptr;
  TFormClProsm* FormClProsm = nullptr;
  TForm3* Form3 = nullptr;
  TFormCass* FormCass = nullptr;
  TForm5* Form5 = nullptr;
  TPasswordDlg* PasswordDlg = nullptr;
  TDataDlg* DataDlg = nullptr;
  TFormClient* FormClient = nullptr;
  TFormProg* FormProg = nullptr;
  TFormHit* FormHit = nullptr;
  TFormHistory* FormHistory = nullptr;
  TFormSkidka* FormSkidka = nullptr;
  TForm2* Form2 = nullptr;
};

// The main block without its message loop: resets the shared variables, creates the windows
// in order (the main window's start-up runs as it is created) and owns them.
class Program {
 public:
  explicit Program(Services services);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // False when the start-up found the shop unusable and the program must end (it has said why).
  bool create();
  // Shows the main window and, once the message loop runs, the sign-in.
  void start();

  Windows& windows() { return windows_; }
  const Services& services() const { return services_; }
  // The main window's exit status once it has closed (0 before).
  int exitStatus() const;

 private:
  Services services_;
  Windows windows_;
  std::unique_ptr<TForm1> form1_;  // owns the other windows as its children
};

// The whole run with the message loop: the windows, the sign-in, the day's work, until the
// main window closes. Answers the program's exit status: non-zero when it could not work
// (a damaged day file at start, another copy holding the tables, a damaged system).
int run(Services services);

}  // namespace app
