// The fuzz targets' scratch folder and the split of an input.
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fuzz {

namespace fs = std::filesystem;

namespace {
struct Scratch {
  fs::path path;
  Scratch() {
    // mkdtemp overwrites the six X in place, so it needs a writable string, and the path is taken
    // from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "videoprokat-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~Scratch() {
    // With an error code remove_all reports a failure instead of throwing, which in a destructor
    // would end the process.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};
}  // namespace

const fs::path& scratch() {
  static Scratch s;
  return s.path;
}

fs::path put(const std::string& name, std::string_view bytes) {
  fs::path p = scratch() / name;
  std::error_code ec;
  fs::remove(p, ec);
  // The stream is a temporary: it closes at the end of the statement, before the path is answered.
  std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  return p;
}

std::pair<std::string_view, std::string_view> split(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  if (size < 4) return {all, {}};
  size_t first = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
  all.remove_prefix(4);
  // Bytes 2,0,0,0,a,b,c give "ab" and "c"; a length past the end leaves the second file empty.
  first = std::min(first, all.size());
  return {all.substr(0, first), all.substr(first)};
}

}  // namespace fuzz
