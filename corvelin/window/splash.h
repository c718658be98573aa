// The start-up splash: dark, with the gold name.
#pragma once

#include <QPixmap>

namespace corvelin {

// Shows the splash once a QApplication exists.
void _show_splash();
// Closes the splash if one is up; safe to call any number of times.
void _close_splash();

// The dark card with the gold name, at the given device pixel ratio.
QPixmap _splash_pixmap(qreal ratio);

}  // namespace corvelin
