// File stamps: one stat, and the wait for the file system's clock tick to pass.
#include "platform/file_stamp.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <thread>

namespace platform {
FileStamp stampOf(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

namespace {

int64_t coarseNow() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stampOf(st);
}

std::optional<FileStamp> stampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return stampOf(st);
}

bool settle(const FileStamp& stamp) {
  if (stamp.modified % 1000000000 == 0 && stamp.changed % 1000000000 == 0) return false;
  // The kernel dates writes by its coarse clock (or, newer ones, finer than it): once that
  // clock has passed both times, any later write gets a later time.
  const int64_t last = std::max(stamp.modified, stamp.changed);
  for (int waited = 0; coarseNow() <= last; ++waited) {
    if (waited >= 50) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace platform
