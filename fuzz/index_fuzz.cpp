// The production index file alone: taken apart, and every entry of every tag walked.
#include <exception>
#include <string>

#include "store/mdx/mdx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto index = store::mdx::MdxFile::parse(std::string(reinterpret_cast<const char*>(data), size));
    size_t entries = 0;
    for (size_t t = 0; t < index->tags().size(); ++t)
      index->forEachEntry(t, [&](uint32_t, const char*) { ++entries; });
  } catch (const std::exception&) {
  }
  return 0;
}
