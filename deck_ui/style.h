// Style sheets for the stock widgets that carry no palette of their own in the dark theme.
#pragma once

#include <QString>

namespace deck_ui {

// Flat scrollbars: slider CARD on a TROUGH, px(12) thick, no arrows.
QString scrollbar_style();

}  // namespace deck_ui
