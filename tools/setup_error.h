// The error of the setup tool: its message is Russian and tells the administrator what to do.
#pragma once

#include <stdexcept>

namespace setup {

class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace setup
