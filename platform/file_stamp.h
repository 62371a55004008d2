// Whether a file is still the one we left: its device and inode, size, and the times of its
// last write and last change. Any write, rename or change of its rights moves the change
// time, which no program can set back. The tables tell other programs' writes by it, the
// backup a file that changed while it was read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  int64_t modified = 0, changed = 0;  // nanoseconds since 1970
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::filesystem::path& path);
std::optional<FileStamp> stampOf(int fd);
FileStamp stampOf(const struct stat& st);

// The file system dates a write by a clock that moves in ticks, so a write in the tick of
// the stamp would leave the stamp as it is. Waits, a few milliseconds at most, until that tick
// is over; false when it does not end in time or the file's times are too coarse to tell
// writes apart at all (a FAT drive keeps two seconds): such a stamp proves nothing.
bool settle(const FileStamp& stamp);

}  // namespace platform
