// The restore's checks of an archive's files, as they stream out and once they are unpacked.
#include "backup/restore_check.h"

#include <cstdio>
#include <set>

#include "backup/backup_error.h"
#include "backup/shop_files.h"
#include "journal/day_files.h"
#include "journal/journal.h"
#include "journal/recount_date.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "store/dbf/dbf_file.h"
#include "store/dbf/dbf_format.h"
#include "store/mdx/mdx_check.h"
#include "store/mdx/mdx_file.h"
#include "store/mdx/mdx_format.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/table.h"

namespace backup {

namespace fs = std::filesystem;

namespace {

// No dBASE table or index file is bigger (their offsets are 32-bit); the day's journal and
// posldate.vip are a few kilobytes.
constexpr uint64_t kMaxTableFile = uint64_t(2) << 30;
// 16 << 20 is 16 MiB. This is also the limit for a name that is neither a table, an index nor
// posldate.vip.
constexpr uint64_t kMaxDayFile = uint64_t(16) << 20;
constexpr uint64_t kMaxRecountDateFile = 4096;
// What other programs may leave after the last record or page they count.
constexpr uint64_t kSlack = 64 << 10;

// Little-endian: the bytes 34 12 give 0x1234. The casts to uint8_t keep a byte above 0x7F from
// being sign-extended over the higher bits. Nothing checks the bounds here, so callers first make
// sure that b reaches past at + 1.
uint64_t get16(std::string_view b, size_t at) { return uint8_t(b[at]) | uint64_t(uint8_t(b[at + 1])) << 8; }
uint64_t get32(std::string_view b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name comes back.
std::string fileNameOf(const std::string& archiveName) { return archiveName.substr(archiveName.rfind('/') + 1); }

// Whatever lies under the base folder and is not a table counts as an index, so this is right only
// for names placeOfArchiveName accepts.
bool isIndexName(const std::string& name) {
  return name.rfind(kBaseFolder, 0) == 0 && tableOfArchiveName(name).empty();
}

// The comparison is exact in case and the last return takes any other name, so pass only names as
// tableFileNames spells them.
const store::TableDef& definitionOf(const std::string& table) {
  if (table == "cass.DBF") return store::cassetteTableDef();
  if (table == "client.DBF") return store::clientTableDef();
  return store::employeeTableDef();
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Throws BackupError, which checkTable passes on unwrapped, so the text given here is what the
// user sees.
[[noreturn]] void unfit(const std::string& name, const std::string& label, const std::string& why) {
  throw BackupError("Файл «" + name + "» в архиве «" + label + "» не годится: " + why +
                    "; из архива ничего не восстановлено.");
}

// The table as the program takes it: every record its header counts whole in the file, an
// index file it claims (byte 28) there and holding exactly its records, every field the shop
// reads present; then opened as the program opens it.
void checkTable(const fs::path& base, const std::string& table, const std::string& label,
                const platform::Clock& clock) {
  const std::string name = std::string(kBaseFolder) + table;
  const store::TableDef& def = definitionOf(table);
  try {
    fs::path path = platform::findNoCase(base, table);
    {
      auto dbf = store::DbfFile::open(path, store::DbfFile::Mode::Shared);
      std::error_code ec;
      const uint64_t size = fs::file_size(path, ec);
      std::string head(store::dbf::kHeaderSize, '\0');
      {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(head.data(), 1, head.size(), f) != head.size()) {
          if (f) std::fclose(f);
          unfit(name, label, "файл не читается");
        }
        std::fclose(f);
      }
      const uint64_t declared = get32(head, store::dbf::kOffRecordCount);
      const uint64_t header = get16(head, store::dbf::kOffHeaderLength);
      // With a 200-byte header and 10 records of 50 bytes, 700 bytes are required and 699 are
      // refused; the end mark after the records is not demanded. On failure file_size returns the
      // largest value, which would pass the comparison, hence the test of ec.
      if (ec || size < header + declared * dbf->recordLength())
        unfit(name, label,
              "таблица оборвана: в заголовке " + std::to_string(declared) + " записей, а в файле целых только " +
                  std::to_string(dbf->recordCount()));
      if (dbf->indexFlag()) {
        fs::path index = platform::findNoCase(base, upperAscii(path.stem().string()) + ".MDX");
        auto mdx = store::mdx::MdxFile::map(index);
        if (!mdx) unfit(name, label, "нет её индексного файла, хотя таблица на него ссылается");
        std::vector<std::string> wrong;
        {
          store::mdx::PageReturner returner(*mdx);
          wrong = store::mdx::checkIndex(*mdx, *dbf, {{}, upperAscii(path.stem().string()), false});
        }
        // Names the index file rather than the table, and quotes only the first mismatch.
        if (!wrong.empty()) unfit(index.filename().string(), label, "индекс не совпадает с таблицей (" + wrong.front() + ")");
      }
    }
    // The raw handle and the index mapping above are gone by now, their block having ended.
    store::Table t(def, base, clock);
    t.open();
    std::set<std::string> have;
    for (const store::FieldInfo& field : t.fields()) have.insert(field.name);
    // Fields the shop does not know are allowed; only a missing one is refused.
    for (const store::FieldDef& field : def.fields) {
      bool found = false;
      for (const std::string& h : have) found = found || sameNameNoCase(h, field.name);
      if (!found) throw store::StoreError("нет поля " + field.name);
    }
    t.close();
  } catch (const BackupError&) {
    // BackupError is itself a std::exception, so this handler has to come first, or the finished
    // message would be wrapped in a second one.
    throw;
  } catch (const std::exception& e) {
    throw BackupError("Таблица «" + table + "» в архиве «" + label + "» не годится: " + e.what() +
                      "; из архива ничего не восстановлено.");
  }
}

}  // namespace

// Sets how many bytes an entry may unpack to, from the sizes its own first bytes declare, so that
// a small archive cannot fill the disk. A limit of 0 comes with the reason for refusing the entry.
EntryLimit shopEntryLimit(const std::string& name, std::string_view head) {
  const std::string file = fileNameOf(name);
  if (!tableOfArchiveName(name).empty()) {
    if (head.size() < store::dbf::kHeaderSize) return {0, "это не таблица dBASE: файл короче заголовка"};
    uint64_t header = get16(head, store::dbf::kOffHeaderLength), record = get16(head, store::dbf::kOffRecordLength);
    uint64_t records = get32(head, store::dbf::kOffRecordCount);
    // A record starts with its deletion flag, so even a single one-character field makes it 2
    // bytes long.
    if (header <= store::dbf::kHeaderSize || record < 2) return {0, "это не таблица dBASE: неверный заголовок"};
    // A 200-byte header and 1000 records of 50 bytes allow 200 + 50000 + 1 + 65536 = 115737 bytes,
    // the 1 being the end mark. Two 16-bit values and a 32-bit one cannot overflow 64 bits here.
    return {std::min(kMaxTableFile, header + records * record + 1 + kSlack), {}};
  }
  if (isIndexName(name)) {
    // The page count is a 32-bit field, so its four bytes must be present before get32 reads them.
    if (head.size() < store::mdx::kOffTotalPages + 4) return {0, "это не индексный файл: файл короче заголовка"};
    uint64_t pages = get32(head, store::mdx::kOffTotalPages);
    if (pages == 0) return {0, "это не индексный файл: в заголовке нет страниц"};
    return {std::min(kMaxTableFile, pages * store::mdx::kPageSize + kSlack), {}};
  }
  if (sameNameNoCase(file, journal::kRecountDateFile)) return {kMaxRecountDateFile, {}};
  return {kMaxDayFile, {}};
}

// Expects the entries already unpacked under `folder` by their archive names, and stops at the
// first unfit one by throwing.
void checkUnpackedShop(const fs::path& folder, const std::vector<std::string>& names, const std::string& label,
                       const platform::Clock& clock) {
  // The day files and posldate.vip first: they are small, the tables may take a while.
  for (const std::string& name : names) {
    if (name.rfind(kBaseFolder, 0) == 0) continue;
    const fs::path file = folder / name;
    std::optional<std::string> bytes;
    try {
      bytes = platform::readFile(file);
    } catch (const std::exception& e) {
      throw BackupError(std::string("Не удалось проверить архив: ") + e.what());
    }
    // Only a file that yields no value is refused here; an empty one goes on to the parsers below.
    if (!bytes) unfit(name, label, "файл не распакован");
    if (sameNameNoCase(fileNameOf(name), journal::kRecountDateFile)) {
      if (!journal::parseRecountDate(platform::cp1251ToUtf8(*bytes), clock.now().year))
        unfit(name, label, "в нём должна стоять дата последнего пересчёта (дд.мм.гг)");
      continue;
    }
    // The parsed journal is thrown away: only whether parsing throws matters.
    try {
      journal::parseDayFile(*bytes, name);
    } catch (const journal::JournalError&) {
      unfit(name, label,
            "это не журнал дня: в первой строке нет выручки дня или в нём есть байт не из кодировки Windows-1251");
    }
  }
  // Goes by the shop's list, not by `names`; restoreShop has already refused an archive lacking
  // one of these tables.
  for (const std::string& table : tableFileNames()) checkTable(folder / "Base", table, label, clock);
}

}  // namespace backup
