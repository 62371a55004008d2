// Employee records through the shop's own table object, so the file, its lock and its code
// page are handled exactly as the counter program handles them.
#include "tools/employees.h"

#include <sodium.h>
#include <strings.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/code_page.h"
#include "platform/files.h"
#include "store/password_hash.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tools/employee_layout.h"
#include "tools/setup_error.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNameField = "FAM";
constexpr const char* kPasswordField = "PAROL";

int fieldWidth(const store::TableDef& def, std::string_view field) {
  for (const store::FieldDef& f : def.fields) {
    if (f.name == field) return f.width;
  }
  throw SetupError("В описании таблицы сотрудников нет поля " + std::string(field) + ".");
}

std::string inQuotes(std::string_view text) { return "«" + std::string(text) + "»"; }

// The employee table, open for exclusive use while the object lives.
class EmployeeTable {
 public:
  EmployeeTable(const fs::path& baseDir, const platform::Clock& clock, bool exclusive)
      : table_(store::employeeTableDef(), baseDir, clock) {
    table_.setExclusive(exclusive);
    table_.open();
  }
  // Every finished change is posted (and on disk) before the table closes; a change left
  // unfinished by a failure is dropped, never posted half-made. Closing then only releases
  // the lock, and a destructor may not throw, so a failure to release is left to the system.
  ~EmployeeTable() {
    table_.cancel();
    try {
      table_.close();
    } catch (const std::exception&) {
    }
  }

  store::Table& operator*() { return table_; }
  store::Table* operator->() { return &table_; }

  // Moves to the first employee of that name in file order, the one sign-in would check.
  bool find(std::string_view name) {
    table_.setFiltered(false);
    return table_.locate(kNameField, name, store::LocateOptions{.caseInsensitive = true});
  }

  // The width of a field as this table's file has it.
  int width(std::string_view field) const {
    for (const store::FieldInfo& f : table_.fields())
      if (strcasecmp(f.name.c_str(), std::string(field).c_str()) == 0) return f.width;
    throw SetupError("В таблице сотрудников нет поля " + std::string(field) + ".");
  }

  // Whether PAROL holds a hash of ours: a table of the old layout has it ten characters wide.
  bool holdsHashes() const { return width(kPasswordField) >= store::kPasswordHashLength; }

 private:
  store::Table table_;
};

// The employee table for exclusive use, able to take a password hash. A table of the old
// layout is widened first, once `check` has found nothing to refuse; `check` then runs on the
// new file again.
std::unique_ptr<EmployeeTable> openForNewPassword(const fs::path& baseDir, const platform::Clock& clock,
                                                  const std::function<void(EmployeeTable&)>& check) {
  auto t = std::make_unique<EmployeeTable>(baseDir, clock, true);
  check(*t);
  if (t->holdsHashes()) return t;
  t.reset();
  widenPasswordField(baseDir, clock);
  t = std::make_unique<EmployeeTable>(baseDir, clock, true);
  check(*t);
  if (!t->holdsHashes()) throw SetupError("Поле PAROL таблицы сотрудников не удалось расширить.");
  return t;
}

std::string missingName(std::string_view name) {
  return "Сотрудника " + inQuotes(name) + " нет в таблице сотрудников.";
}

}  // namespace

fs::path shopBaseDir(const fs::path& shopDir) {
  std::error_code ec;
  if (!fs::is_directory(shopDir, ec)) throw SetupError("Папка " + inQuotes(shopDir.string()) + " не найдена.");
  fs::path base = platform::findNoCase(shopDir, "Base");
  if (!fs::is_directory(base, ec)) {
    throw SetupError("В папке " + inQuotes(shopDir.string()) +
                     " нет папки Base: это не папка магазина (её создаёт команда init).");
  }
  return base;
}

namespace {

// The name trimmed and checked for everything but its length, which depends on the table.
std::string cleanName(std::string_view name, std::string* bytesOut = nullptr) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  if (name.empty()) throw SetupError("Имя сотрудника не может быть пустым.");
  std::string bad;
  std::optional<std::string> bytes = platform::utf8ToCp1251(name, &bad);
  if (!bytes) {
    throw SetupError("Имя " + inQuotes(name) + " нельзя записать в кодировке Windows-1251" +
                     (bad.empty() ? std::string(" (это не UTF-8).") : ": символ " + inQuotes(bad) + "."));
  }
  for (unsigned char b : *bytes) {
    if (b < 0x20 || b == 0x7F) throw SetupError("В имени сотрудника есть управляющий символ.");
  }
  if (bytesOut) *bytesOut = std::move(*bytes);
  return std::string(name);
}

}  // namespace

std::string checkEmployeeName(std::string_view name, std::optional<int> width) {
  std::string bytes;
  std::string stored = cleanName(name, &bytes);
  int fam = width.value_or(fieldWidth(store::employeeTableDef(), kNameField));
  if (bytes.size() > size_t(fam)) {
    throw SetupError("Имя " + inQuotes(stored) + " длиннее " + std::to_string(fam) +
                     " символов, столько вмещает поле FAM.");
  }
  return stored;
}

int employeeNameWidth(const fs::path& baseDir, const platform::Clock& clock) {
  EmployeeTable t(baseDir, clock, false);
  return t.width(kNameField);
}

SecretText generatePassword() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
  if (sodium_init() < 0) throw SetupError("Не удалось подготовить генератор случайных чисел.");
  SecretText password;
  for (int i = 0; i < store::kMaxPasswordLength; ++i) {
    password.push(kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)]);
  }
  return password;
}

void addEmployee(const fs::path& baseDir, std::string_view name, std::string_view password,
                 const platform::Clock& clock) {
  std::string stored = cleanName(name);
  checkNewPassword(password);
  auto t = openForNewPassword(baseDir, clock, [&](EmployeeTable& table) {
    checkEmployeeName(stored, table.width(kNameField));  // the table's FAM may be wider or narrower than ours
    if (table.find(stored)) {
      throw SetupError("Сотрудник " + inQuotes(table->text(kNameField)) +
                       " уже есть; имена сотрудников не должны различаться только регистром букв.");
    }
  });
  std::string hash = store::hashPassword(password);
  (*t)->append();
  (*t)->setText(kNameField, stored);
  (*t)->setText(kPasswordField, hash);
  (*t)->post();
}

std::string setEmployeePassword(const fs::path& baseDir, std::string_view name, std::string_view password,
                                const platform::Clock& clock) {
  checkNewPassword(password);
  std::string stored = cleanName(name);
  auto t = openForNewPassword(baseDir, clock, [&](EmployeeTable& table) {
    if (!table.find(stored)) throw SetupError(missingName(name));
  });
  std::string hash = store::hashPassword(password);
  const std::string kept = (*t)->text(kNameField);
  (*t)->edit();
  (*t)->setText(kPasswordField, hash);
  (*t)->post();
  return kept;
}

std::string removeEmployee(const fs::path& baseDir, std::string_view name, const platform::Clock& clock) {
  EmployeeTable t(baseDir, clock, true);
  if (!t.find(checkEmployeeName(name, t.width(kNameField)))) throw SetupError(missingName(name));
  const std::string kept = t->text(kNameField);
  t->deleteRecord();
  return kept;
}

std::vector<std::string> employeeNames(const fs::path& baseDir, const platform::Clock& clock) {
  EmployeeTable t(baseDir, clock, false);
  t->setFiltered(false);
  t->setOrder("");
  std::vector<std::string> names;
  for (t->first(); !t->eof(); t->next()) names.push_back(t->text(kNameField));
  return names;
}

}  // namespace setup
