// The one exception of the record store: its message is Russian and says what a cashier or
// the administrator can act on.
#pragma once

#include <stdexcept>

namespace store {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A write refused at once because another user holds the record in work of theirs not yet
// finished (another counter's issue under way): nothing was written, nothing waited for.
class RecordInUse : public StoreError {
 public:
  using StoreError::StoreError;
};

// A write refused because another user changed the record since it was read here: nothing
// was written, and the record as the other user left it is the current one, to be shown anew.
class RecordChanged : public StoreError {
 public:
  using StoreError::StoreError;
};

}  // namespace store
