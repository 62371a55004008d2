// The variables the windows share for one run of the program: who is signed in, the day's
// takings, the answers one window leaves for another. They belong to the windows, not the store.
#pragma once

#include <string>

#include "store/values/amount.h"

namespace shop {

struct SharedState {
  std::string ExeDir;        // the program folder, ending in "/"
  std::string TodayStr;      // today as short date text, fixed for the run
  std::string DayFileName;   // TodayStr + ".vip"
  store::Amount DayCash;            // the day's takings
  std::string CurrentUser;   // the employee signed in
  std::string UserPassword;  // never the password itself; cleared after the check
  bool AdminMode = false;    // CurrentUser is exactly "Администратор"
  std::string DateAnswer;    // the date prompt's answer, "-" for none
  bool AddMode = false;      // an editor opens for a new record
  std::string SearchText;    // the last quick search
  std::string HiddenDayDir;  // the fixed hidden folder of the day files, ending in "/"
};

// The one state object of the process.
SharedState& shared();

}  // namespace shop
