// Restore: the archive's files back byte for byte, the state before kept as one more archive,
// and every damaged or foreign archive refused with nothing changed.
#include <gtest/gtest.h>

#include <ostream>

#include <sys/resource.h>

#include <archive.h>
#include <archive_entry.h>

#include <functional>

#include "backup/backup_error.h"
#include "backup/daily_backup.h"
#include "backup/restore.h"
#include "backup/zip_archive.h"
#include "store/dbf/dbf_file.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/backup/backup_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using backup_test::BackupShop;
using testing_support::readBytes;
using testing_support::writeBytes;

// Checks restoring a shop from a zip: each test sets up its own shop, writes a daily archive of
// it, usually moves the shop on with workADay, then calls restoreShop and compares the files with
// copies read beforehand. Bad archives are made in two ways. rawZip packs entries exactly as
// handed over, so the manifest can disagree with them. Going through readArchive and writeArchive,
// as changed does, gives an archive that agrees with itself, so the refusal has to come from what
// the files are or contain.
const store::Date kToday{2026, 12, 21};

// A zip written entry by entry as given, manifest and all: what another program could leave.
std::string rawZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // Without this libarchive pads the last block to full size, and the zip would end in filler
  // after its end record.
  archive_write_set_bytes_in_last_block(a, 1);
  // The lambda captures nothing because libarchive takes a plain C function pointer; the string to
  // fill travels as the client pointer instead.
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* client, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(client)->append(static_cast<const char*>(buf), n);
        // Reporting all n bytes as taken keeps libarchive from treating the block as a short
        // write.
        return la_ssize_t(n);
      },
      nullptr);
  // Names and order go in unaltered and nothing is checked against the manifest; the cases below
  // depend on that for a name with ../ in it and for stale checksums.
  for (const auto& [name, bytes] : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    // The size has to be set before the header goes out, since data beyond the declared size is
    // cut off.
    archive_entry_set_size(e, la_int64_t(bytes.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  // Closing writes the zip's central directory through the callback, so out is a complete archive
  // only after this call.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// The entries of one of our archives, manifest first, as rawZip takes them.
std::vector<std::pair<std::string, std::string>> entriesOf(const std::string& zip) {
  std::vector<std::pair<std::string, std::string>> out;
  archive* a = archive_read_new();
  // The seekable reader takes sizes from the central directory at the end of the zip, so
  // archive_entry_size is known before the data is read and the buffer below can be allocated in
  // one go.
  archive_read_support_format_zip_seekable(a);
  // libarchive reads straight from the caller's string here, which must stay alive and unchanged
  // until the handle is freed.
  archive_read_open_memory(a, zip.data(), zip.size());
  archive_entry* e = nullptr;
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    std::string bytes(size_t(archive_entry_size(e)), '\0');
    archive_read_data(a, bytes.data(), bytes.size());
    out.emplace_back(archive_entry_pathname(e), bytes);
  }
  archive_read_free(a);
  return out;
}

// Hands out a reference into the vector, so a case can alter an entry in place; adding or removing
// entries afterwards may leave that reference dangling. An unknown name throws, so a misspelt case
// fails instead of testing an undamaged archive.
std::string& entry(std::vector<std::pair<std::string, std::string>>& entries, const std::string& name) {
  for (auto& [n, bytes] : entries)
    if (n == name) return bytes;
  throw std::runtime_error("no entry " + name);
}

// What a day's work does: a cassette out, a member's balance paid, the journal grown.
void workADay(BackupShop& shop) {
  store::Table cass(store::cassetteTableDef(), shop.base(), shop.clock);
  cass.open();
  // A failed ASSERT only leaves workADay, which has to return void for it; the calling test goes
  // on.
  ASSERT_TRUE(cass.locate("BARCODE", "000002"));
  cass.edit();
  cass.setText("MESTO", "1001");
  cass.post();
  store::Table clients(store::clientTableDef(), shop.base(), shop.clock);
  clients.open();
  clients.edit();
  // The balance was -20, so the 150 paid makes 130, the same 150 that the day file below records
  // as takings.
  clients.setText("BALANS", "130");
  clients.post();
  // A second record makes the table longer, so a restore has to shrink the file as well as change
  // bytes in it.
  clients.append();
  clients.setText("NOMER", "1002");
  clients.post();
  // The day files and posldate.vip are kept both in the shop's folder and in the hidden one, and
  // the archive holds both sets.
  for (const fs::path& d : {shop.dir.path(), shop.hiddenDir()}) {
    writeBytes(d / "21.12.26.vip", "150\r\n\r\nПроплата \t10:00:00\r\n\t1001\r\n\t\t\t150 руб.\r\n");
    writeBytes(d / "posldate.vip", "21.12.26");
  }
}

TEST(Restore, GivesBackEveryFileByteForByteAndKeepsTheStateBefore) {
  BackupShop shop;
  const auto atBackup = shop.files();
  fs::path archive = backup::writeDailyArchive(shop.places(), shop.backupDir(), kToday).path;
  workADay(shop);
  writeBytes(shop.hiddenDir() / "22.12.26.vip", "0\r\n");  // a later day: not in the archive
  const auto beforeRestore = shop.files();
  ASSERT_NE(beforeRestore, atBackup);

  backup::RestoreResult r = backup::restoreShop(shop.places(), archive, shop.clock);
  // Three tables with an index each make 6, and two day files plus posldate.vip in each of two
  // folders make 6 more; the manifest is not counted.
  EXPECT_EQ(r.files, 12u);
  // A modifiable copy, because now[name] adds an empty string for a missing file, which then shows
  // up as a mismatch under its name.
  auto now = shop.files();
  for (const auto& [name, bytes] : atBackup) EXPECT_EQ(now[name], bytes) << name;
  EXPECT_EQ(now.count("C/WINDOWS/History/procHis/video/otchet/dnevnoy/1/2/3/4/5/6/7/22.12.26.vip"), 1u)
      << "a day file the archive does not hold is left as it was";
  // The state before the restore is one more archive, holding exactly what the shop held.
  EXPECT_EQ(r.keptArchive.filename(), "videoprokat-2026-12-21-103000-before-restore.zip");
  // Reading the kept archive back through readArchive also shows that it could itself be restored
  // from. It includes the later day file, which the daily archive does not have.
  backup::Snapshot kept = backup::readArchive(readBytes(r.keptArchive), "kept");
  EXPECT_EQ(kept.find("Base/client.DBF")->bytes, beforeRestore.at("Base/client.DBF"));
  EXPECT_EQ(kept.find("hidden/22.12.26.vip")->bytes, "0\r\n");
  // And the restored tables open and hold the day before.
  store::Table clients(store::clientTableDef(), shop.base(), shop.clock);
  // Opened only now: a table held open earlier would make restoreShop refuse, as the last test
  // shows.
  clients.open();
  EXPECT_EQ(clients.recordCount(), 1u);
  EXPECT_EQ(clients.text("BALANS"), "-20");
}

TEST(Restore, IntoAnEmptyFolderAfterALostDiskBringsTheShopBack) {
  BackupShop shop;
  fs::path archive = backup::writeDailyArchive(shop.places(), shop.backupDir(), kToday).path;
  testing_support::TempDir fresh;
  journal::Places places{fresh / "shop", fresh / "C/hidden"};
  // Only the program folder exists; Base and the hidden folder have to be created by the restore.
  fs::create_directories(places.programDir);
  backup::RestoreResult r = backup::restoreShop(places, archive, shop.clock);
  // There was no earlier state to keep, so the path comes back empty.
  EXPECT_TRUE(r.keptArchive.empty());
  EXPECT_EQ(readBytes(places.programDir / "Base/cass.DBF"), readBytes(shop.base() / "cass.DBF"));
  EXPECT_EQ(readBytes(places.hiddenDir / "20.12.26.vip"), readBytes(shop.hiddenDir() / "20.12.26.vip"));
}

// Our own archive with one file's bytes changed and the manifest made to fit.
std::string changed(const std::string& zip, const std::string& name, const std::function<void(std::string&)>& change) {
  backup::Snapshot s = backup::readArchive(zip, "good");
  for (backup::SnapshotFile& f : s.files)
    if (f.name == name) {
      // The change is made before writeArchive builds the manifest, so the checksums match the
      // altered bytes and cannot be what gives the file away.
      change(f.bytes);
      return backup::writeArchive(s);
    }
  throw std::runtime_error("no file " + name);
}

// One way to spoil an archive: make gets the bytes of a good one and returns the bad ones, while
// what serves both as the failure text and, with other characters replaced, as the test's name.
struct Damage {
  const char* what;
  std::function<std::string(const std::string& zip)> make;
};

// googletest finds this by argument lookup, so it must stay in Damage's namespace; otherwise the
// parameter is printed as raw bytes.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.what; }

class RestoreRefuses : public testing::TestWithParam<Damage> {};

TEST_P(RestoreRefuses, TheArchiveAndChangesNothing) {
  BackupShop shop;
  fs::path good = backup::writeDailyArchive(shop.places(), shop.backupDir(), kToday).path;
  fs::path bad = shop.dir / "bad.zip";
  // Written before the file lists are taken, so bad.zip itself cannot count as a change. An
  // exception from make also falls outside the try and fails the test.
  writeBytes(bad, GetParam().make(readBytes(good)));
  // Makes the shop differ from the archive; otherwise a restore that wrongly went through could
  // leave identical files and pass unnoticed.
  workADay(shop);
  const auto before = shop.files();
  const auto backups = backup_test::filesUnder(shop.backupDir());
  try {
    backup::restoreShop(shop.places(), bad, shop.clock);
    FAIL() << "restored from an archive that is " << GetParam().what;
  } catch (const backup::BackupError& e) {
    // The refusal must tell the user that nothing was changed, and the comparisons below hold it
    // to that.
    EXPECT_NE(std::string(e.what()).find("ничего не"), std::string::npos) << e.what();
  }
  EXPECT_EQ(shop.files(), before);
  EXPECT_EQ(backup_test::filesUnder(shop.backupDir()), backups) << "an archive was kept for a restore that did not happen";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreRefuses,
    testing::Values(
        Damage{"cut in half", [](const std::string& z) { return z.substr(0, z.size() / 2); }},
        Damage{"one byte short", [](const std::string& z) { return z.substr(0, z.size() - 1); }},
        Damage{"no zip", [](const std::string&) { return std::string("150\r\nвошел"); }},
        Damage{"a byte changed inside", [](const std::string& z) {
                 std::string out = z;
                 // XOR flips one bit, so the byte is certain to differ whatever it was.
                 out[out.size() / 3] = char(out[out.size() / 3] ^ 0x10);
                 return out;
               }},
        Damage{"a table changed, its zip entry whole", [](const std::string& z) {
                 auto entries = entriesOf(z);
                 // rawZip computes a fresh zip checksum for the altered table, so only the
                 // manifest's SHA-256 still disagrees.
                 entry(entries, "Base/client.DBF")[40] ^= 1;
                 return rawZip(entries);
               }},
        Damage{"without a manifest", [](const std::string& z) {
                 auto entries = entriesOf(z);
                 entries.erase(entries.begin());
                 return rawZip(entries);
               }},
        Damage{"a file missing that the manifest lists", [](const std::string& z) {
                 auto entries = entriesOf(z);
                 entries.pop_back();
                 return rawZip(entries);
               }},
        Damage{"a name climbing out of the shop", [](const std::string& z) {
                 auto entries = entriesOf(z);
                 entries.emplace_back("../posldate.vip", "01.01.26");
                 // The entry is looked up after emplace_back, which may move the vector's
                 // contents. The added line follows the manifest's form: 64 hex digits, two
                 // spaces, the name.
                 entry(entries, "manifest.sha256") += std::string(64, '0') + "  ../posldate.vip\n";
                 return rawZip(entries);
               }},
        Damage{"a table of the shop missing, manifest and all", [](const std::string& z) {
                 backup::Snapshot s = backup::readArchive(z, "good");
                 // The index RABOTNIKI.MDX stays behind, and the manifest lists just what is left,
                 // so the gap shows only to a reader that knows which tables a shop must have.
                 std::erase_if(s.files, [](const backup::SnapshotFile& f) { return f.name == "Base/Rabotniki.DBF"; });
                 return backup::writeArchive(s);
               }},
        Damage{"a file no shop has, manifest and all", [](const std::string& z) {
                 backup::Snapshot s = backup::readArchive(z, "good");
                 s.files.push_back({"Base/evil.DBF", "x", 0});
                 return backup::writeArchive(s);
               }},
        Damage{"a table whose header is damaged, manifest and all", [](const std::string& z) {
                 return changed(z, "Base/cass.DBF", [](std::string& b) { b[0] = 0x7F; });  // no dBASE version
               }},
        Damage{"a table cut to half its bytes, manifest and all", [](const std::string& z) {
                 return changed(z, "Base/cass.DBF", [](std::string& b) { b.resize(b.size() / 2); });
               }},
        Damage{"a table cut by one record, manifest and all", [](const std::string& z) {
                 // Still a table a dBASE reader opens, but one record short of its header and index.
                 return changed(z, "Base/client.DBF", [](std::string& b) { b.resize(b.size() - 2); });
               }},
        Damage{"an index file that is not one, manifest and all", [](const std::string& z) {
                 // The length stays the same, so the file's size gives no hint.
                 return changed(z, "Base/CASS.MDX", [](std::string& b) { b.assign(b.size(), '\0'); });
               }},
        Damage{"a posldate.vip without a date, manifest and all", [](const std::string& z) {
                 return changed(z, "hidden/posldate.vip", [](std::string& b) { b = "вчера"; });
               }},
        Damage{"a posldate.vip of zeros, manifest and all", [](const std::string& z) {
                 // Eight bytes, as long as a real date such as 21.12.26, so checking the length
                 // alone would let it through.
                 return changed(z, "posldate.vip", [](std::string& b) { b.assign(8, '\0'); });
               }},
        Damage{"a day file without its takings, manifest and all", [](const std::string& z) {
                 return changed(z, "hidden/20.12.26.vip", [](std::string& b) { b = "Проплата\r\n"; });
               }},
        Damage{"a table twice under names equal but for case, manifest and all", [](const std::string& z) {
                 backup::Snapshot s = backup::readArchive(z, "good");
                 // Copied by value, since find points into s.files and the push_back below may
                 // move its elements.
                 backup::SnapshotFile copy = *s.find("Base/client.DBF");
                 copy.name = "Base/CLIENT.DBF";
                 s.files.push_back(copy);
                 return backup::writeArchive(s);
               }},
        Damage{"a day file twice under names equal but for case, manifest and all", [](const std::string& z) {
                 backup::Snapshot s = backup::readArchive(z, "good");
                 backup::SnapshotFile copy = *s.find("hidden/20.12.26.vip");
                 copy.name = "hidden/20.12.26.VIP";
                 // Different contents, so where case is ignored the two entries would compete for
                 // one file with different takings.
                 copy.bytes = "0\r\n";
                 s.files.insert(s.files.begin(), copy);  // before posldate.vip and the tables
                 return backup::writeArchive(s);
               }}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      // googletest allows only letters, digits and underscores here and needs distinct names, so
      // two descriptions must not differ in punctuation alone.
      return n;
    });

// A small archive that unpacks to a gibibyte of zeros under a shop's name: refused after a
// little of it, with nothing of it kept in memory or on disk.
TEST(Restore, RefusesAnArchiveThatUnpacksToFarMoreThanAShopHolds) {
  BackupShop shop;
  const std::string good = readBytes(backup::writeDailyArchive(shop.places(), shop.backupDir(), kToday).path);
  // One day file and one table, so both kinds of file are tried as the oversized entry.
  for (const char* bombName : {"hidden/20.12.26.vip", "Base/cass.DBF"}) {
    SCOPED_TRACE(bombName);
    std::string zip;
    {
      archive* a = archive_write_new();
      archive_write_set_format_zip(a);
      // Deflate shrinks zeros roughly a thousandfold, which brings the gibibyte down to about one
      // mebibyte.
      archive_write_set_options(a, "zip:compression=deflate,zip:compression-level=9");
      archive_write_set_bytes_in_last_block(a, 1);
      archive_write_open(
          a, &zip, nullptr,
          [](archive*, void* client, const void* buf, size_t n) -> la_ssize_t {
            static_cast<std::string*>(client)->append(static_cast<const char*>(buf), n);
            return la_ssize_t(n);
          },
          nullptr);
      for (auto& [name, bytes] : entriesOf(good)) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        const bool bomb = name == bombName;
        const int64_t size = bomb ? int64_t(1) << 30 : int64_t(bytes.size());
        archive_entry_set_size(e, size);
        archive_write_header(a, e);
        // Written 1024 times over for the bomb, so the test never holds the gibibyte itself and
        // does not raise the memory peak it measures later.
        const std::string zeros(1 << 20, '\0');
        if (bomb)
          for (int64_t done = 0; done < size; done += int64_t(zeros.size())) archive_write_data(a, zeros.data(), zeros.size());
        else
          archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
      }
      archive_write_close(a);
      archive_write_free(a);
    }
    // Proves the file is small, under 2 MiB, so its own size could not be the reason for refusing
    // it.
    ASSERT_LT(zip.size(), 2u << 20);
    fs::path bad = shop.dir / "bomb.zip";
    writeBytes(bad, zip);
    const auto before = shop.files();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the highest use so far and does not fall again, so the difference taken later
    // shows growth beyond this point.
    const long peakBefore = usage.ru_maxrss;
    try {
      backup::restoreShop(shop.places(), bad, shop.clock);
      FAIL() << "restored a gibibyte of zeros";
    } catch (const backup::BackupError& e) {
      EXPECT_NE(std::string(e.what()).find("ничего не"), std::string::npos) << e.what();
    }
    getrusage(RUSAGE_SELF, &usage);
    // 200L << 10 is 204800 kilobytes, or 200 MiB; holding the unpacked entry in memory would add
    // about 1048576.
    EXPECT_LT(usage.ru_maxrss - peakBefore, 200L << 10) << "kilobytes more at the peak";
    EXPECT_EQ(shop.files(), before);
  }
}

TEST(Restore, RefusesWhileTheProgramHoldsTheTables) {
  BackupShop shop;
  fs::path archive = backup::writeDailyArchive(shop.places(), shop.backupDir(), kToday).path;
  workADay(shop);
  const auto before = shop.files();
  // Stays open until the test ends, so the table is in use throughout the restore and the
  // comparisons after it.
  store::Table open(store::employeeTableDef(), shop.base(), shop.clock);  // as the program holds it
  open.open();
  try {
    backup::restoreShop(shop.places(), archive, shop.clock);
    FAIL() << "restored under a running program";
  } catch (const backup::BackupError& e) {
    EXPECT_NE(std::string(e.what()).find("Закройте программу"), std::string::npos) << e.what();
  }
  EXPECT_EQ(shop.files(), before);
  EXPECT_EQ(backup_test::filesUnder(shop.backupDir()).size(), 1u) << "only the daily archive";
}

}  // namespace
