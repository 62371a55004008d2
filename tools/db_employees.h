// The employees of a shop kept in a PostgreSQL database: the same commands as for a shop
// folder, with the same checks of names and passwords and the same salted hashes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace setup {

// Each connects to the URI, refuses (SetupError) a database that holds no shop, and makes
// its change in one transaction with the employee table locked against a second change.
void addEmployeeDb(const std::string& uri, std::string_view name, std::string_view password);
void setEmployeePasswordDb(const std::string& uri, std::string_view name, std::string_view password);
void removeEmployeeDb(const std::string& uri, std::string_view name);
std::vector<std::string> employeeNamesDb(const std::string& uri);

}  // namespace setup
