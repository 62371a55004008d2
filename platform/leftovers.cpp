// The in-use lock of our temporary files and folders is an flock on the file itself: it goes
// with the process, so a file whose lock anyone can take has no living maker.
#include "platform/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool markInUse(int fd, const std::filesystem::path& path) {
  while (::flock(fd, LOCK_EX) != 0) {
    // A file system without locks: nothing can be marked there, and nothing is swept either.
    if (errno != EINTR) return true;
  }
  struct stat locked {}, named {};
  if (::fstat(fd, &locked) != 0) return true;
  if (::lstat(path.c_str(), &named) != 0) return errno != ENOENT;
  return sameFile(locked, named);
}

bool removeLeftover(const std::filesystem::path& path, LeftoverKind kind,
                    const std::function<bool(int fd)>& stillOurs) noexcept {
  try {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) return false;
    const bool folder = kind == LeftoverKind::Folder;
    if (folder ? !S_ISDIR(named.st_mode) : !S_ISREG(named.st_mode)) return false;
    if (named.st_uid != ::geteuid()) return false;
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_DIRECTORY : 0)));
    if (fd.get() < 0) return false;
    // Held by its maker, or a file system without locks: nothing proves it stale then.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !sameFile(opened, named)) return false;
    if (stillOurs && !stillOurs(fd.get())) return false;
    if (!folder) return ::unlink(path.c_str()) == 0;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec;
  } catch (...) {
    return false;
  }
}

}  // namespace platform
