// Any dBASE table as UTF-8 CSV, quick enough for tables far larger than a shop's.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace setup {

// Writes the live records of the table at `path` (of any origin: see store::ForeignTable) to
// `out`: a header row of field names, then one row per record, RFC 4180 quoting and CRLF line
// ends, a row of one empty value written as "". Character fields and memos lose their trailing
// blanks, numbers (binary ones too) take their shortest form with a decimal point, dates are
// YYYY-MM-DD, dates with a time YYYY-MM-DD HH:MM:SS[.mmm], logical values T or F, binary data
// \x and its bytes in hexadecimal; blank, unknown and null values are empty. A sound table of
// no fields writes nothing and answers a sentence saying so; otherwise the answer is empty.
// Throws StoreError (store::TableRefused for a table it does not read, a damaged memo file)
// or SetupError.
std::string dumpCsv(const std::filesystem::path& path, std::FILE* out);

}  // namespace setup
