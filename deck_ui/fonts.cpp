#include "fonts.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "scale.h"

namespace deck_ui {

namespace {

constexpr int MIN_POINTS = 7;

// Windows' own fonts come first, so a PC that also has Noto installed still looks like
// Windows; elsewhere they are missing and the Noto fonts serve.
const QStringList& _ui_fallbacks() {
    // Text fonts with the marks (✔ ✘ ⚠) before the emoji fonts: a colour emoji glyph
    // would ignore the mark's colour.
    static const QStringList fams = {"Microsoft JhengHei", "Segoe UI Symbol", "Noto Sans CJK TC",
                                     "Noto Sans TC",       "PingFang TC",     "DejaVu Sans",
                                     "Segoe UI Emoji",     "Noto Color Emoji"};
    return fams;
}

const QStringList& _mono_fallbacks() {
    static const QStringList fams = {"Microsoft JhengHei", "Noto Sans Mono CJK TC", "DejaVu Sans Mono",
                                     "Noto Sans CJK TC",   "Segoe UI Emoji",        "Noto Color Emoji"};
    return fams;
}

}  // namespace

int _zoomed_size(int size) {
    return std::max(MIN_POINTS, static_cast<int>(std::nearbyint(size * USER_ZOOM)));
}

Font f(int size, bool bold) { return Font{UI_FAMILY, _zoomed_size(size), bold, true}; }

Font mono(int size) { return Font{MONO_FAMILY, _zoomed_size(size), false, false}; }

QFont with_fallbacks(const QFont& base) {
    QFont q = base;
    q.setFamilies(QStringList{base.family()} + _ui_fallbacks());
    return q;
}

QFont Font::qfont() const {
    QFont q;
    QStringList fams{QString::fromStdString(family)};
    fams += family == MONO_FAMILY ? _mono_fallbacks() : _ui_fallbacks();
    q.setFamilies(fams);
    if (family == MONO_FAMILY) q.setStyleHint(QFont::Monospace);
    q.setPointSizeF(size * POINT_FACTOR);
    q.setWeight(has_weight && bold ? QFont::Bold : QFont::Normal);
    return q;
}

}  // namespace deck_ui
