// The recount's note pereschet.vip as a resumed recount reads it.
#include <exception>
#include <string_view>

#include "journal/recount_mark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    (void)journal::parseRecountMark(std::string_view(reinterpret_cast<const char*>(data), size), 2026);
  } catch (const std::exception&) {
  }
  return 0;
}
