// make-bench-shop DIR: writes the benchmark shop (bench::ShopScale, 100,000 cassettes unless
// VP_BENCH_CASSETTES says otherwise) into DIR, for timing other programs on the same tables.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "bench/shop_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-bench-shop DIR\n");
    return 2;
  }
  try {
    bench::ShopContents c = bench::buildShop(argv[1], bench::ShopScale{}, bench::benchClock());
    std::printf("%zu cassettes, %zu clients in %s\n", c.barcodes.size(), c.cardNumbers.size(),
                argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-bench-shop: %s\n", e.what());
    return 1;
  }
  return 0;
}
