// The day files dd.mm.yy.vip: the journal with the takings on line 1, kept in the program
// folder and in the hidden folder, both copies marked hidden, system and archive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "journal/journal.h"
#include "store/values/amount.h"

namespace journal {

// The two places of every day file and of posldate.vip.
struct Places {
  std::filesystem::path programDir;
  std::filesystem::path hiddenDir;
};

struct LoadedDay {
  std::string text;              // UTF-8, lines separated by CR LF as in the file
  store::Amount takings;         // line 1
  std::filesystem::path file;    // the copy it came from
};

// Today's day file at start: the hidden copy when it exists, else the program folder's;
// nullopt when neither exists. Throws JournalError naming the file when it cannot be read,
// when its line 1 is not an amount, or when it holds a byte that is no Windows-1251 letter
// (either way the file is damaged; it is never written over here).
std::optional<LoadedDay> loadDayFile(const Places& places, std::string_view dayFileName);

// A day file's bytes as loadDayFile takes them; throws JournalError naming `file` when its
// line 1 is not an amount or it holds a byte that is no Windows-1251 letter.
LoadedDay parseDayFile(const std::string& bytes, const std::filesystem::path& file);

// Save: line 1 of the journal := dayCash, then the journal text replaces each copy whole
// (program folder first, then the hidden folder; a crash leaves the old file or the new one,
// never half) and each is marked hidden, system and archive. Windows-1251 with the journal's
// own CR LF, no break added at the end. Both copies are tried; when either failed, throws
// JournalError with the system's reason, naming the (first) file that failed.
void saveDayFile(const Places& places, std::string_view dayFileName, Journal& journal,
                 const store::Amount& dayCash);

// Replaces `file` whole with `bytes` and marks it hidden, system and archive; the file
// services' error becomes a JournalError naming the file. Shared with posldate.vip.
void writeHiddenFile(const std::filesystem::path& file, std::string_view bytes);

// Writes `bytes` to `name` in both places, trying both; throws JournalError when either
// failed, its message holding every failure.
void writeBothPlaces(const Places& places, std::string_view name, std::string_view bytes);

// The file `name` in `dir`, found whatever the case of its letters (a folder copied from a
// Windows machine may hold 05.03.04.VIP); dir / name when there is none.
std::filesystem::path placeOf(const std::filesystem::path& dir, std::string_view name);

// The file's bytes, or nullopt when it is not there; a failed read is a JournalError.
std::optional<std::string> readIfPresent(const std::filesystem::path& file);

// Whether a counter's name can be a folder's name as it stands (a copy of the shop into a
// folder keeps each counter's day files in a folder named after it): one name (no slash or
// backslash, not "." or ".."), UTF-8 without control characters, never empty.
bool isCounterFolderName(std::string_view name);

}  // namespace journal
