// Several counters issuing and returning at once over one database, each a process of its
// own running the program over its own folder's videoprokat.conf, the desk's windows driven
// headless. Afterwards the database is checked against what the counters report: no update
// may be lost.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct StepTimes {
  size_t count = 0;
  double p50 = 0, p99 = 0, max = 0;  // ms
};

struct CounterRunResult {
  double seconds = 0;  // from the start signal to the last counter's end of work
  size_t issues = 0, returns = 0;
  size_t refused = 0;  // a cassette another counter had first, refused with the window's message
  size_t unregistered = 0;  // a registration refused whole, the window left open (pressed again, or cancelled)
  StepTimes all, add, registration, giveBack;  // a desk step: adding a cassette, «Зарегистрировать», a return
  // Besides: "Выдача" to the issue window up (with the driving's wait for it), the card
  // entered (a member chosen), and the whole issue from "Выдача" to the window closed.
  StepTimes windowOpened, cardEntered, wholeIssue;
  long peakKb = -1;  // the largest VmHWM of a counter, kB
  bool sumsAgree = false;
  std::vector<std::string> notes;  // what was checked, with the figures; what went wrong
};

// `counters` copies of `program` started with bench::kCounterFlag, each for `seconds` of
// work once all have opened their tables, on the shop at `uri`. The shop's day files of
// their names («Касса 1» …) in the database are dropped first: each counter starts the day
// afresh in its own folder. With `shareMembers` every counter serves every member (a few
// of them more often, so that counters race on them); without, each serves members of its
// own and the counters race on cassettes only.
CounterRunResult runCounters(const std::string& program, const std::string& uri, int counters, int seconds,
                             bool shareMembers = true);

// The result as the benchmark prints it.
void printCounterRun(const CounterRunResult& run, int counters);

}  // namespace bench
