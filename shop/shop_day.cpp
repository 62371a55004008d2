// The shop's day: where its tables and day files are, and the save of the day file.
#include "shop/shop_day.h"

#include "platform/files.h"
#include "platform/places.h"
#include "shop/shared_state.h"

namespace fs = std::filesystem;

namespace shop {

namespace {

fs::path baseDir(const fs::path& exeDir) {
  fs::path base = platform::findNoCase(exeDir, "Base");
  return base.empty() ? exeDir / "Base" : base;
}

}  // namespace

ShopDay::ShopDay(const Services& services)
    : places_{services.exeDir, platform::hiddenDayDir(services.driveC)},
      store_(std::make_unique<store::RecordStore>(baseDir(services.exeDir), services.clock)) {}

bool ShopDay::Save() {
  SharedState& s = shared();
  try {
    journal::saveDayFile(places_, s.DayFileName, journal_, s.DayCash);
    return true;
  } catch (const std::exception& e) {
    if (tellError_) tellError_(e.what());
    return false;
  }
}

}  // namespace shop
