// The one exception of the record store: its message is Russian and says what a cashier or
// the administrator can act on.
#pragma once

#include <stdexcept>

namespace store {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace store
