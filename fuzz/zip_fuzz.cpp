// The restore's reading of an archive: every entry streamed out with the limits of a shop's
// files, the manifest checked. Nothing is written but the bytes counted.
#include <exception>
#include <memory>

#include "backup/restore_check.h"
#include "backup/zip_archive.h"
#include "fuzz/fuzz_support.h"

namespace {
class Counting : public backup::EntrySink {
 public:
  void take(std::string_view bytes) override { bytes_ += bytes.size(); }
  size_t bytes_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto path = fuzz::put("archive.zip", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    backup::readArchiveFile(
        path, "archive.zip", [](const std::string&, int64_t) { return std::make_unique<Counting>(); },
        backup::shopEntryLimit, backup::kMaxRestoredBytes);
  } catch (const std::exception&) {
  }
  try {
    (void)backup::readArchive(std::string_view(reinterpret_cast<const char*>(data), size), "archive.zip");
  } catch (const std::exception&) {
  }
  return 0;
}
