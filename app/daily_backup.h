// The shop's daily backup at the first sign-in of each day: the snapshot of the tables, the
// recount date and the day files as today's archive in Backup beside Base, the oldest beyond
// thirty removed. A failure is told once and the day's work goes on.
#pragma once

#include "shop/services.h"
#include "journal/day_files.h"

class QWidget;

namespace app {

// Writes today's archive unless the Backup folder already holds it (an earlier sign-in of
// the day wrote it). A progress dialog shows when it takes over half a second.
void backUpTheDay(QWidget* parent, const shop::Services& services, const journal::Places& places);

}  // namespace app
