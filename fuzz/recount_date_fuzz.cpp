// posldate.vip as every sign-in reads it: the bytes converted from Windows-1251, the date parsed.
#include <exception>
#include <string_view>

#include "journal/recount_date.h"
#include "platform/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    (void)journal::parseRecountDate(platform::cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(data), size)),
                                    2026);
  } catch (const std::exception&) {
  }
  return 0;
}
