// The one way the shop's files change on the disk: every write, flush, rename, link, removal,
// file and folder creation the programs make to a file that must survive goes through here,
// so that a test can watch them all and work out what a power cut may leave.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace platform::durable {

// Hears each change after the system has made it (never one that failed). Only tests set one.
class Watcher {
 public:
  virtual ~Watcher() = default;
  // A descriptor opened on `path`; `created` when the open made the file, `truncated` when
  // it cut an existing one to nothing.
  virtual void opened(int fd, const std::filesystem::path& path, bool created, bool truncated) = 0;
  virtual void wrote(int fd, unsigned long long offset, std::string_view bytes) = 0;
  virtual void truncated(int fd, unsigned long long length) = 0;
  // fsync or fdatasync of a file, or fsync of a folder opened with openFile.
  virtual void synced(int fd) = 0;
  virtual void closed(int fd) = 0;
  virtual void renamed(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual void linked(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual void removed(const std::filesystem::path& path) = 0;
  virtual void madeFolder(const std::filesystem::path& path) = 0;
};

// Sets the watcher (nullptr: none); answers the one it replaces.
Watcher* setWatcher(Watcher* watcher);

// The system calls of the same names, with errno as they leave it.
int openFile(const std::filesystem::path& path, int flags, unsigned mode = 0);
ssize_t writeAt(int fd, const void* bytes, size_t length, off_t offset);
ssize_t write(int fd, const void* bytes, size_t length);
int truncate(int fd, off_t length);
int fsync(int fd);
int fdatasync(int fd);
int close(int fd);
int rename(const std::filesystem::path& from, const std::filesystem::path& to);
// renameat2 with RENAME_NOREPLACE; EINVAL or ENOSYS where the file system has none.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
int link(const std::filesystem::path& from, const std::filesystem::path& to);
int unlink(const std::filesystem::path& path);
int makeFolder(const std::filesystem::path& path, unsigned mode);

// Opens the folder and flushes its entries (the renames, creations and removals in it) to
// the disk; answers 0, or -1 with errno set.
int syncFolder(const std::filesystem::path& dir);

}  // namespace platform::durable
