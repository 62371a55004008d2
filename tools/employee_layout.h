// The employee table of a shop made to the old layout, brought to ours: there PAROL is ten
// characters wide and holds scrambled passwords, too narrow for the salted hash we store.
#pragma once

#include <filesystem>

#include "platform/clock.h"

namespace setup {

// Widens PAROL of the employee table in `baseDir` to the width of our own tables when it is
// narrower. Every record (deleted ones too, in their places), every other field with its
// width, every value, the code page and the index flags stay as they were; an employee's old
// entry stays in PAROL until a new password is set. The new file is written beside the old
// one, synced and renamed over it, so a crash leaves one or the other whole. Needs the table
// to itself (the shop program must be closed). Answers whether the field was widened; throws
// SetupError or StoreError with the reason.
bool widenPasswordField(const std::filesystem::path& baseDir, const platform::Clock& clock);

}  // namespace setup
