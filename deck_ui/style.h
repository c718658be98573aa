// Style sheets for the stock widgets that carry no palette of their own in the dark theme.
#pragma once

#include <QString>

namespace deck_ui {

// Flat scrollbars: slider CARD on a TROUGH, px(12) thick, no arrows.
QString scrollbar_style();

// Message boxes in the window's colours: the dark background, text in TEXT, buttons as
// ghost buttons with a gold ring on the one that has the keyboard focus. A style sheet
// rather than a palette, since the Windows styles draw push buttons natively and ignore
// the palette.
QString dialog_style();

}  // namespace deck_ui
