// The employee table of a shop: adding employees, setting and changing their passwords,
// removing and listing them. Passwords are stored only as salted hashes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "tools/password_input.h"

namespace setup {

// The Base/ folder of a shop folder, whatever the case of its name; SetupError when the
// folder is no shop.
std::filesystem::path shopBaseDir(const std::filesystem::path& shopDir);

// The name as it will be stored: blanks around it removed. SetupError for an empty name, one
// longer than FAM (`width` characters, our own width when not given) or one that
// Windows-1251 cannot hold.
std::string checkEmployeeName(std::string_view name, std::optional<int> width = std::nullopt);
// The width of FAM in the shop's employee table, which another program may have made wider
// or narrower than ours.
int employeeNameWidth(const std::filesystem::path& baseDir, const platform::Clock& clock);

// A new password of letters and digits, as long as the shop allows, from the system's
// random source. Letters that are easily mistaken for others (O and 0, l and 1) are left out.
SecretText generatePassword();

// The operations open the employee table for exclusive use (SetupError when the shop program
// holds it), make their change and close it. Names are compared without regard to case.
// Adding an employee or setting a password on a table of the old layout, whose PAROL is too
// narrow for a hash, first widens PAROL (see employee_layout.h); the other employees keep
// their entries.
void addEmployee(const std::filesystem::path& baseDir, std::string_view name,
                 std::string_view password, const platform::Clock& clock);
// Both answer the employee's name as the table keeps it («Администратор» for «администратор»).
std::string setEmployeePassword(const std::filesystem::path& baseDir, std::string_view name,
                                std::string_view password, const platform::Clock& clock);
// Marks the record deleted; the next sign-in packs it away.
std::string removeEmployee(const std::filesystem::path& baseDir, std::string_view name,
                    const platform::Clock& clock);
// The names in file order.
std::vector<std::string> employeeNames(const std::filesystem::path& baseDir,
                                       const platform::Clock& clock);

}  // namespace setup
