// The counter's settings file. A password is refused here: the file lies in the program folder
// beside the day files, readable by whoever uses the PC, while ~/.pgpass is the user's alone.
#include "shop/counter_conf.h"

#include <stdexcept>

#include "journal/day_files.h"
#include "platform/files.h"
#include "store/pg/pg_connection.h"

namespace shop {

namespace {

// Strips blanks from both ends only, so "  Касса 2 \r" gives "Касса 2"; dropping \r lets a file
// with Windows line ends read the same. A string of nothing but blanks gives an empty one.
std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::optional<CounterConf> readCounterConf(const std::filesystem::path& programDir) {
  const std::filesystem::path file = platform::findNoCase(programDir, kCounterConfFile);
  if (file.empty()) return std::nullopt;
  std::optional<std::string> text = platform::readFile(file);
  if (!text) return std::nullopt;
  const std::string where = "В файле «" + file.string() + "»";
  CounterConf conf;
  size_t lineNo = 0;
  // `<=` with `at = end + 1` ends the walk whether or not the last line has a newline: "a\nb"
  // (size 3) starts lines at 0 and 2, then `at` is 4. A final newline adds one empty line, which
  // is skipped.
  for (size_t at = 0; at <= text->size();) {
    size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    const std::string line = trimmed(std::string_view(*text).substr(at, end - at));
    at = end + 1;
    // Counted before blank lines and # lines are skipped, so the number in a message is the line's
    // place in the file.
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    // Only the first "=" splits the line, so a URI with parameters such as "?sslmode=require"
    // stays whole in the value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
      throw std::runtime_error(where + " строка " + std::to_string(lineNo) + " не вида «имя = значение».");
    const std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    // A name given twice keeps its last value, even an empty one; the checks below see only that.
    if (name == "database") conf.database = value;
    else if (name == "counter") conf.counter = value;
    else
      throw std::runtime_error(where + " строка " + std::to_string(lineNo) + ": неизвестный параметр «" + name +
                               "» (бывают database и counter).");
  }
  if (!conf.counter.empty() && !journal::isCounterFolderName(conf.counter))
    throw std::runtime_error(where + " имя кассы «" + conf.counter +
                             "» не может быть именем папки («.», «..», «/», «\\» или управляющие знаки): с ним "
                             "дневные файлы кассы не скопировать из базы данных в папку магазина.");
  if (conf.database.empty()) throw std::runtime_error(where + " нет строки «database = postgresql://…».");
  if (!store::pg::isDatabaseUri(conf.database))
    throw std::runtime_error(where + " database — не адрес базы данных postgresql://….");
  // Any change shownUri() makes to the URI counts as a password in it. The message leaves the URI
  // out, so the password is not shown.
  if (store::pg::shownUri(conf.database) != conf.database)
    throw std::runtime_error(where + " в адресе базы данных записан пароль: уберите его и запишите в ~/.pgpass.");
  return conf;
}

}  // namespace shop
