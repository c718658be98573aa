// The one dark palette with gold accents. Every colour of the program's windows is named
// here by its role; nothing else types a colour.
#pragma once

#include <QColor>

namespace deck_ui {

inline constexpr const char* BG = "#1a1a20";
inline constexpr const char* CARD = "#26262e";
inline constexpr const char* CARD_HI = "#32323c";
inline constexpr const char* LINE = "#3a3a45";
inline constexpr const char* GOLD = "#d4a94a";
inline constexpr const char* GOLD_HI = "#e6bb56";
inline constexpr const char* GOLD_DIM = "#8a6f2f";
// Text on the list's selection (GOLD_DIM): TEXT itself reads at only 3.8:1 there.
inline constexpr const char* ON_SELECT = "#ffffff";
inline constexpr const char* ON_GOLD = "#1a1a20";
inline constexpr const char* TEXT = "#e8e6e0";
// Text colours are at least 4.5:1 against BG, CARD and LOG_BG (faint on CARD is the
// tightest, 4.6:1); DIM stays a step above FAINT so the two still read apart.
inline constexpr const char* TEXT_DIM = "#a2a099";
inline constexpr const char* TEXT_FAINT = "#918e86";
// Labels of disabled buttons: deliberately quieter than any text that must be read.
inline constexpr const char* TEXT_OFF = "#6f6c65";
inline constexpr const char* GREEN = "#5cb85c";
// Danger text and outline: 4.6:1 on CARD_HI, the hovered danger button.
inline constexpr const char* RED = "#d8857f";
inline constexpr const char* WARN = "#e0b070";
inline constexpr const char* ERR = "#e08a7a";
inline constexpr const char* TROUGH = "#33333d";
// The scroll handle: at least 3:1 against its TROUGH, so a scrolled view shows that it scrolls.
inline constexpr const char* SCROLL_HANDLE = "#8e8b84";
inline constexpr const char* SCROLL_HANDLE_HI = "#a9a69e";

// The log area's own background, a shade darker than BG.
inline constexpr const char* LOG_BG = "#111116";

inline QColor qcolor(const char* hex) { return QColor(QString::fromLatin1(hex)); }

}  // namespace deck_ui
