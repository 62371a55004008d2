// A day file's bytes as the start of the day reads them.
#include <exception>
#include <string>

#include "journal/day_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    (void)journal::parseDayFile(std::string(reinterpret_cast<const char*>(data), size), "21.12.26.vip");
  } catch (const std::exception&) {
  }
  return 0;
}
