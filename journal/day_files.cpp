// Loading and saving the day files in their two places.
#include "journal/day_files.h"

#include "platform/code_page.h"
#include "platform/files.h"

namespace journal {
namespace {

std::string quoted(const std::filesystem::path& file) { return "«" + file.string() + "»"; }

}  // namespace

std::optional<std::string> readIfPresent(const std::filesystem::path& file) {
  try {
    return platform::readFile(file);
  } catch (const platform::FileError& e) {
    throw JournalError(e.what(), file);
  }
}

std::filesystem::path placeOf(const std::filesystem::path& dir, std::string_view name) {
  return platform::findNoCase(dir, name);
}

std::optional<LoadedDay> loadDayFile(const Places& places, std::string_view dayFileName) {
  std::filesystem::path file = placeOf(places.hiddenDir, dayFileName);
  std::optional<std::string> bytes = readIfPresent(file);
  if (!bytes) {
    file = placeOf(places.programDir, dayFileName);
    bytes = readIfPresent(file);
  }
  if (!bytes) return std::nullopt;
  return parseDayFile(*bytes, file);
}

LoadedDay parseDayFile(const std::string& bytes, const std::filesystem::path& file) {
  LoadedDay day;
  day.file = file;
  day.text = platform::cp1251ToUtf8(bytes);
  // A byte Windows-1251 leaves undefined could never be written back: every later save of
  // the day would fail. Our own saves never write one, so the file has been damaged.
  if (day.text.find("\xEF\xBF\xBD") != std::string::npos)
    throw JournalError("Дневной файл " + quoted(file) +
                           " повреждён: в нём есть байт, который не является буквой кодировки "
                           "Windows-1251. Вызовите администратора!",
                       file);
  std::string_view line1 = firstLine(day.text);
  store::Amount::Parsed takings = store::Amount::parse(line1, ',');
  if (!takings.amount)
    throw JournalError("Дневной файл " + quoted(file) + " повреждён: в первой строке «" +
                           std::string(line1) +
                           "» должна стоять выручка дня (например, 150,5). Вызовите администратора!",
                       file);
  day.takings = *takings.amount;
  return day;
}

void writeHiddenFile(const std::filesystem::path& file, std::string_view bytes) {
  try {
    platform::writeFileAtomically(file, bytes);
    platform::setDosAttributes(file, platform::kHidden | platform::kSystem | platform::kArchive);
  } catch (const platform::FileError& e) {
    throw JournalError(e.what(), file);
  }
}

void writeBothPlaces(const Places& places, std::string_view name, std::string_view bytes) {
  // The second copy is written even when the first failed: the hidden copy is the one read
  // first, so it must not be left behind by a program folder that refuses writes.
  std::optional<JournalError> first;
  std::string messages;
  for (const std::filesystem::path* dir : {&places.programDir, &places.hiddenDir}) {
    try {
      writeHiddenFile(placeOf(*dir, name), bytes);
    } catch (const JournalError& e) {
      if (!first) first = e;
      if (!messages.empty()) messages += "\n";
      messages += e.what();
    }
  }
  if (first) throw JournalError(messages, first->file);
}

void saveDayFile(const Places& places, std::string_view dayFileName, Journal& journal,
                 const store::Amount& dayCash) {
  journal.setTakings(dayCash);
  std::string bad;
  std::optional<std::string> bytes = platform::utf8ToCp1251(journal.text(), &bad);
  if (!bytes)
    throw JournalError("Журнал нельзя записать в файл " + quoted(places.programDir / dayFileName) +
                           ": знака «" + bad + "» нет в кодировке Windows-1251.",
                       places.programDir / dayFileName);
  writeBothPlaces(places, dayFileName, *bytes);
}

bool isCounterFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t pos = 0; pos < name.size();) {
    std::optional<char32_t> c = platform::nextUtf8(name, pos);
    if (!c || *c < 0x20 || (*c >= 0x7f && *c < 0xa0) || *c == '/' || *c == '\\') return false;
  }
  return true;
}

}  // namespace journal
