// What the tests of splash.h reach besides it: the card itself, drawn without a screen.
#pragma once

#include <QPixmap>

#include "corvelin/window/splash.h"

namespace corvelin {

// The dark card with the gold name, at the given device pixel ratio.
QPixmap _splash_pixmap(qreal ratio);

}  // namespace corvelin
