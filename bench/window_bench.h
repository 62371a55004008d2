// The start of a benchmark over real Qt windows: headless unless told otherwise, Google
// Benchmark's flags read, a warning for a build whose figures mean little, and the shop
// written with the time it took.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <QtGlobal>

#include "bench/shop_fixture.h"

namespace bench {

// Call first in main, before the QApplication is made; false for unknown arguments.
inline bool startWindowBench(int& argc, char** argv, [[maybe_unused]] const char* name) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
#ifndef NDEBUG
  std::fprintf(stderr, "warning: %s built without NDEBUG; its figures mean little\n", name);
#endif
  return true;
}

// The benchmark shop of the default scale in `baseDir`.
inline ShopContents writeTimedShop(const std::filesystem::path& baseDir) {
  auto started = std::chrono::steady_clock::now();
  ShopScale scale;
  ShopContents contents = buildShop(baseDir, scale, benchClock());
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  std::fprintf(stderr, "shop of %d cassettes and %d clients written in %.0f ms\n", scale.cassettes,
               scale.clients, took.count());
  return contents;
}

}  // namespace bench
