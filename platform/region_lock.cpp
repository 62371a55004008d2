// fcntl write locks on byte ranges, tried a millisecond apart.
#include "platform/region_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {
namespace {

bool setLock(int fd, const RegionLocks::Range& r, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = r.start;
  fl.l_len = r.length;
  for (;;) {
    if (::fcntl(fd, F_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

RegionLocks::RegionLocks(int fd, std::initializer_list<Range> ranges, int waitMs) : fd_(fd) {
  for (const Range& r : ranges)
    if (count_ < 4) ranges_[count_++] = r;
  for (int waited = 0;; ++waited) {
    size_t got = 0;
    while (got < count_ && setLock(fd_, ranges_[got], F_WRLCK)) ++got;
    if (got == count_) {
      held_ = true;
      return;
    }
    release(got);  // all or none: no half of the ranges is kept while waiting
    if (waited >= waitMs) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

RegionLocks::~RegionLocks() {
  if (held_) release(count_);
}

void RegionLocks::release(size_t count) {
  for (size_t i = 0; i < count; ++i) setLock(fd_, ranges_[i], F_UNLCK);
}

}  // namespace platform
