// The one SharedState of the process.
#include "store/shared_state.h"

namespace store {

SharedState& shared() {
  static SharedState state;
  return state;
}

}  // namespace store
