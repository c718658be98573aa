// Style sheets for the stock widgets that carry no palette of their own in the dark theme.
#pragma once

#include <QString>

namespace deck_ui {

// Flat scrollbars: a SCROLL_HANDLE slider on a TROUGH, px(12) thick, no arrows.
QString scrollbar_style();

// Menus (the log's context menu) in the window's colours: CARD, the selection in GOLD_DIM.
QString menu_style();

// Tooltips in the window's colours and font size; call at each zoom change.
void apply_tooltip_theme();

// Message boxes in the window's colours: the dark background, text in TEXT, buttons as
// ghost buttons with a gold ring on the one that has the keyboard focus. A style sheet
// rather than a palette, since the Windows styles draw push buttons natively and ignore
// the palette.
QString dialog_style();

}  // namespace deck_ui
