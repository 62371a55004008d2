// Whole-file replacement, DOS attributes and case-blind lookup on a real temporary folder.
#include "platform/files.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::FileError;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

// Sorted because a directory is listed in no set order. Every entry is listed, so a temporary file
// left behind shows up in the comparison.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child process and returns its exit status (-1 when it died otherwise).
int inChild(const std::function<int()>& body) {
  // The child leaves through _exit, which skips the exit handlers and stream flushing it inherited
  // from the test program. Limits and user ids changed in `body` end with the child.
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Some file systems refuse user attributes, so this is tried on a real file in the very folder the
// test uses; the file is removed again.
bool hasUserXattrs(const fs::path& dir) {
  fs::path probe = dir / "probe";
  writeBytes(probe, "");
  bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return ok;
}

TEST(WriteFileAtomically, CreatesAndReplacesLeavingNoTemporaryFiles) {
  TempDir dir;
  fs::path file = dir / "posldate.vip";
  platform::writeFileAtomically(file, "01.03.04");
  EXPECT_EQ(readBytes(file), "01.03.04");
  // The length is given because the text holds a zero byte: 8 characters of date, CR, LF, the zero
  // and "x" make 12. Taken as a C string it would stop after 10.
  platform::writeFileAtomically(file, std::string("02.03.04\r\n\0x", 12));
  EXPECT_EQ(readBytes(file), std::string("02.03.04\r\n\0x", 12));
  platform::writeFileAtomically(file, "");
  EXPECT_EQ(readBytes(file), "");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"posldate.vip"});
}

TEST(WriteFileAtomically, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  fs::path file = dir / "day.vip";
  // The exit status tells the outcomes apart: 0 for the expected error, 10 when the setup failed,
  // 11 for a wrong message, 12 when no error came.
  writeBytes(file, "old contents");
  // A file-size limit makes the write itself fail part way (EFBIG), whoever runs the test.
  int status = inChild([&] {
    // By default this signal kills the process; ignored, it lets the write fail with an error code
    // that can become a FileError.
    signal(SIGXFSZ, SIG_IGN);
    // 100 bytes against the 1000 written, so the failure comes after some data may already be out.
    rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    try {
      platform::writeFileAtomically(file, std::string(1000, 'x'));
    } catch (const FileError& e) {
      std::string message = e.what();
      // Compared with 0, so the message must begin with this text and not merely contain it.
      return message.find("Не удалось записать файл «" + file.string() + "»: ") == 0 ? 0 : 11;
    }
    return 12;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readBytes(file), "old contents");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"day.vip"});
}

TEST(WriteFileAtomically, UnwritableFolderKeepsTheOldFile) {
  TempDir dir;
  fs::path sub = dir / "Base";
  fs::create_directory(sub);
  fs::path file = sub / "day.vip";
  writeBytes(file, "old");
  // The file itself stays writable by its owner; what is taken away is the right to create or
  // rename entries in its folder, which a replacement needs.
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root ignores folder permissions, so the attempt is made as an ordinary user.
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
  int status = inChild([&] {
    // Done in the child because a process that gives up root this way cannot take it back. The
    // folder above was opened to all so that this user can reach the file.
    if (geteuid() == 0 && setuid(65534) != 0) return 10;
    try {
      platform::writeFileAtomically(file, "new");
    } catch (const FileError& e) {
      return std::string(e.what()).find(file.string()) != std::string::npos ? 0 : 11;
    }
    return 12;
  });
  // Write permission is needed again to remove the file when the temporary folder is cleaned up.
  fs::permissions(sub, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readBytes(file), "old");
  EXPECT_EQ(entries(sub), std::vector<std::string>{"day.vip"});
}

TEST(WriteFileAtomically, MissingFolderIsAFileError) {
  TempDir dir;
  fs::path file = dir / "no such folder" / "x.vip";
  try {
    platform::writeFileAtomically(file, "x");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("«" + file.string() + "»"), std::string::npos) << e.what();
  }
}

TEST(ReadFile, ReadsWholeFileOrNothing) {
  TempDir dir;
  EXPECT_EQ(platform::readFile(dir / "absent"), std::nullopt);
  std::string big(200000, '\0');
  // Since 7 is odd, i * 7 goes through all 256 byte values before repeating, zero included, so a
  // read that stops at a zero or alters line ends is noticed.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  writeBytes(dir / "big", big);
  EXPECT_EQ(platform::readFile(dir / "big"), big);
  EXPECT_THROW(platform::readFile(dir.path()), FileError);  // a folder is not a file
}

TEST(DosAttributes, StoredAsSambaReadsThemAndKeptAcrossReplacement) {
  TempDir dir;
  // Skipped rather than failed, as the lack of attributes is a property of the file system.
  if (!hasUserXattrs(dir.path())) GTEST_SKIP() << "no user extended attributes here";
  fs::path file = dir / "01.03.04.vip";
  writeBytes(file, "x");
  EXPECT_EQ(platform::dosAttributes(file), 0u);

  using namespace platform;
  // Hidden 0x02, system 0x04 and archive 0x20 add up to 0x26, stored as those four characters and
  // a closing zero byte: 5 bytes in all.
  platform::setDosAttributes(file, kHidden | kSystem | kArchive);
  char raw[32];
  ssize_t n = getxattr(file.c_str(), "user.DOSATTRIB", raw, sizeof raw);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(std::string(raw, 5), std::string("0x26\0", 5));
  EXPECT_EQ(platform::dosAttributes(file), 0x26u);

  // Extended attributes belong to the file and not to its name, so a new file put under the old
  // name has them only if they are carried over.
  platform::writeFileAtomically(file, "new day");
  EXPECT_EQ(readBytes(file), "new day");
  EXPECT_EQ(platform::dosAttributes(file), 0x26u);

  // Sets the whole value instead of adding to it: the 0x26 of before is gone and 0x1 remains.
  platform::setDosAttributes(file, kReadOnly);
  EXPECT_EQ(platform::dosAttributes(file), 0x1u);

  // Samba's own binary form starts with the same text.
  std::string samba("0x22\0\x03\x00\x03\x00\x11\x00", 11);
  // All 11 bytes are stored, the text with its zero and six more; reading must stop at the zero
  // and give 0x22.
  ASSERT_EQ(setxattr(file.c_str(), "user.DOSATTRIB", samba.data(), samba.size(), 0), 0);
  EXPECT_EQ(platform::dosAttributes(file), 0x22u);
}

// Needs a file system that tells letter case apart, as Klient.dbf and klient.dbf must exist side
// by side.
TEST(FindNoCase, PrefersExactNameThenAnyCase) {
  TempDir dir;
  writeBytes(dir / "CASS.DBF", "");
  writeBytes(dir / "Klient.dbf", "");
  writeBytes(dir / "klient.dbf", "");
  EXPECT_EQ(platform::findNoCase(dir.path(), "cass.dbf"), dir / "CASS.DBF");
  EXPECT_EQ(platform::findNoCase(dir.path(), "CASS.DBF"), dir / "CASS.DBF");
  EXPECT_EQ(platform::findNoCase(dir.path(), "klient.dbf"), dir / "klient.dbf");
  EXPECT_EQ(platform::findNoCase(dir.path(), "Klient.dbf"), dir / "Klient.dbf");
  // With no exact match and two candidates, the expected one is first in byte order, "K" coming
  // before "k".
  EXPECT_EQ(platform::findNoCase(dir.path(), "KLIENT.DBF"), dir / "Klient.dbf");
  // When nothing matches, the path comes back as asked for, so a caller can use it to create the
  // file; a missing folder is treated the same way and does not throw.
  EXPECT_EQ(platform::findNoCase(dir.path(), "sotrud.dbf"), dir / "sotrud.dbf");
  EXPECT_EQ(platform::findNoCase(dir / "absent", "CASS.DBF"), dir / "absent" / "CASS.DBF");
}

}  // namespace
