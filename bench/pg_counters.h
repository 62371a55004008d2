// Several counters issuing and returning at once over one database, each on its own
// connection and thread, with the statements the desk's record storage makes: every row
// written names the version it was read at, so a counter that read a row another one changed
// since is refused and reads it anew. The sums are checked afterwards.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct CounterRunResult {
  size_t steps = 0, issues = 0, returns = 0;
  size_t refused = 0;   // a cassette another counter had just taken
  size_t rereads = 0;   // a row another counter changed since it was read: read anew and done again
  double p50 = 0, p99 = 0, max = 0;  // a desk step, ms
  bool sumsAgree = false;
  std::vector<std::string> sumNotes;
};

// `counters` threads for `seconds` on the shop at `uri` (its cass and client tables). A step is
// one issue of one cassette to a member (the cassette's mark, the member's KASSET and SUMMNAKOP
// and a takings row, one transaction) or one return of a cassette the counter issued. A
// quarter of the steps go to a few members shared by every counter, so that they race.
CounterRunResult runCounters(const std::string& uri, int counters, int seconds);

}  // namespace bench
