// One counter of the shop as it runs at the desk, in a process of its own: the program over
// its folder's videoprokat.conf, issuing through the issue window and taking cassettes back
// through "Возврат", driven headless with the boxes answered from a script. What it did goes
// to standard output once the run is over, for the check of the whole database.
#pragma once

#include <filesystem>

namespace bench {

// The flag that starts a benchmark's program as one counter: PROGRAM --counter FOLDER.
inline constexpr const char* kCounterFlag = "--counter";

// The run's folder holds desk.txt (line 1 "seconds N", then "m CARD" for each member and
// "c CODE" for each cassette on the shelf, the few that every counter picks from more often
// first) and, once every counter is ready, the file "go". `folder` is the counter's own
// program folder inside it; a desk.txt there names the members this counter alone serves.
inline constexpr const char* kDeskPicks = "desk.txt";
inline constexpr const char* kGoFile = "go";
// Of the picks, this many members and cassettes at the top are the ones all counters share.
inline constexpr int kSharedMembers = 16;
inline constexpr int kSharedCassettes = 32;

// Prints, one per line and tab-separated: "ready" once the tables are open; after the run
// "step KIND MS" (KIND add, register or return, the desk's steps; or open, card and issue: the
// issue window coming up, the card entered, the whole issue), "issued HOLDER CODE", "returned CODE HOLDER",
// "refused CODE" (another counter had it: told «Такой кассеты нет или она на руках!»),
// "unregistered CODE" (a registration refused whole, told why, the window left open), "out
// CODE HOLDER" for each cassette still out, "box TEXT" for each box that should not have come
// up, "dayfile NAME", "takings UNITS", "memory KB" (its peak) and "done". Answers the
// process's exit status.
int runCounterAtDesk(const std::filesystem::path& folder);

}  // namespace bench
