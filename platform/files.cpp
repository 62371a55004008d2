// Whole-file writes that a crash cannot tear, reading whole files, the rights of what we
// make, DOS attributes kept in the extended attribute Samba reads, and case-blind file lookup.
#include "platform/files.h"
#include "platform/durable_io.h"
#include "platform/leftovers.h"
#include "platform/system_error_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace platform {
namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";

bool noXattrSupport(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

std::string reason(int err) { return systemErrorText(err); }

// Closes a descriptor and removes the temporary file unless the write went through.
class TempFile {
 public:
  TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) durable::close(fd_);
    if (!done_) durable::unlink(path_);
  }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  int close() {
    int rc = durable::close(fd_);
    fd_ = -1;
    return rc;
  }
  void done() { done_ = true; }

 private:
  int fd_;
  std::filesystem::path path_;
  bool done_ = false;
};

// A fresh file beside `path`, marked in use; the name is unique within the process and
// across processes.
TempFile createTempBeside(const std::filesystem::path& path, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937 random{std::random_device{}()};
  std::filesystem::path dir = path.parent_path();
  std::string base = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path candidate =
        dir / (base + std::to_string(counter++) + "-" + std::to_string(random() % 1000000));
    int fd = durable::openFile(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (markInUse(fd, candidate)) return TempFile(fd, candidate);
      durable::close(fd);  // swept away before it was marked: another name
      errno = EEXIST;
    }
    if (errno != EEXIST || attempt > 100) throwFileError("записать", path, errno);
  }
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t n = durable::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError("записать", path, errno);
    }
    bytes.remove_prefix(size_t(n));
  }
}

void syncDir(const std::filesystem::path& dir, const std::filesystem::path& path) {
  int fd = durable::openFile(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throwFileError("записать", path, errno);
  int rc = durable::fsync(fd);
  int err = errno;
  durable::close(fd);
  // Some file systems cannot sync a folder; the rename itself has been done.
  if (rc != 0 && err != EINVAL && !noXattrSupport(err)) throwFileError("записать", path, err);
}

bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void throwFileError(std::string_view action, const std::filesystem::path& path, int err) {
  throw FileError("Не удалось " + std::string(action) + " файл «" + path.string() + "»: " + reason(err));
}

unsigned keptMode(unsigned oldMode) {
  unsigned mode = oldMode & 07777;
  if (mode & S_IWOTH) mode &= ~unsigned(S_IWGRP | S_IWOTH);
  return mode;
}

unsigned companionMode(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return kFileMode;
  return (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) | S_IRUSR | S_IWUSR;
}

void keepFromOthers(const std::filesystem::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & 077) != 0) (void)!::chmod(file.c_str(), st.st_mode & 07700);
}

bool createFolder(const std::filesystem::path& dir, std::error_code& ec) {
  ec.clear();
  if (durable::makeFolder(dir, kFolderMode) == 0) return true;
  int err = errno;
  struct stat st {};
  if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  ec = std::error_code(err, std::generic_category());
  return false;
}

void createFolders(const std::filesystem::path& dir, std::error_code& ec) {
  ec.clear();
  const std::filesystem::path target = dir.has_filename() ? dir : dir.parent_path();
  struct stat st {};
  if (target.empty() || (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return;
  const std::filesystem::path parent = target.parent_path();
  if (!parent.empty() && parent != target) {
    createFolders(parent, ec);
    if (ec) return;
  }
  createFolder(target, ec);
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned newFileMode) {
  writeFileAtomically(path, [&](const std::function<void(std::string_view)>& write) { write(bytes); }, newFileMode);
}

void writeFileAtomically(const std::filesystem::path& path,
                         const std::function<void(const std::function<void(std::string_view)>& write)>& produce,
                         unsigned newFileMode) {
  struct stat old {};
  bool hadOld = ::stat(path.c_str(), &old) == 0;
  unsigned oldAttributes = hadOld ? dosAttributes(path) : 0;

  // Over an old file the temporary one starts readable by its owner alone, then takes the old
  // file's rights: what the old file kept from other users is never shown to them meanwhile.
  TempFile temp = createTempBeside(path, hadOld ? kSecretFileMode : newFileMode);
  produce([&](std::string_view bytes) { writeAll(temp.fd(), bytes, path); });
  if (hadOld && ::fchmod(temp.fd(), keptMode(old.st_mode)) != 0) throwFileError("записать", path, errno);
  if (durable::fsync(temp.fd()) != 0) throwFileError("записать", path, errno);
  if (temp.close() != 0) throwFileError("записать", path, errno);
  if (oldAttributes != 0) setDosAttributes(temp.path(), oldAttributes);
  if (durable::rename(temp.path(), path) != 0) throwFileError("записать", path, errno);
  temp.done();
  syncDir(path.parent_path(), path);
}

void removeFile(const std::filesystem::path& path) {
  if (durable::unlink(path) != 0) {
    if (errno == ENOENT) return;
    throwFileError("удалить", path, errno);
  }
  syncDir(path.parent_path(), path);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throwFileError("прочитать", path, errno);
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throwFileError("прочитать", path, err);
    }
    if (n == 0) break;
    out.append(buffer, size_t(n));
  }
  ::close(fd);
  return out;
}

void setDosAttributes(const std::filesystem::path& path, unsigned attributes) {
  // Samba's text form: "0x" and lower-case hex, with the terminating NUL stored too.
  char value[16];
  int length = std::snprintf(value, sizeof value, "0x%x", attributes);
  if (::setxattr(path.c_str(), kDosAttribName, value, size_t(length) + 1, 0) == 0) return;
  int err = errno;
  if (noXattrSupport(err)) return;
  throw FileError("Не удалось задать атрибуты файла «" + path.string() + "»: " + reason(err));
}

unsigned dosAttributes(const std::filesystem::path& path) {
  // The old text form "0x26" (what we write), or Samba's binary form.
  std::vector<char> value(256);
  ssize_t n = ::getxattr(path.c_str(), kDosAttribName, value.data(), value.size());
  if (n < 0 && errno == ERANGE) {
    ssize_t size = ::getxattr(path.c_str(), kDosAttribName, nullptr, 0);
    if (size <= 0) return 0;
    value.resize(size_t(size));
    n = ::getxattr(path.c_str(), kDosAttribName, value.data(), value.size());
  }
  if (n < 0) return 0;
  // Samba 4 writes its binary form with the hex text left empty: a NUL, a pad byte, the
  // version, the union level, padding, then for versions 3 to 5 the valid-flags word and the
  // attributes (32-bit little-endian at byte 12), for version 1 the attributes at byte 8.
  if (n >= 16 && value[0] == '\0') {
    auto le = [&](size_t at, int bytes) {
      unsigned v = 0;
      for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(value[at + size_t(i)]);
      return v;
    };
    unsigned version = le(2, 2);
    if (version >= 3 && version <= 5) return (le(8, 4) & 0x1) ? le(12, 4) : 0;
    if (version == 1) return le(8, 4);
    return 0;
  }
  if (n < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  unsigned result = 0;
  for (ssize_t i = 2; i < n; ++i) {
    char c = value[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
    else break;
    result = result * 16 + digit;
  }
  return result;
}

long long readFullyAt(int fd, char* into, size_t length, unsigned long long offset) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd, into + got, length - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += size_t(n);
  }
  return static_cast<long long>(got);
}

std::filesystem::path findNoCase(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path exact = dir / name;
  std::error_code ec;
  if (std::filesystem::symlink_status(exact, ec).type() != std::filesystem::file_type::not_found &&
      !ec)
    return exact;
  // Of several entries that differ only in case, the first in byte order wins, so the choice
  // does not depend on the order the folder happens to list them.
  std::optional<std::string> best;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (asciiEqualNoCase(entry, name) && (!best || entry < *best)) best = entry;
  }
  return best ? dir / *best : exact;
}

}  // namespace platform
