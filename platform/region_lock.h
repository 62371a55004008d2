// The POSIX record locks (fcntl) that dBASE engines on Unix take on bytes of a table far
// beyond its end, to say which record, the header or the append they are writing.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <utility>

namespace platform {

// Write locks on byte ranges of an open file, held until the object ends. The locks belong
// to the process: closing any other descriptor of the same file gives them up, so they are
// held only around one write.
class RegionLocks {
 public:
  struct Range {
    off_t start;
    off_t length;
  };
  // Tries every range for up to `waitMs` milliseconds, a try a millisecond; false (nothing
  // held) when another process keeps one of them that long.
  RegionLocks(int fd, std::initializer_list<Range> ranges, int waitMs);
  ~RegionLocks();
  RegionLocks(const RegionLocks&) = delete;
  RegionLocks& operator=(const RegionLocks&) = delete;
  bool held() const { return held_; }

 private:
  void release(size_t count);
  int fd_;
  Range ranges_[4];
  size_t count_ = 0;
  bool held_ = false;
};

}  // namespace platform
