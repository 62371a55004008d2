// The system's reason for a failed file operation, in Russian for the failures a shop meets
// (a full disk, a read-only folder, a missing file), as the system gives it otherwise.
#pragma once

#include <string>

namespace platform {

std::string systemErrorText(int err);

}  // namespace platform
