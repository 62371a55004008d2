// The one SharedState of the process.
#include "shop/shared_state.h"

namespace shop {

SharedState& shared() {
  static SharedState state;
  return state;
}

}  // namespace shop
