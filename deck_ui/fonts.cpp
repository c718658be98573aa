#include "fonts.h"

#include <QGuiApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "scale.h"

namespace deck_ui {

namespace {

constexpr int MIN_POINTS = 7;

// Qt's Windows font engine (GDI) reads the outline metrics of every font it opens, and a
// colour font made of bitmaps has none: Qt 6.4 then reads wild memory and the program
// crashes while it lays out its first emoji. Windows draws emoji with its own Segoe UI
// Emoji; the Noto one only turns up there where it was installed by hand (or under Wine,
// which shows the host's fonts), so it is left out wherever Qt draws through Windows.
QStringList _drawable(QStringList fams) {
    if (QGuiApplication::platformName() == QLatin1String("windows"))
        fams.removeAll(QStringLiteral("Noto Color Emoji"));
    return fams;
}

// Windows' own fonts come first, so a PC that also has Noto installed still looks like
// Windows; elsewhere they are missing and the Noto fonts serve.
const QStringList& _ui_fallbacks() {
    // Text fonts with the marks (✔ ✘ ⚠) before the emoji fonts: a colour emoji glyph
    // would ignore the mark's colour.
    static const QStringList fams =
        _drawable({"Microsoft JhengHei", "Segoe UI Symbol", "Noto Sans CJK TC", "Noto Sans TC", "PingFang TC",
                   "DejaVu Sans", "Segoe UI Emoji", "Noto Color Emoji"});
    return fams;
}

const QStringList& _mono_fallbacks() {
    static const QStringList fams =
        _drawable({"Microsoft JhengHei", "Noto Sans Mono CJK TC", "DejaVu Sans Mono", "Noto Sans CJK TC",
                   "Segoe UI Emoji", "Noto Color Emoji"});
    return fams;
}

}  // namespace

int _zoomed_size(int size) {
    return std::max(MIN_POINTS, static_cast<int>(std::nearbyint(size * USER_ZOOM)));
}

Font f(int size, bool bold) { return Font{UI_FAMILY, _zoomed_size(size), bold, true}; }

Font mono(int size) { return Font{MONO_FAMILY, _zoomed_size(size), false, false}; }

QFont Font::qfont() const {
    QFont q;
    QStringList fams{QString::fromStdString(family)};
    fams += family == MONO_FAMILY ? _mono_fallbacks() : _ui_fallbacks();
    q.setFamilies(fams);
    if (family == MONO_FAMILY) q.setStyleHint(QFont::Monospace);
    q.setPointSizeF(size * _POINT_FACTOR);
    q.setWeight(has_weight && bold ? QFont::Bold : QFont::Normal);
    return q;
}

}  // namespace deck_ui
