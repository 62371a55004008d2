// What the sign-in says of an employee whose password is still in the old scrambled form,
// which the program never takes as a check: the administrator's command that sets a new one.
#pragma once

#include <string>
#include <string_view>

namespace signin {

// The message for the employee `name` of the shop in `shop` (its folder, or the postgresql://
// address of its database), naming the exact command to run there, its arguments quoted for
// the shell where they need it.
std::string oldPasswordMessage(const std::string& shop, std::string_view name);

}  // namespace signin
