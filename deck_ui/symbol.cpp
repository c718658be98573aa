#include "symbol.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace deck_ui {

namespace {

constexpr double TOO_TALL = 1.5;  // times the line height

struct PlainForm {
    const char* emoji;
    const char* plain;
};
constexpr PlainForm PLAIN_FORMS[] = {{"✅", "✔"}};
constexpr char16_t EMOJI_STYLE = 0xFE0F;  // the variation selector that asks for the emoji form

// The smallest rectangle holding every pixel of `img` that is not fully transparent.
QRect _inked(const QImage& img) {
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

SymbolLook symbol_look(const QString& symbol, const QFont& font) {
    // The selector only picks a form; laid out alone it could count as a glyph of its own.
    QString bare = symbol;
    bare.remove(QChar(EMOJI_STYLE));
    QTextLayout layout(bare, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return SymbolLook::missing;  // the font's "no such glyph"
    const QFontMetricsF fm(font);
    const double drawn = std::max(fm.boundingRect(symbol).height(), fm.tightBoundingRect(symbol).height());
    return drawn > TOO_TALL * fm.height() ? SymbolLook::too_tall : SymbolLook::fits;
}

QPixmap symbol_pixmap(const QString& symbol, const QFont& font, const QColor& ink, int height, qreal dpr) {
    // Font engines disagree on a colour glyph's metrics (some give its box no width), so the
    // canvas is twice the largest measure around the baseline and the ink is cut out after.
    const QFontMetricsF fm(font);
    const QRectF box = fm.boundingRect(symbol), tight = fm.tightBoundingRect(symbol);
    const int w = static_cast<int>(std::ceil(std::max({box.width(), tight.width(), fm.horizontalAdvance(symbol)})));
    const int h = static_cast<int>(std::ceil(std::max({box.height(), tight.height(), fm.height()})));
    QImage canvas(2 * w + 4, 3 * h + 4, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QPointF(w / 2 + 2, 2 * h + 2), symbol);
    }
    const QRect inked = _inked(canvas);
    if (inked.isEmpty() || height <= 0) return {};
    const int device_h = std::max(1, static_cast<int>(std::lround(height * dpr)));
    QPixmap out = QPixmap::fromImage(
        canvas.copy(inked).scaledToHeight(device_h, Qt::SmoothTransformation));
    out.setDevicePixelRatio(dpr);
    return out;
}

QString plain_symbols(const QString& text, const std::function<bool(const QString&)>& unfit) {
    QString out = text;
    for (const PlainForm& form : PLAIN_FORMS) {
        const QString emoji = QString::fromUtf8(form.emoji);
        if (!out.contains(emoji) || !unfit(emoji)) continue;
        out.replace(emoji + QChar(EMOJI_STYLE), emoji);
        out.replace(emoji, QString::fromUtf8(form.plain));
    }
    return out;
}

}  // namespace deck_ui
