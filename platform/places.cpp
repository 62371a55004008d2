// The fixed places of the program on disk: its drive C: folder and the program folder.
#include "platform/places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::filesystem::path driveCRoot() {
  std::filesystem::path home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    home = "/";
  }
  return home / ".local/share/videoprokat/C";
}

std::filesystem::path hiddenDayDir(const std::filesystem::path& driveC) {
  return driveC / "WINDOWS/History/procHis/video/otchet/dnevnoy/1/2/3/4/5/6/7/";
}

std::filesystem::path programDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace platform
