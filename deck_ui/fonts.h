// Font descriptions: the UI font and the monospaced one, sized by the user's zoom.
// The DPI part reaches fonts through the point scaling that init_scaling set up.
#pragma once

#include <QFont>
#include <string>

namespace deck_ui {

inline constexpr const char* UI_FAMILY = "Microsoft JhengHei UI";
inline constexpr const char* MONO_FAMILY = "Consolas";

struct Font {
    std::string family;
    int size = 11;  // typographic points, zoom applied
    bool bold = false;
    bool has_weight = true;  // false for the monospaced font

    // The Qt font: our family first, then fallbacks that exist on Linux, so that
    // Chinese, the marks and the emoji always have glyphs.
    QFont qfont() const;
    operator QFont() const { return qfont(); }  // NOLINT: fonts are passed where Qt wants one
};

// size * USER_ZOOM, halves to even, at least 7.
int _zoomed_size(int size);

Font f(int size = 11, bool bold = false);

// `base` (the system's font) with our fallback families after its own, for the text Qt draws
// in the system's font: the message boxes.
QFont with_fallbacks(const QFont& base);
Font mono(int size = 9);

}  // namespace deck_ui
