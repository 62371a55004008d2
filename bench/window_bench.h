// The start of a benchmark over real Qt windows: headless unless told otherwise, Google
// Benchmark's flags read, a warning for a build whose figures mean little, and the shop
// written with the time it took.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <QString>
#include <QtGlobal>

#include "bench/shop_fixture.h"
#include "ui/dialogs.h"

namespace bench {

// No box is expected in these runs; one that comes up anyway is answered No and counted.
class SilentDialogs final : public ui::Dialogs {
 public:
  void information(QWidget*, const QString& text) override { note(text); }
  bool confirm(QWidget*, const QString& text) override { return note(text), false; }
  QString input(QWidget*, const QString&, const QString& prompt, const QString&) override {
    return note(prompt), QString();
  }
  std::optional<QString> saveFile(QWidget*, const ui::SaveFileRequest& r) override {
    return note(r.title), std::nullopt;
  }
  void error(QWidget*, const QString& text) override { note(text); }
  int shown = 0;

 private:
  void note(const QString& text) {
    ++shown;
    std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
  }
};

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

// The tags and index files a large table makes ready beside its use, done before the timing
// starts: a cashier reaches the windows seconds after the start.
template <class Form1>
void finishPreparation(Form1& form1) {
  form1.Table1().finishPreparation();
  form1.Table2().finishPreparation();
  form1.Table3().finishPreparation();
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
