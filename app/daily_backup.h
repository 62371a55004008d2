// The shop's daily backup at the first sign-in of each day: the snapshot of the tables, the
// recount date and the day files as today's archive in Backup beside Base, the oldest beyond
// thirty removed. A failure is told once and the day's work goes on.
#pragma once

#include "app/services.h"
#include "journal/day_files.h"

class QWidget;

namespace app {

// Writes today's archive unless the Backup folder already holds it (an earlier sign-in of
// the day wrote it) or is writing it now. The snapshot is taken here, at this moment of the
// sign-in (a progress dialog shows when it takes over half a second); the packing into the
// archive goes on beside the window, which works on meanwhile, and a failure of it is told
// once it is known. `parent` waits for the packing when it goes.
void backUpTheDay(QWidget* parent, const Services& services, const journal::Places& places);

// Waits until the packing started for `parent` (if any) is done, and tells a failure of it.
void waitForDailyBackup(QWidget* parent);

}  // namespace app
