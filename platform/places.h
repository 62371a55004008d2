// Where the program keeps what the old platform kept on drive C:.
#pragma once

#include <filesystem>

namespace platform {

// The folder that stands for drive C: on a system without drive letters:
// ~/.local/share/videoprokat/C (from $HOME). Fixed, not a setting; tests pass another root
// to the services that use it.
std::filesystem::path driveCRoot();

// The fixed hidden folder of the day files under a drive C: root:
// WINDOWS/History/procHis/video/otchet/dnevnoy/1/2/3/4/5/6/7/
std::filesystem::path hiddenDayDir(const std::filesystem::path& driveC);

// The folder of the running program file (from /proc/self/exe).
std::filesystem::path programDir();

}  // namespace platform
