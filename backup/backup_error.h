// A backup or restore that could not be done, with a Russian message the administrator can
// act on. Nothing of the shop has been changed when it is thrown.
#pragma once

#include <stdexcept>
#include <string>

namespace backup {

struct BackupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace backup
