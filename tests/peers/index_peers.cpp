// Runs XBase::Index through peer_index.pl and TDbf through the Pascal programs beside this
// file, compiled into the build folder the first time a test needs them.
#include "tests/peers/index_peers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "store/values/date.h"
#include "store/dbf/field_codec.h"
#include "store/mdx/production_index.h"
#include "tests/peers/peer_tools.h"

#ifndef VP_PEERS_DIR
#error "VP_PEERS_DIR must name the folder of the peer scripts"
#endif
#ifndef VP_PEERS_BUILD_DIR
#error "VP_PEERS_BUILD_DIR must name the build folder of the peer programs"
#endif
#ifndef VP_XBASE_PEER
#error "VP_XBASE_PEER must name the xbase64 peer program, or be empty"
#endif

namespace peers {

namespace fs = std::filesystem;

namespace {

// Runs each outside program as a child process and turns what it prints into structs a test can
// compare. The walks share one line parser, and the three xbase64 operations go through
// withStemLink, which puts the index under the name that program looks for and clears up
// afterwards. A peer that fails is recorded as a test failure and yields nullopt or false, except
// in writeWithTdbf, which throws. expectedOrder and keyText run no peer: they work out from the
// table's own bytes what a walk should have found.
const char* kPerl = "/usr/bin/perl";

// The Pascal program `name` built from its source, rebuilt when the source is newer. Each
// process compiles in a folder of its own and renames the result into place, so tests
// running side by side never see half a program.
std::optional<fs::path> pascalProgram(const std::string& name) {
  // One lock for all program names, so threads of this process compile one at a time; separate
  // processes are kept apart by the process id in the scratch folder's name.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const fs::path source = fs::path(VP_PEERS_DIR) / (name + ".pas");
  const fs::path dir = fs::path(VP_PEERS_BUILD_DIR) / "pascal";
  const fs::path binary = dir / name;
  std::error_code ec;
  // Equal times count as up to date. With the error-code overload an unreadable source time comes
  // back as the smallest time, so an existing program is then used as it is.
  if (fs::exists(binary, ec) && fs::last_write_time(binary, ec) >= fs::last_write_time(source, ec)) return binary;
  const fs::path scratch = dir / (name + ".build-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  // -FU sends the compiled units to the scratch folder too, so that compilers running side by side
  // don't overwrite each other's.
  CommandResult r = runCommand("fpc -v0 -FU" + shellQuote(scratch.string()) + " -o" +
                               shellQuote((scratch / name).string()) + " " + shellQuote(source.string()));
  if (r.status != 0) {
    ADD_FAILURE() << "fpc could not compile " << source << ":\n" << r.output;
    fs::remove_all(scratch, ec);
    return std::nullopt;
  }
  // The scratch folder lies inside the target folder, so the rename stays on one file system and
  // replaces an older program in a single step.
  fs::rename(scratch / name, binary);
  fs::remove_all(scratch, ec);
  return binary;
}

// A "tag" line opens a new entry and the lines after it belong to that entry until the next one.
// Lines before the first tag, and lines with other opening words, are skipped, so a peer may print
// more than its walk.
std::vector<TagWalk> parseWalk(const std::string& output) {
  std::vector<TagWalk> tags;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "tag") {
      TagWalk t;
      std::string type;
      in >> t.name >> type;
      t.type = type.empty() ? '?' : type[0];
      tags.push_back(std::move(t));
    } else if (tags.empty()) {
      continue;
    } else if (word == "key") {
      // The key is cut from the whole line, not read as a word, so blanks inside it survive: in
      // "key 12\tA B" the tab is at 6, the two characters from 4 give record 12, and the value is
      // "A B". Without a tab the number runs to the end of the line and an empty value is stored,
      // which keeps records and values the same length.
      size_t tab = line.find('\t');
      tags.back().records.push_back(uint32_t(std::stoul(line.substr(4, tab - 4))));
      tags.back().values.push_back(tab == std::string::npos ? "" : line.substr(tab + 1));
    } else if (word == "walk" || word == "browse") {
      // A number that can't be read leaves 0, which no real record has, since they count from 1.
      uint32_t record = 0;
      in >> record;
      (word == "walk" ? tags.back().records : tags.back().browsed).push_back(record);
    }
  }
  return tags;
}

std::string trimmedRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string xbaseIndexMissing() {
  // Perl loads the module and runs an empty program, so the exit status tells only whether the
  // module can be loaded.
  if (runCommand(std::string(kPerl) + " -MXBase::Index -e 1").status != 0)
    return "Perl's XBase::Index is not installed (package libdbd-xbase-perl)";
  return "";
}

std::string freePascalMissing() {
  if (runCommand("command -v fpc").status != 0) return "Free Pascal is not installed (packages fp-compiler, fp-units-db)";
  return "";
}

std::optional<std::vector<TagWalk>> walkWithXBase(const fs::path& index, const std::string& codepage) {
  CommandResult r = runCommand(std::string(kPerl) + " " + shellQuote(std::string(VP_PEERS_DIR) + "/peer_index.pl") +
                               " " + shellQuote(index.string()) + " " + shellQuote(codepage));
  if (r.status != 0) {
    ADD_FAILURE() << "XBase::Index refused " << index << ":\n" << r.output;
    return std::nullopt;
  }
  return parseWalk(r.output);
}

std::optional<std::vector<TagWalk>> walkWithTdbf(const fs::path& table, const fs::path& index, const fs::path& work,
                                                 bool shared) {
  auto program = pascalProgram("tdbf_walk");
  if (!program) return std::nullopt;
  fs::create_directories(work);
  const fs::path copy = work / table.filename();
  // The peer opens only these copies, so the originals stay untouched. The work folder must not be
  // the table's own: copying a file onto itself is an error.
  fs::copy_file(table, copy, fs::copy_options::overwrite_existing);
  fs::copy_file(index, work / (table.stem().string() + ".mdx"), fs::copy_options::overwrite_existing);
  // The time limit turns a walk that never ends, as in a looping tree, into a failed status.
  CommandResult r = runCommand("timeout 60 " + shellQuote(program->string()) + " " + shellQuote(copy.string()) +
                               (shared ? " shared" : ""));
  if (r.status != 0) {
    ADD_FAILURE() << "TDbf refused " << table << " (status " << r.status << "):\n" << r.output.substr(0, 2000);
    return std::nullopt;
  }
  return parseWalk(r.output);
}

void writeWithTdbf(const fs::path& folder, const std::vector<std::string>& rows) {
  auto program = pascalProgram("tdbf_write");
  if (!program) throw std::runtime_error("tdbf_write could not be built");
  const fs::path input = folder / "tdbf-rows.txt";
  {
    // The inner block closes the stream, so all rows are on disk before the program reads them.
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    for (const std::string& row : rows) out << row << "\n";
  }
  CommandResult r = runCommand(shellQuote(program->string()) + " " + shellQuote(folder.string()) + " < " +
                               shellQuote(input.string()));
  // Removed before the status is looked at, so that a failed run leaves no input file behind.
  fs::remove(input);
  if (r.status != 0) throw std::runtime_error("TDbf could not write the table:\n" + r.output);
}

std::string xbase64Missing() {
  if (std::string(VP_XBASE_PEER).empty())
    return "xbase64's source archive was not found when the build was configured (VP_XBASE64_ARCHIVE)";
  return "";
}

namespace {

// The link xbase64 needs beside the table while `run` runs. A program that replaced the link
// by a file of its own leaves that file as the index.
CommandResult withStemLink(const fs::path& table, const std::string& command) {
  const fs::path index = store::ProductionIndex::pathFor(table);
  const fs::path link = table.parent_path() / (table.stem().string() + ".MDX");
  // No link is made when the index already bears the wanted name or doesn't exist.
  const bool linked = index.filename() != link.filename() && fs::exists(index);
  // The link holds a bare file name, which is resolved in the link's own folder, so the index must
  // lie beside the table.
  if (linked) fs::create_symlink(index.filename(), link);
  CommandResult r = runCommand("timeout 120 " + shellQuote(VP_XBASE_PEER) + " " + command + " " +
                               shellQuote(table.string()));
  if (linked) {
    // is_symlink looks at the link itself, not at its target. A regular file found here is the
    // peer's new index and is renamed over the old one.
    if (fs::is_symlink(link)) fs::remove(link);
    else fs::rename(link, index);
  }
  return r;
}

}  // namespace

std::optional<Xbase64Walk> walkWithXbase64(const fs::path& table) {
  CommandResult r = withStemLink(table, "walk");
  if (r.status != 0) {
    ADD_FAILURE() << "xbase64 refused " << table << " (status " << r.status << "):\n" << r.output.substr(0, 2000);
    return std::nullopt;
  }
  Xbase64Walk walk;
  // The same output is read twice: parseWalk passes over the "check" lines, and the loop below
  // picks out only those.
  walk.tags = parseWalk(r.output);
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word, name;
    int rc = 0;
    // Needs a word, a name and a whole number, so "check FAM 0" stores 0 under FAM and shorter
    // lines are ignored.
    if (in >> word >> name >> rc && word == "check") walk.check[name] = rc;
  }
  return walk;
}

std::optional<std::vector<Xbase64Edit>> editWithXbase64(const fs::path& table) {
  CommandResult r = withStemLink(table, "edit");
  if (r.status != 0) {
    ADD_FAILURE() << "xbase64 refused " << table << " (status " << r.status << "):\n" << r.output.substr(0, 2000);
    return std::nullopt;
  }
  std::vector<Xbase64Edit> edits;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    Xbase64Edit e;
    if (!(in >> word >> e.field >> e.pass >> e.changed >> e.refused) || word != "edit") continue;
    // The rest of the line is taken as it stands, with the blank that precedes the first code;
    // it's empty when nothing was refused.
    std::getline(in, e.codes);
    edits.push_back(e);
  }
  return edits;
}

bool reindexWithXbase64(const fs::path& table) {
  CommandResult r = withStemLink(table, "reindex");
  // A clean exit alone isn't enough: the program must also have printed a zero result for the
  // rebuild.
  if (r.status != 0 || r.output.find("reindex 0") == std::string::npos) {
    ADD_FAILURE() << "xbase64 could not rebuild the index of " << table << ":\n" << r.output.substr(0, 2000);
    return false;
  }
  return true;
}

std::vector<uint32_t> expectedOrder(const store::DbfFile& table, int field) {
  const store::FieldInfo& f = table.fields()[size_t(field)];
  const uint32_t n = table.recordCount();
  std::vector<uint32_t> records(n);
  // The list starts in record order and the sorts below are stable, which is what keeps equal keys
  // in that order.
  for (uint32_t r = 0; r < n; ++r) records[r] = r + 1;
  // Record numbers count from 1 here, while the table counts from 0.
  auto bytes = [&](uint32_t record) { return table.fieldBytes(record - 1, field); };
  switch (f.type) {
    case store::FieldType::Numeric:
    case store::FieldType::Float: {
      auto value = [&](uint32_t record) {
        std::string text = trimmedRight(bytes(record));
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        // Only a text that is a number to its end counts: "  12.5" gives 12.5, while blanks or
        // "1x" give 0.
        return end != text.c_str() && *end == '\0' ? v : 0.0;
      };
      std::stable_sort(records.begin(), records.end(), [&](uint32_t a, uint32_t b) { return value(a) < value(b); });
      break;
    }
    case store::FieldType::Date: {
      auto day = [&](uint32_t record) {
        auto d = store::parseDbfDate(bytes(record));
        // The text is year, month, day in digits, so comparing it as text follows the calendar,
        // and "~" sorts above any digit.
        return d ? d->dbfText() : std::string("~");  // after every date
      };
      std::stable_sort(records.begin(), records.end(), [&](uint32_t a, uint32_t b) { return day(a) < day(b); });
      break;
    }
    default: {
      auto text = [&](uint32_t record) {
        std::string s(bytes(record));
        // A field filled up with NULs must equal the same text filled up with blanks. Strings
        // compare by unsigned bytes, so letters above 0x7F come after the ASCII ones.
        std::replace(s.begin(), s.end(), '\0', ' ');
        return s;
      };
      std::stable_sort(records.begin(), records.end(), [&](uint32_t a, uint32_t b) { return text(a) < text(b); });
    }
  }
  return records;
}

std::string keyText(const store::DbfFile& table, uint32_t record, int field) {
  const store::FieldInfo& f = table.fields()[size_t(field)];
  std::string_view raw = table.fieldBytes(record - 1, field);
  switch (f.type) {
    case store::FieldType::Numeric:
    case store::FieldType::Float: {
      auto d = store::codec::numberOf(raw);
      // A blank number reads as "0", in step with its place in expectedOrder.
      return d ? d->text('.') : "0";
    }
    case store::FieldType::Date: {
      auto d = store::parseDbfDate(raw);
      if (!d) return "";
      std::string t = d->dbfText();
      // "20240315" becomes "2024-03-15"; a blank date has already returned an empty text.
      return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
    }
    default: return table.codePage().toUtf8(trimmedRight(raw));
  }
}

}  // namespace peers
