// What the fuzz targets share: a folder of their own for the files an input becomes, and the
// split of one input into two files (a table and its index or memo file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace fuzz {

// A folder under the system's temporary folder, made once per process, removed at its end.
const std::filesystem::path& scratch();

// Replaces `name` in scratch() with `bytes`; answers its path.
std::filesystem::path put(const std::string& name, std::string_view bytes);

// The input as two files: its first four bytes (little-endian) the length of the first,
// the rest the second. A short input is all first file.
std::pair<std::string_view, std::string_view> split(const uint8_t* data, size_t size);

}  // namespace fuzz
