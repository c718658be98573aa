// The start-up splash: dark, with the gold name.
#pragma once

namespace corvelin {

// Shows the splash once a QApplication exists.
void show_splash();
// Closes the splash if one is up; safe to call any number of times.
void close_splash();

}  // namespace corvelin
