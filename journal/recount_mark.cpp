// The recount's note of its walk: its text, read and written whole in the hidden folder.
#include "journal/recount_mark.h"

#include <charconv>

#include "platform/files.h"

namespace journal {
namespace {

// Turns the recount's progress note into text and back, and keeps it as one file in the hidden
// folder. Saving formats a RecountMark and writes it; reading splits the text into lines and
// words, checks every number and rebuilds the same struct, or refuses the text as a whole. Record
// numbers count from 1 in the file and from 0 in memory, so formatting and parsing must change
// together.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// An empty result also stands for a malformed line: a leading blank or a double one yields no
// words, and the callers' check for exactly three words then refuses the line.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (end == at) return {};  // two blanks in a row: not ours
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The whole word must be digits (with a minus for signed types): "12a", an empty word and a value
// too big for T all give nullopt.
template <typename T>
std::optional<T> number(std::string_view word) {
  T value{};
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string formatRecountMark(const RecountMark& m) {
  std::string text = m.day.shortText() + "\r\n" + std::to_string(m.days) + "\r\n" + std::to_string(m.next + 1) +
                     " " + std::to_string(m.charged) + " " + std::to_string(m.unknownHolders) + "\r\n";
  // Each debit carries the resulting balance, not the sum charged, so setting it a second time
  // changes nothing. Cassette 1202 and client 16 in memory become "1203 17" here.
  for (const RecountMark::Debit& d : m.batch)
    text += std::to_string(d.cassette + 1) + " " + std::to_string(d.client + 1) + " " + d.balance.text() + "\r\n";
  return text;
}

std::optional<RecountMark> parseRecountMark(std::string_view text, int currentYear) {
  std::vector<std::string_view> lines = linesOf(text);
  // linesOf() adds no empty line for the final break, so this drops one extra blank line at the
  // end; a second one fails the word count below.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() < 3) return std::nullopt;
  RecountMark m;
  auto day = store::parseShortDate(lines[0], currentYear);
  auto days = number<int>(lines[1]);
  std::vector<std::string_view> progress = wordsOf(lines[2]);
  if (!day || !days || *days < 1 || progress.size() != 3) return std::nullopt;
  auto next = number<uint32_t>(progress[0]);
  auto charged = number<int>(progress[1]), unknown = number<int>(progress[2]);
  // Zero is refused for `next` because file numbers start at 1, and the subtraction below would
  // wrap round to the largest uint32_t.
  if (!next || *next < 1 || !charged || *charged < 0 || !unknown || *unknown < 0) return std::nullopt;
  m.day = *day;
  m.days = *days;
  m.next = *next - 1;
  m.charged = *charged;
  m.unknownHolders = *unknown;
  // One bad debit line refuses the whole note, so a partly read batch is never returned.
  for (size_t i = 3; i < lines.size(); ++i) {
    std::vector<std::string_view> w = wordsOf(lines[i]);
    if (w.size() != 3) return std::nullopt;
    auto cassette = number<uint32_t>(w[0]), client = number<uint32_t>(w[1]);
    store::Amount::Parsed balance = store::Amount::parse(w[2], ',');
    if (!cassette || *cassette < 1 || !client || *client < 1 || !balance.amount) return std::nullopt;
    m.batch.push_back({*cassette - 1, *client - 1, *balance.amount});
  }
  return m;
}

std::optional<RecountMark> readRecountMark(const Places& places, int currentYear) {
  const std::filesystem::path file = placeOf(places.hiddenDir, kRecountMarkFile);
  std::optional<std::string> bytes = readIfPresent(file);
  if (!bytes) return std::nullopt;
  std::optional<RecountMark> mark = parseRecountMark(*bytes, currentYear);
  // A damaged note must not come back as nullopt, which means no note: checkRecountDate() would
  // then go by the date file and forget the unfinished walk.
  if (!mark)
    throw JournalError("Файл «" + file.string() +
                           "» повреждён: в нём программа отмечает, как идёт пересчёт базы. Пересчёт не "
                           "проведён. Вызовите администратора!",
                       file);
  return mark;
}

void saveRecountMark(const Places& places, const RecountMark& mark) {
  writeHiddenFile(placeOf(places.hiddenDir, kRecountMarkFile), formatRecountMark(mark));
}

void removeRecountMark(const Places& places) {
  const std::filesystem::path file = placeOf(places.hiddenDir, kRecountMarkFile);
  try {
    platform::removeFile(file);
  } catch (const platform::FileError& e) {
    throw JournalError(e.what(), file);
  }
}

bool recountMarkExists(const Places& places) {
  std::error_code ec;
  // An error while looking counts as no note, since the error code is dropped and exists() answers
  // false.
  return std::filesystem::exists(placeOf(places.hiddenDir, kRecountMarkFile), ec);
}

}  // namespace journal
