// The main block: the shop's day and the thirteen windows, made once in a fixed order and
// living until the end of the run.
#pragma once

#include <memory>

#include "shop/services.h"
#include "shop/windows.h"

class TForm1;

namespace shop { class ShopDay; }

namespace app {

// The main block without its message loop: resets the shared variables, creates the windows
// in order (the main window's start-up runs as it is created) and owns them.
class Program {
 public:
  explicit Program(shop::Services services);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // False when the start-up found the shop unusable and the program must end (it has said why).
  bool create();
  // Shows the main window and, once the message loop runs, the sign-in.
  void start();

  shop::Windows& windows() { return windows_; }
  shop::ShopDay& day() { return *day_; }
  const shop::Services& services() const { return services_; }
  // The main window's exit status once it has closed (0 before).
  int exitStatus() const;

 private:
  shop::Services services_;
  shop::Windows windows_;
  std::unique_ptr<shop::ShopDay> day_;
  std::unique_ptr<TForm1> form1_;  // owns the other windows as its children
};

// The whole run with the message loop: the windows, the sign-in, the day's work, until the
// main window closes. Answers the program's exit status: non-zero when it could not work
// (a damaged day file at start, another copy holding the tables, a damaged system).
int run(shop::Services services);

}  // namespace app
