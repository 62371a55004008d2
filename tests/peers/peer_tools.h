// Other programs that read and write dBASE tables (dbfread, python3-dbf, GDAL), run for real
// on the tables of a test, and what each of them sees in a table.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/table.h"

namespace peers {

enum class Reader { Dbfread, PythonDbf, Gdal };
const char* readerName(Reader r);

struct PeerField {
  std::string name;  // upper case
  char type = 'C';
  int width = 0;
  int decimals = 0;
  bool operator==(const PeerField&) const = default;
};

// Field name (upper case) to value: text without trailing blanks, numbers with a decimal
// point in their shortest form ("-150.5"), dates as YYYY-MM-DD, blanks as "".
using Row = std::map<std::string, std::string>;

struct PeerView {
  std::string encoding;  // the code page the reader chose
  std::string date;      // last update in the header, YYYY-MM-DD (dbfread only)
  std::vector<PeerField> fields;
  std::vector<Row> live;
  std::vector<Row> deleted;  // GDAL skips deleted records and never lists them
};

struct CommandResult {
  int status = -1;     // exit status, -1 when the command did not end normally
  std::string output;  // standard output and error together
};
CommandResult runCommand(const std::string& command);
std::string shellQuote(std::string_view s);

// What the reader sees in the table; nullopt (with the reader's output added as a test
// failure) when the reader refuses it. `encoding` overrides the reader's own choice.
std::optional<PeerView> readWithPeer(Reader reader, const std::filesystem::path& table,
                                     std::string_view encoding = {});

// Writes a table with python3-dbf (code page cp1251) of python3-dbf's `type` ("db3" for
// dBASE III, "vfp" for Visual FoxPro). `fieldSpec` is python3-dbf's "NAME C(10); PRICE N(8,2);
// POSTUP D; NOTES M"; each row starts with "1" for a deleted record or "0", then the fields as
// text (numbers with a point, dates YYYY-MM-DD, "" blank).
void writeWithPythonDbf(const std::filesystem::path& table, const std::string& fieldSpec,
                        const std::vector<std::vector<std::string>>& rows, const std::string& type = "db3");

// Changes an existing table with python3-dbf as another program would while ours holds it:
// `edits` sets text fields of records (numbered from 0 in file order), then `appends` adds
// records. Values are field name to text.
void changeWithPythonDbf(const std::filesystem::path& table, const std::vector<std::pair<uint32_t, Row>>& edits,
                         const std::vector<Row>& appends);
// The same for numeric fields (values with a decimal point), then the records `deleted`
// marked and, with `pack`, removed by python3-dbf's pack.
void changeNumbersWithPythonDbf(const std::filesystem::path& table,
                                const std::vector<std::pair<uint32_t, Row>>& numbers,
                                const std::vector<uint32_t>& deleted = {}, bool pack = false);

// Writes a DBF-only shapefile layer with ogr2ogr -lco ENCODING=... (CP1251 unless told) from a
// CSV of the rows (typed by a .csvt beside it). Returns the folder ogr2ogr made; the table is
// `layer`.dbf in it, its code page named in `layer`.cpg.
std::filesystem::path writeWithGdal(const std::filesystem::path& workDir, const std::string& layer,
                                    const std::vector<store::FieldDef>& fields,
                                    const std::vector<std::vector<std::string>>& rows,
                                    const std::string& encoding = "CP1251");

// python3-dbf's field layout for our field definitions.
std::string pythonDbfSpec(const std::vector<store::FieldDef>& fields);

// The rows of a table's current view, read through the table object as the windows read them
// (text of every field of the file).
std::vector<Row> tableRows(store::Table& table);

// A row in the forms the record store hands out, from the row as the peers print it.
Row shopRow(const Row& peerRow, const std::vector<store::FieldDef>& fields);
// The row's values in the order of the fields, for the writers above.
std::vector<std::string> cells(const Row& row, const std::vector<store::FieldDef>& fields);

// A password as the employee tables of the old layout keep it: each Windows-1251 byte
// combined by exclusive-or with one fixed key (0x1F here, as another shop's program may have
// chosen), answered as UTF-8 text for the writers above.
std::string scrambledPassword(std::string_view utf8);

// Peer forms to the forms the record store hands out: "-150.5" -> "-150,5",
// "2004-03-01" -> "01.03.04".
std::string shopNumber(std::string_view peerNumber);
std::string shopDate(std::string_view isoDate);

}  // namespace peers
