// The recount's note of its walk: its text, read and written whole in the hidden folder.
#include "journal/recount_mark.h"

#include <charconv>

#include "platform/files.h"

namespace journal {
namespace {

// Splits at LF and drops one CR before it, so CR LF and a bare LF both end a line. The final break
// leaves no empty line behind: "a\r\nb\r\n" gives "a" and "b". The views point into the caller's
// text, which must outlive them.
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

// An empty result means a malformed line; parseRecountMark refuses it through its word counts. A
// blank at the start of the line is refused as well, while a single blank at its end passes.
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

// The whole word must be the number: a blank, a plus sign, trailing characters or a value too
// large for T give nullopt, and so does a minus sign when T is unsigned.
template <typename T>
std::optional<T> number(std::string_view word) {
  T value{};
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// A card number or cassette code as one word of the note: blanks, the percent sign and
// every byte outside printable ASCII as %XX, an empty text as a lone %.
std::string escaped(std::string_view text) {
  // An empty word would vanish between the blanks that wordsOf splits at. The lone % cannot be
  // mistaken for a text, because a real percent sign is written %25.
  if (text.empty()) return "%";
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Without the cast a byte from 0x80 up could be negative and index before the start of hex.
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && c != '%') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
    }
  }
  return out;
}

// The reverse of escaped(). Only capital hex digits are taken, as escaped() writes them; a cut-off
// or wrong %XX gives nullopt, so the whole note is refused.
std::optional<std::string> unescaped(std::string_view word) {
  if (word == "%") return std::string();
  std::string out;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      out.push_back(word[i]);
      continue;
    }
    // Both digits must be there: in "A%2" the sign is at 1, and 1 + 2 reaches the size 3.
    if (i + 2 >= word.size()) return std::nullopt;
    const int high = digit(word[i + 1]), low = digit(word[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(char(high * 16 + low));
    i += 2;
  }
  return out;
}

}  // namespace

// Record numbers gain 1 here and lose it in parseRecountMark; change both together.
std::string formatRecountMark(const RecountMark& m) {
  std::string text = m.day.shortText() + "\r\n" + std::to_string(m.days) + "\r\n" + std::to_string(m.next + 1) +
                     " " + std::to_string(m.charged) + " " + std::to_string(m.unknownHolders) + "\r\n";
  for (const RecountMark::Debit& d : m.batch) {
    text += std::to_string(d.cassette + 1) + " " + std::to_string(d.client + 1) + " " + d.balance.text();
    // A debit without `before` keeps its three-word form, so an older note that is written again
    // still parses.
    if (d.before) text += " " + d.before->text() + " " + escaped(d.card) + " " + escaped(d.cassetteCode);
    text += "\r\n";
  }
  return text;
}

// All or nothing: one bad word drops the note, so a walk is never resumed from half a batch.
std::optional<RecountMark> parseRecountMark(std::string_view text, int currentYear) {
  std::vector<std::string_view> lines = linesOf(text);
  // linesOf already ignores the final break, so this forgives one blank line more.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() < 3) return std::nullopt;
  RecountMark m;
  auto day = store::parseShortDate(lines[0], currentYear);
  auto days = number<int>(lines[1]);
  std::vector<std::string_view> progress = wordsOf(lines[2]);
  if (!day || !days || *days < 1 || progress.size() != 3) return std::nullopt;
  auto next = number<uint32_t>(progress[0]);
  auto charged = number<int>(progress[1]), unknown = number<int>(progress[2]);
  // Zero must be refused before the subtraction below: as uint32_t it would wrap round to
  // 4294967295.
  if (!next || *next < 1 || !charged || *charged < 0 || !unknown || *unknown < 0) return std::nullopt;
  m.day = *day;
  m.days = *days;
  m.next = *next - 1;
  m.charged = *charged;
  m.unknownHolders = *unknown;
  for (size_t i = 3; i < lines.size(); ++i) {
    std::vector<std::string_view> w = wordsOf(lines[i]);
    if (w.size() != 3 && w.size() != 6) return std::nullopt;
    auto cassette = number<uint32_t>(w[0]), client = number<uint32_t>(w[1]);
    store::Amount::Parsed balance = store::Amount::parse(w[2], ',');
    if (!cassette || *cassette < 1 || !client || *client < 1 || !balance.amount) return std::nullopt;
    RecountMark::Debit d{*cassette - 1, *client - 1, *balance.amount, std::nullopt, {}, {}};
    if (w.size() == 6) {
      store::Amount::Parsed before = store::Amount::parse(w[3], ',');
      std::optional<std::string> card = unescaped(w[4]), code = unescaped(w[5]);
      if (!before.amount || !card || !code) return std::nullopt;
      d.before = *before.amount;
      d.card = std::move(*card);
      d.cassetteCode = std::move(*code);
    }
    m.batch.push_back(std::move(d));
  }
  return m;
}

std::optional<RecountMark> readRecountMark(const Places& places, int currentYear) {
  const std::filesystem::path file = placeOf(places.hiddenDir, kRecountMarkFile);
  std::optional<std::string> bytes = readIfPresent(file);
  if (!bytes) return std::nullopt;
  std::optional<RecountMark> mark = parseRecountMark(*bytes, currentYear);
  // Damage is thrown, not answered with nullopt, since nullopt tells the caller that no recount
  // was cut short.
  if (!mark)
    throw JournalError("Файл «" + file.string() +
                           "» повреждён: в нём программа отмечает, как идёт пересчёт базы. Пересчёт не "
                           "проведён. Вызовите администратора!",
                       file);
  return mark;
}

void saveRecountMark(const Places& places, const RecountMark& mark) {
  // The text needs no code page conversion: escaped() has turned the bytes of the two free texts
  // outside printable ASCII into %XX.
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
  // With the error code, exists() answers false for a failed lookup instead of throwing.
  return std::filesystem::exists(placeOf(places.hiddenDir, kRecountMarkFile), ec);
}

}  // namespace journal
