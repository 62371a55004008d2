// pereschet.vip in the hidden folder: the overdue recount's own note of how far its walk has
// come. It is written (and on the disk) before each batch of debits goes into the client
// table, and removed only once posldate.vip holds the recount's day; a walk cut short by a
// crash, a power cut or a failure is finished from it at the next sign-in, every due member
// charged exactly once.
//
// The file, Windows-1251 text with lines separated by CR LF:
//   21.12.26              the day the recount brings posldate.vip to
//   1                     the days it charges (DaysSinceRecount)
//   1200 345 2            the first cassette not yet walked (record number from 1), the debits
//                         made so far, the overdue cassettes of unknown holders so far
//   1203 17 -150,5 -140,5 12 A%2017
//   1207 88 -20 -10 88 00031
//                         then the batch being written, one debit a line: the cassette, the
//                         client (record numbers from 1), the client's balance once that
//                         cassette's debit is made and the balance it replaces, the client's
//                         card number (NOMER) and the cassette's code (BARCODE). The two texts
//                         have every byte but a printable ASCII one, and the percent sign, as
//                         %XX; a note of an older program has only the first three words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/day_files.h"
#include "store/values/amount.h"
#include "store/values/date.h"

namespace journal {

inline constexpr const char* kRecountMarkFile = "pereschet.vip";

struct RecountMark {
  store::Date day;
  int days = 0;
  uint32_t next = 0;  // record number from 0 here
  int charged = 0;
  int unknownHolders = 0;
  struct Debit {
    uint32_t cassette = 0, client = 0;  // record numbers from 0 here
    store::Amount balance;
    // What the client's record held before this debit, and whose records these are: a batch
    // finished after a crash writes its balance only over that value, on that client's
    // record. nullopt in an older program's note.
    std::optional<store::Amount> before;
    std::string card, cassetteCode;  // NOMER and BARCODE as they were read
    bool operator==(const Debit&) const = default;
  };
  std::vector<Debit> batch;  // debits that may or may not have reached the client table yet
  bool operator==(const RecountMark&) const = default;
};

std::string formatRecountMark(const RecountMark& mark);
// nullopt for any text that is not exactly such a note.
std::optional<RecountMark> parseRecountMark(std::string_view text, int currentYear);

// The note in the hidden folder; nullopt when there is none. Throws JournalError naming the
// file when it cannot be read or is not a note of ours.
std::optional<RecountMark> readRecountMark(const Places& places, int currentYear);
// Replaces the note whole and puts it on the disk before it returns. Throws JournalError.
void saveRecountMark(const Places& places, const RecountMark& mark);
// Throws JournalError when the note cannot be removed.
void removeRecountMark(const Places& places);
bool recountMarkExists(const Places& places);

}  // namespace journal
