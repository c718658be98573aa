// The icons of the message boxes, drawn in the palette: the platform's stock icons are
// light pictures that stand out as holes in the dark boxes.
#pragma once

#include <QPixmap>

namespace deck_ui {

enum class BoxIcon { information, warning, error, question };

// The icon `side` pixels square (device-independent) for a screen of `dpr` device
// pixels per pixel: a gold ring with "i" or "?", a WARN triangle with "!", an ERR ring with "✕".
QPixmap box_icon(BoxIcon kind, int side, double dpr = 1.0);

}  // namespace deck_ui
