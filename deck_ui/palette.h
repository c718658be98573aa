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
inline constexpr const char* ON_GOLD = "#1a1a20";
inline constexpr const char* TEXT = "#e8e6e0";
inline constexpr const char* TEXT_DIM = "#96938c";
inline constexpr const char* TEXT_FAINT = "#6f6c65";
inline constexpr const char* GREEN = "#5cb85c";
inline constexpr const char* RED = "#c9564e";
inline constexpr const char* WARN = "#e0b070";
inline constexpr const char* ERR = "#e08a7a";
inline constexpr const char* TROUGH = "#33333d";

// The log area's own background, a shade darker than BG.
inline constexpr const char* LOG_BG = "#111116";

inline QColor qcolor(const char* hex) { return QColor(QString::fromLatin1(hex)); }

}  // namespace deck_ui
