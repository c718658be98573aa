// The start-up splash's picture, apart from its showing (entry.h), so it can be looked at.
#pragma once

#include <QPixmap>

namespace corvelin {

// The dark card with the gold name, at the given device pixel ratio.
QPixmap _splash_pixmap(qreal ratio);

}  // namespace corvelin
