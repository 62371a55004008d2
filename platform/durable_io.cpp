// The system calls that change the shop's files, each told to the watcher a test may set.
#include "platform/durable_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform::durable {
namespace {

std::atomic<Watcher*> current{nullptr};
// One change and its report at a time while a watcher listens, so the order it hears is
// the order the system made them in.
std::mutex order;

// Tells the watcher only of a call whose result is not negative. The lock is not recursive, so a
// watcher must not change files through these functions from inside a report.
template <typename Call, typename Tell>
auto watched(Call call, Tell tell) {
  Watcher* w = current.load();
  if (!w) return call();
  std::lock_guard<std::mutex> lock(order);
  auto rc = call();
  if (rc >= 0) {
    // The report may make system calls of its own; the caller must still find the errno its own
    // call left.
    int err = errno;
    tell(*w, rc);
    errno = err;
  }
  return rc;
}

}  // namespace

// Hands back the former watcher for the caller to restore. It does not wait for a call in
// progress, so the former watcher must outlive any that already picked it up.
Watcher* setWatcher(Watcher* watcher) { return current.exchange(watcher); }

int openFile(const std::filesystem::path& path, int flags, unsigned mode) {
  if (!current.load()) return ::open(path.c_str(), flags, mode);
  bool existed = false;
  return watched(
      [&] {
        struct stat st {};
        // Asked before the open, since O_CREAT would make the file. With O_CREAT | O_TRUNC a new
        // file is reported as created only, an existing one as truncated only.
        existed = ::stat(path.c_str(), &st) == 0;
        return ::open(path.c_str(), flags, mode);
      },
      [&](Watcher& w, int fd) {
        w.opened(fd, path, (flags & O_CREAT) && !existed, existed && (flags & O_TRUNC));
      });
}

ssize_t writeAt(int fd, const void* bytes, size_t length, off_t offset) {
  return watched([&] { return ::pwrite(fd, bytes, length, offset); },
                 [&](Watcher& w, ssize_t n) {
                   // The count the system wrote, not the one asked for: if 1000 of 4096 bytes went
                   // out, 1000 are reported.
                   w.wrote(fd, (unsigned long long)offset, std::string_view(static_cast<const char*>(bytes), size_t(n)));
                 });
}

ssize_t write(int fd, const void* bytes, size_t length) {
  off_t at = 0;
  return watched(
      [&] {
        // Taken before the write, which moves the position past the new bytes.
        at = ::lseek(fd, 0, SEEK_CUR);
        return ::write(fd, bytes, length);
      },
      [&](Watcher& w, ssize_t n) {
        w.wrote(fd, (unsigned long long)at, std::string_view(static_cast<const char*>(bytes), size_t(n)));
      });
}

int truncate(int fd, off_t length) {
  return watched([&] { return ::ftruncate(fd, length); },
                 [&](Watcher& w, int) { w.truncated(fd, (unsigned long long)length); });
}

int fsync(int fd) {
  return watched([&] { return ::fsync(fd); }, [&](Watcher& w, int) { w.synced(fd); });
}

int fdatasync(int fd) {
  return watched([&] { return ::fdatasync(fd); }, [&](Watcher& w, int) { w.synced(fd); });
}

// The lock spans the close and its report, so openFile() cannot report a reused descriptor number
// before the old one is reported closed.
int close(int fd) {
  return watched([&] { return ::close(fd); }, [&](Watcher& w, int) { w.closed(fd); });
}

int rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return watched([&] { return ::rename(from.c_str(), to.c_str()); },
                 [&](Watcher& w, int) { w.renamed(from, to); });
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return watched([&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); },
                 [&](Watcher& w, int) { w.renamed(from, to); });
}

int link(const std::filesystem::path& from, const std::filesystem::path& to) {
  return watched([&] { return ::link(from.c_str(), to.c_str()); }, [&](Watcher& w, int) { w.linked(from, to); });
}

int unlink(const std::filesystem::path& path) {
  return watched([&] { return ::unlink(path.c_str()); }, [&](Watcher& w, int) { w.removed(path); });
}

int makeFolder(const std::filesystem::path& path, unsigned mode) {
  return watched([&] { return ::mkdir(path.c_str(), mode); }, [&](Watcher& w, int) { w.madeFolder(path); });
}

int syncFolder(const std::filesystem::path& dir) {
  // Goes through the functions above, so the watcher learns that the descriptor is a folder's
  // before it hears of the flush. An empty path, as parent_path() gives for a bare name, means the
  // current folder.
  int fd = openFile(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = fsync(fd);
  int err = errno;
  close(fd);
  errno = err;
  return rc;
}

}  // namespace platform::durable
