// The start of the shop's day and of each shift, without a window: today's day file, the
// hidden folders, the sign-in's password check, then the journal line, the daily backup and
// the recount the new day is due. The main window calls them and shows what they tell.
#pragma once

#include <functional>
#include <string>

#include "shop/shop_day.h"
#include "store/values/date.h"

namespace shop {

// Whom the day's start tells what it found: the main window's boxes and progress window.
class Teller {
 public:
  using Progress = std::function<void(int done, int total)>;
  virtual ~Teller() = default;
  virtual void information(const std::string& text) = 0;
  virtual void error(const std::string& text) = 0;
  // Runs `work`, showing `caption` over a progress window while it takes long.
  virtual void withProgress(const std::string& caption, const std::function<void(const Progress&)>& work) = 0;
};

// What the program does after a step of the day's start.
enum class Next {
  GoOn,
  End,        // ends, saving the journal; the program's status stays 0
  EndFailed,  // ends, saving the journal, with status 1: the shop cannot be worked with
};

// Today's date as the clock has it.
store::Date today(const platform::Clock& clock);

// The start of the day: the shared variables of today (ExeDir, TodayStr, DayFileName,
// HiddenDayDir, DayCash), today's journal read from its day file, the hidden folders made and
// the tables opened. False when the day file is damaged (told): the program must end and the
// file is never written over. A table that cannot be opened is told; the sign-in then ends the
// program.
bool openTheDay(ShopDay& day, const platform::Clock& clock, const std::filesystem::path& driveC, Teller& teller);

// The hidden day folder, level by level under the root that stands for drive C:; a level
// that cannot be made is passed over. No other user may write into any of them.
void makeHiddenFolders(const std::filesystem::path& driveC);

// The sign-in's check of `user` with the typed `password`, which is wiped whatever happens.
// Granted: CurrentUser and AdminMode follow the new user. Otherwise the cashier has been told
// why ("Доступ не разрешен!!!", or the command that replaces an old scrambled password) and the
// program ends.
Next checkSignIn(ShopDay& day, Teller& teller, const std::string& user, std::string& password);

// The shift's start after a granted sign-in: "вошел" in the journal and the day file saved;
// then the day's backup and the recount the new day is due, each told when it fails.
Next beginTheShift(ShopDay& day, const platform::Clock& clock, Teller& teller);

// Writes today's archive into Backup beside Base unless an earlier sign-in of the day did;
// a failure is told once and the day's work goes on.
void backUpTheDay(const journal::Places& places, const store::Date& today, Teller& teller);

// The recount of a new day when posldate.vip says one is due; End or EndFailed when the
// program must end (a damaged system, debits that may be missing from the clients).
Next recountTheDay(ShopDay& day, const store::Date& today, Teller& teller);

}  // namespace shop
