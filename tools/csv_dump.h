// Any dBASE table as UTF-8 CSV, quick enough for tables far larger than a shop's.
#pragma once

#include <cstdio>
#include <filesystem>

namespace setup {

// Writes the live records of the table at `path` to `out`: a header row of field names, then
// one row per record, RFC 4180 quoting and CRLF line ends. Character fields lose their
// trailing blanks, numbers take their shortest form with a decimal point, dates are
// YYYY-MM-DD, blank values are empty. Throws StoreError or SetupError.
void dumpCsv(const std::filesystem::path& path, std::FILE* out);

}  // namespace setup
