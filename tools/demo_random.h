// The demo shop's random numbers: splitmix64 from a fixed seed, the same on every machine and
// every library, which the standard distributions do not promise.
#pragma once

#include <cstdint>
#include <vector>

namespace setup {

class DemoRandom {
 public:
  explicit DemoRandom(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return int(next() % uint64_t(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) { return items[size_t(below(int(items.size())))]; }

 private:
  uint64_t state_;
};

}  // namespace setup
