// The temporary files a killed program or setup command leaves among the shop's files and
// that nothing else removes: a replaced posldate.vip's, pereschet.vip's or day file's
// .NAME.tmp-…, a widened table's copy, a restore's .NAME.restore-PID copies. Swept at the
// program's start and at every setup command that works on a shop.
#pragma once

#include "journal/day_files.h"

namespace backup {

// Removes, in the program folder, Base/ and the hidden folder, exactly those leftovers whose
// maker is certainly gone: a .tmp- file whose in-use lock nobody holds, a .restore- copy whose
// process no longer runs (and whose lock nobody holds). Only files of this user, never links.
// Answers how many went. Never throws.
int sweepShopLeftovers(const journal::Places& places) noexcept;

}  // namespace backup
