// Employee records through the shop's own table object, so the file, its lock and its code
// page are handled exactly as the counter program handles them.
#include "tools/employees.h"

#include <sodium.h>
#include <strings.h>

#include <exception>
#include <optional>
#include <system_error>

#include "platform/code_page.h"
#include "platform/files.h"
#include "store/password_hash.h"
#include "store/shop_tables.h"
#include "store/table.h"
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

  // The stored form of the password, made before any record is touched.
  std::string passwordHash(std::string_view password) {
    std::string hash = store::hashPassword(password);
    const auto& fields = table_.fields();
    for (const store::FieldInfo& f : fields) {
      if (strcasecmp(f.name.c_str(), kPasswordField) == 0 && size_t(f.width) < hash.size()) {
        throw SetupError("Поле PAROL таблицы сотрудников шириной " + std::to_string(f.width) +
                         " не вмещает хеш пароля (" + std::to_string(hash.size()) +
                         " знаков); таблица создана не этой программой.");
      }
    }
    return hash;
  }

 private:
  store::Table table_;
};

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

std::string checkEmployeeName(std::string_view name) {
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
  int width = fieldWidth(store::employeeTableDef(), kNameField);
  if (bytes->size() > size_t(width)) {
    throw SetupError("Имя " + inQuotes(name) + " длиннее " + std::to_string(width) +
                     " символов, столько вмещает поле FAM.");
  }
  return std::string(name);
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
  std::string stored = checkEmployeeName(name);
  checkNewPassword(password);
  EmployeeTable t(baseDir, clock, true);
  if (t.find(stored)) {
    throw SetupError("Сотрудник " + inQuotes(t->text(kNameField)) +
                     " уже есть; имена сотрудников не должны различаться только регистром букв.");
  }
  std::string hash = t.passwordHash(password);
  t->append();
  t->setText(kNameField, stored);
  t->setText(kPasswordField, hash);
  t->post();
}

void setEmployeePassword(const fs::path& baseDir, std::string_view name, std::string_view password,
                         const platform::Clock& clock) {
  checkNewPassword(password);
  EmployeeTable t(baseDir, clock, true);
  if (!t.find(checkEmployeeName(name))) throw SetupError(missingName(name));
  std::string hash = t.passwordHash(password);
  t->edit();
  t->setText(kPasswordField, hash);
  t->post();
}

void removeEmployee(const fs::path& baseDir, std::string_view name, const platform::Clock& clock) {
  EmployeeTable t(baseDir, clock, true);
  if (!t.find(checkEmployeeName(name))) throw SetupError(missingName(name));
  t->deleteRecord();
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
