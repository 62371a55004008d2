// What every window needs besides the other windows: the time, the boxes it shows, and where
// the shop lives on disk. The program fills it from the system; tests from a temporary shop.
#pragma once

#include <filesystem>

namespace platform { class Clock; }
namespace ui { class Dialogs; }

namespace shop {

struct Services {
  const platform::Clock& clock;
  ui::Dialogs& dialogs;
  std::filesystem::path exeDir;  // the program folder: Base/ and the day files are here
  std::filesystem::path driveC;  // stands for drive C: (the hidden day folder is under it)
};

}  // namespace shop
