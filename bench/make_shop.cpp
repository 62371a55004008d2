// make-bench-shop DIR [CASSETTES]: writes the benchmark shop (bench::ShopScale: 100,000
// cassettes and half as many clients unless CASSETTES or VP_BENCH_CASSETTES says otherwise)
// into DIR, for timing other programs on the same tables.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "bench/shop_fixture.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make-bench-shop DIR [CASSETTES]\n");
    return 2;
  }
  bench::ShopScale scale;
  if (argc == 3) {
    scale.cassettes = std::atoi(argv[2]);
    scale.clients = scale.cassettes / 2;
    if (scale.cassettes <= 0) {
      std::fprintf(stderr, "make-bench-shop: %s is not a number of cassettes\n", argv[2]);
      return 2;
    }
  }
  try {
    bench::ShopContents c = bench::buildShop(argv[1], scale, bench::benchClock());
    std::printf("%zu cassettes, %zu clients in %s\n", c.barcodes.size(), c.cardNumbers.size(),
                argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-bench-shop: %s\n", e.what());
    return 1;
  }
  return 0;
}
