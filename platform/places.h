// The program's fixed places on disk: its drive C: folder, the hidden folder of the day files
// under it, and the folder of the program file.
#pragma once

#include <filesystem>

namespace platform {

// The program's drive C: folder, the root of the folders it keeps outside the shop's:
// ~/.local/share/videoprokat/C (from $HOME). Fixed, not a setting; tests pass another root
// to the services that use it.
std::filesystem::path driveCRoot();

// The fixed hidden folder of the day files under a drive C: root:
// WINDOWS/History/procHis/video/otchet/dnevnoy/1/2/3/4/5/6/7/
std::filesystem::path hiddenDayDir(const std::filesystem::path& driveC);

// The folder of the running program file (from /proc/self/exe).
std::filesystem::path programDir();

}  // namespace platform
