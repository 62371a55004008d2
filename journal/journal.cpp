// The journal text and its two rules: how an entry is added and how line 1 is replaced.
#include "journal/journal.h"

#include "platform/code_page.h"

namespace journal {

Journal::Journal() : text_("\r\n") {}

std::string_view firstLine(std::string_view text) {
  // A bare CR or LF also ends the line: a day file edited by hand may hold one, and line 1
  // must never swallow the entry after it.
  return text.substr(0, text.find_first_of("\r\n"));
}

void Journal::addEntry(std::string_view entry) {
  std::string bad;
  if (!platform::utf8ToCp1251(entry, &bad))
    throw JournalError("Запись «" + std::string(entry) + "» нельзя внести в журнал: знака «" + bad +
                           "» нет в кодировке Windows-1251.",
                       {});
  const bool endsInBreak = !text_.empty() && (text_.back() == '\n' || text_.back() == '\r');
  if (text_.empty() || endsInBreak) {
    text_ += entry;
    text_ += "\r\n";
  } else {
    text_ += "\r\n";
    text_ += entry;
  }
}

void Journal::setTakings(const store::Amount& dayCash) {
  text_.replace(0, firstLine(text_).size(), dayCash.text());
}

}  // namespace journal
