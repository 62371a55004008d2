// The day's journal as the main window holds it: the takings on line 1, then the entries of
// the day's sign-ins, issues, returns and payments, lines separated by CR LF (UTF-8 here,
// Windows-1251 in the day files).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/values/amount.h"

namespace journal {

// A journal or recount-date failure, with a message a cashier or the administrator can act
// on; `file` names the file concerned (empty when the fault is in the text itself).
struct JournalError : std::runtime_error {
  JournalError(const std::string& message, std::filesystem::path file)
      : std::runtime_error(message), file(std::move(file)) {}
  std::filesystem::path file;
};

class Journal {
 public:
  // The journal of a day that has no day file yet: an empty takings line and its break.
  Journal();

  const std::string& text() const { return text_; }
  // The text of a day file as loaded (lines separated by CR LF).
  void setText(std::string text) { text_ = std::move(text); }

  // Appends an entry (which may hold line breaks of its own): after a journal that is empty
  // or ends in a line break it goes straight on and a break follows it; otherwise a break
  // goes before it. Throws JournalError, the journal unchanged, for an entry holding a
  // character Windows-1251 cannot hold: the day file could never be written with it.
  void addEntry(std::string_view entry);

  // Line 1 (the text before the first line break, or all of it) := the takings as currency
  // text.
  void setTakings(const store::Amount& dayCash);

 private:
  std::string text_;
};

// The takings line of a journal text: everything before the first CR or LF.
std::string_view firstLine(std::string_view text);

}  // namespace journal
