// A program folder and the hidden folder under a drive C: root, both in a temporary folder,
// and whether that file system keeps DOS attributes.
#pragma once

#include <sys/xattr.h>

#include <filesystem>

#include "journal/day_files.h"
#include "platform/places.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

struct JournalPlaces {
  JournalPlaces() {
    places.programDir = dir / "shop";
    places.hiddenDir = platform::hiddenDayDir(dir / "C");
    std::filesystem::create_directories(places.programDir);
    std::filesystem::create_directories(places.hiddenDir);
  }
  std::filesystem::path program(const char* name) const { return places.programDir / name; }
  std::filesystem::path hidden(const char* name) const { return places.hiddenDir / name; }
  bool keepsAttributes() const {
    const std::filesystem::path probe = dir / "probe";
    writeBytes(probe, "");
    bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return ok;
  }

  TempDir dir;
  journal::Places places;
};

}  // namespace testing_support
