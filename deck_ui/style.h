// Style sheets for the stock widgets that carry no palette of their own in the dark theme.
#pragma once

#include <QString>

namespace deck_ui {

// A flat vertical scrollbar: slider CARD on a TROUGH, px(12) wide, no arrows.
QString scrollbar_style();

}  // namespace deck_ui
