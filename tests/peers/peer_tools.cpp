// Runs dbfread, python3-dbf and GDAL on the tables of a test through peer_dbf.py and ogr2ogr.
#include "tests/peers/peer_tools.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/code_page.h"
#include "store/values/date.h"

#ifndef VP_PEERS_DIR
#error "VP_PEERS_DIR must name the folder of peer_dbf.py"
#endif

namespace peers {

namespace fs = std::filesystem;

namespace {

const char* kPython = "/usr/bin/python3";  // the Debian one, which has dbfread and dbf

std::string script() { return std::string(VP_PEERS_DIR) + "/peer_dbf.py"; }

// Changes only the ASCII letters, so the bytes of UTF-8 Cyrillic pass through untouched whatever
// the locale.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Reads one record as tab-separated NAME=value cells. The first '=' ends the name, so "NAME=a=b"
// gives NAME the value "a=b"; "NAME=" keeps an empty value, and a cell with no '=' is dropped.
Row parseRow(std::string_view line) {
  Row row;
  size_t pos = 0;
  // pos may equal the length, for an empty line or after a trailing tab; substr still accepts that
  // and yields an empty cell, which is dropped.
  while (pos <= line.size()) {
    size_t tab = line.find('\t', pos);
    std::string_view cell = line.substr(pos, tab == std::string_view::npos ? tab : tab - pos);
    size_t eq = cell.find('=');
    if (eq != std::string_view::npos) row[std::string(cell.substr(0, eq))] = cell.substr(eq + 1);
    if (tab == std::string_view::npos) break;
    pos = tab + 1;
  }
  return row;
}

// Quotes every cell and doubles the quotes inside it, so a"b becomes "a""b" and a comma or line
// break in a value stays within its cell.
std::string csvCell(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The bytes go out as given, in binary mode. A file that could not be opened fails the same check
// after the write, so both cases throw.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// The name goes to peer_dbf.py as its reader argument as well as into failure messages, so it must
// stay in step with what the script accepts.
const char* readerName(Reader r) {
  switch (r) {
    case Reader::Dbfread: return "dbfread";
    case Reader::PythonDbf: return "dbf";
    case Reader::Gdal: return "gdal";
  }
  return "?";
}

// Within single quotes the shell takes every character literally except the quote itself, which
// has to close the string, add an escaped quote and open it again: a'b becomes 'a'\''b'. An empty
// string still gives '', so the argument keeps its place.
std::string shellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Error output is joined to the normal output, so a failing tool's message is at hand for the test
// report. The added redirection binds to the last command of the string only.
CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
  // Reached after the pipe is read to its end; a child with much to say would otherwise block on a
  // full pipe. A command ended by a signal has no exit code and gives -1.
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A refusal is recorded as a test failure and returned as nullopt, so the test runs on and the
// caller must check the result before using it. Lines with no known prefix, such as warnings mixed
// in from the error output, are skipped.
std::optional<PeerView> readWithPeer(Reader reader, const fs::path& table, std::string_view encoding) {
  std::string command = std::string(kPython) + " " + shellQuote(script()) + " read " +
                        readerName(reader) + " " + shellQuote(table.string());
  if (!encoding.empty()) command += " " + shellQuote(encoding);
  CommandResult r = runCommand(command);
  if (r.status != 0) {
    ADD_FAILURE() << readerName(reader) << " refused " << table << ":\n" << r.output;
    return std::nullopt;
  }
  PeerView view;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    // n is the length of the prefix just matched, its space included: 9 for "encoding ".
    auto rest = [&](size_t n) { return line.substr(n); };
    if (line.rfind("encoding ", 0) == 0) {
      view.encoding = rest(9);
    } else if (line.rfind("date ", 0) == 0) {
      view.date = rest(5);
    } else if (line.rfind("field ", 0) == 0) {
      std::istringstream in(rest(6));
      PeerField f;
      in >> f.name >> f.type >> f.width >> f.decimals;
      view.fields.push_back(f);
    } else if (line.rfind("live ", 0) == 0) {
      view.live.push_back(parseRow(rest(5)));
    } else if (line.rfind("deleted ", 0) == 0) {
      view.deleted.push_back(parseRow(rest(8)));
    }
  }
  return view;
}

// Builds a layout such as "KEY C(8); NAME C(20)". The value of the field type is itself the type
// letter; only character and number fields carry a size.
std::string pythonDbfSpec(const std::vector<store::FieldDef>& fields) {
  std::string layout;
  for (const store::FieldDef& f : fields) {
    if (!layout.empty()) layout += "; ";
    layout += f.name + " " + char(f.type);
    if (f.type == store::FieldType::Character)
      layout += "(" + std::to_string(f.width) + ")";
    else if (f.type == store::FieldType::Numeric || f.type == store::FieldType::Float)
      layout += "(" + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")";
  }
  return layout;
}

void writeWithPythonDbf(const fs::path& table, const std::string& fieldSpec,
                        const std::vector<std::vector<std::string>>& rows, const std::string& type) {
  fs::path csv = table;
  // Appends to the whole file name, so shared.DBF gets shared.DBF.rows.csv beside it.
  csv += ".rows.csv";
  std::string text;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + csvCell(row[i]);
    text += "\n";
  }
  writeText(csv, text);
  CommandResult r = runCommand(std::string(kPython) + " " + shellQuote(script()) + " write-dbf " +
                               shellQuote(table.string()) + " " + shellQuote(fieldSpec) + " " +
                               shellQuote(csv.string()) + " " + shellQuote(type));
  // Removed before the status is looked at, so a failed write leaves no stray CSV in the folder.
  fs::remove(csv);
  if (r.status != 0) throw std::runtime_error("python3-dbf could not write the table:\n" + r.output);
}

namespace {

// Escapes quotes and backslashes only. JSON allows no raw control characters in a string, so
// values must hold no tabs or line breaks.
std::string jsonText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string jsonObject(const Row& row) {
  std::string out = "{";
  for (const auto& [name, value] : row) out += (out.size() > 1 ? ", " : "") + jsonText(name) + ": " + jsonText(value);
  return out + "}";
}

}  // namespace

// Sends all changes as one JSON argument, for example {"edit": [[0, {"NAME": "x"}]], "append":
// [{"NAME": "y"}]}. The system limits the length of an argument, so this suits a handful of
// changes, not a bulk load.
void changeWithPythonDbf(const fs::path& table, const std::vector<std::pair<uint32_t, Row>>& edits,
                         const std::vector<Row>& appends) {
  std::string json = "{\"edit\": [";
  for (size_t i = 0; i < edits.size(); ++i)
    json += (i ? ", [" : "[") + std::to_string(edits[i].first) + ", " + jsonObject(edits[i].second) + "]";
  json += "], \"append\": [";
  for (size_t i = 0; i < appends.size(); ++i) json += (i ? ", " : "") + jsonObject(appends[i]);
  json += "]}";
  CommandResult r = runCommand(std::string(kPython) + " " + shellQuote(script()) + " change-dbf " +
                               shellQuote(table.string()) + " " + shellQuote(json));
  if (r.status != 0) throw std::runtime_error("python3-dbf could not change the table:\n" + r.output);
}

// Uses the same change-dbf command with other keys: {"numbers": [[2, {"PRICE": "1.5"}]], "delete":
// [0], "pack": true}. The values travel as JSON strings, the record numbers as bare numbers.
void changeNumbersWithPythonDbf(const fs::path& table, const std::vector<std::pair<uint32_t, Row>>& numbers,
                                const std::vector<uint32_t>& deleted, bool pack) {
  std::string json = "{\"numbers\": [";
  for (size_t i = 0; i < numbers.size(); ++i)
    json += (i ? ", [" : "[") + std::to_string(numbers[i].first) + ", " + jsonObject(numbers[i].second) + "]";
  json += "], \"delete\": [";
  for (size_t i = 0; i < deleted.size(); ++i) json += (i ? ", " : "") + std::to_string(deleted[i]);
  json += std::string("], \"pack\": ") + (pack ? "true" : "false") + "}";
  CommandResult r = runCommand(std::string(kPython) + " " + shellQuote(script()) + " change-dbf " +
                               shellQuote(table.string()) + " " + shellQuote(json));
  if (r.status != 0) throw std::runtime_error("python3-dbf could not change the table:\n" + r.output);
}

// GDAL takes the column types from a .csvt file with the same stem as the CSV, so the two names
// must match. The path returned is the output folder, not the table in it.
fs::path writeWithGdal(const fs::path& workDir, const std::string& layer,
                       const std::vector<store::FieldDef>& fields,
                       const std::vector<std::vector<std::string>>& rows, const std::string& encoding) {
  fs::path source = workDir / (layer + "-source.csv");
  fs::path types = workDir / (layer + "-source.csvt");
  std::string header, typeLine;
  for (size_t i = 0; i < fields.size(); ++i) {
    const store::FieldDef& f = fields[i];
    header += (i ? "," : "") + csvCell(f.name);
    std::string t;
    switch (f.type) {
      case store::FieldType::Numeric:
      case store::FieldType::Float:
        // A .csvt type puts a point between width and decimals: width 8 with 2 decimals is
        // Real(8.2), with none Integer(8).
        t = f.decimals ? "Real(" + std::to_string(f.width) + "." + std::to_string(f.decimals) + ")"
                       : "Integer(" + std::to_string(f.width) + ")";
        break;
      case store::FieldType::Date: t = "Date"; break;
      default: t = "String(" + std::to_string(f.width) + ")";
    }
    typeLine += (i ? "," : "") + csvCell(t);
  }
  std::string text = header + "\n";
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + csvCell(row[i]);
    text += "\n";
  }
  writeText(source, text);
  writeText(types, typeLine + "\n");
  fs::path out = workDir / ("gdal-" + layer);
  CommandResult r = runCommand("ogr2ogr -f 'ESRI Shapefile' " + shellQuote(out.string()) + " " +
                               shellQuote(source.string()) + " -lco ENCODING=" + shellQuote(encoding) + " -nln " +
                               shellQuote(layer));
  if (r.status != 0) throw std::runtime_error("ogr2ogr could not write the table:\n" + r.output);
  return out;
}

// Moves the table's own cursor and leaves it at the end; rows come in the order the table is set
// to. Names are upper-cased so that lookups don't depend on how the file spells them.
std::vector<Row> tableRows(store::Table& table) {
  std::vector<Row> rows;
  std::vector<std::string> names;
  for (const store::FieldInfo& f : table.fields()) names.push_back(f.name);
  for (table.first(); !table.eof(); table.next()) {
    Row row;
    for (const std::string& n : names) row[upper(n)] = table.text(n);
    rows.push_back(row);
  }
  return rows;
}

// Turns the decimal point into the comma the shop's texts use: "12.5" becomes "12,5".
std::string shopNumber(std::string_view peerNumber) {
  std::string s(peerNumber);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// Cuts by position, so the date must look like 2024-03-15; 20240315 would leave no day and make
// stoi throw. A blank date stays blank.
std::string shopDate(std::string_view iso) {
  if (iso.empty()) return "";
  store::Date d{std::stoi(std::string(iso.substr(0, 4))), std::stoi(std::string(iso.substr(5, 2))),
                std::stoi(std::string(iso.substr(8, 2)))};
  return d.shortText();
}

// Puts a peer's row into the shop's notation, keeping only the listed fields. at() throws when the
// peer's row lacks one, so a missing field can't pass for a blank.
Row shopRow(const Row& peerRow, const std::vector<store::FieldDef>& fields) {
  Row out;
  for (const store::FieldDef& f : fields) {
    const std::string& v = peerRow.at(f.name);
    if (f.type == store::FieldType::Date)
      out[f.name] = shopDate(v);
    else if (f.type == store::FieldType::Numeric || f.type == store::FieldType::Float)
      out[f.name] = shopNumber(v);
    else
      out[f.name] = v;
  }
  return out;
}

// Lays a row out in field order, the form the two writers above take their rows in.
std::vector<std::string> cells(const Row& row, const std::vector<store::FieldDef>& fields) {
  std::vector<std::string> out;
  for (const store::FieldDef& f : fields) out.push_back(row.at(f.name));
  return out;
}

// The XOR works on single CP1251 bytes, hence the conversion there and back: 'A' (0x41) becomes
// '^' (0x5E). Applying the same XOR again restores the byte.
std::string scrambledPassword(std::string_view utf8) {
  std::string bytes = platform::utf8ToCp1251(utf8).value();
  for (char& c : bytes) c = char(uint8_t(c) ^ 0x1F);
  return platform::cp1251ToUtf8(bytes);
}

}  // namespace peers
