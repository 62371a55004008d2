// The leftovers of a table's own temporary files that a killed program left beside it: the
// pack's NAME.DBF.pack and the index rewrite's .NAME.MDX.tmp-PID-N-R. Each is as big as what
// it was to replace, so they are swept when the table opens.
#pragma once

#include <filesystem>

namespace store {

// Removes those of `table` (the file as it was opened, held for exclusive use through
// `lockedFd`) and only those: exactly these names, files (not links) of this user, not in use
// (see platform/leftovers.h). Nothing is touched when the lock is not on the file that `table`
// names now. Never throws: a leftover that cannot go stays for the next time.
void sweepTableLeftovers(const std::filesystem::path& table, int lockedFd) noexcept;

}  // namespace store
