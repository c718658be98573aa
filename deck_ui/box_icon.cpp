/*
 * Paints one message box icon into a transparent pixmap, the outline first and the mark over it;
 * the kind picks colour, mark and shape, and the sizes follow from the side.
 */
#include "box_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "fonts.h"
#include "palette.h"

namespace deck_ui {

namespace {

const char* _colour(BoxIcon kind) {
    switch (kind) {
    case BoxIcon::warning:
        return WARN;
    case BoxIcon::error:
        return ERR;
    case BoxIcon::information:
    case BoxIcon::question:
        break;
    }
    return GOLD;
}

const char* _mark(BoxIcon kind) {
    switch (kind) {
    case BoxIcon::warning:
        return "!";
    case BoxIcon::error:
        return "✕";
    case BoxIcon::question:
        return "?";
    case BoxIcon::information:
        break;
    }
    return "i";
}

}  // namespace

QPixmap box_icon(BoxIcon kind, int side, double dpr) {
    // Device pixels here; the ratio lets the painting below use units of `side`.
    QPixmap pm(static_cast<int>(side * dpr), static_cast<int>(side * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor colour = qcolor(_colour(kind));
    // Half the stroke lies outside its path, so the inset keeps it uncut: side 42 gives pen 3 and
    // a box from 3 to 39.
    const double pen = std::max(2.0, side / 14.0);
    const QRectF box(pen, pen, side - 2 * pen, side - 2 * pen);
    p.setPen(QPen(colour, pen));
    p.setBrush(qcolor(CARD));
    QRectF text_box = box;
    if (kind == BoxIcon::warning) {
        QPainterPath tri;
        tri.moveTo(box.center().x(), box.top());
        tri.lineTo(box.right(), box.bottom());
        tri.lineTo(box.left(), box.bottom());
        tri.closeSubpath();
        p.drawPath(tri);
        // Moves the mark down to where the triangle is wider.
        text_box.setTop(box.top() + box.height() * 0.3);
    } else {
        p.drawEllipse(box);
    }
    QFont font = f(11, true).qfont();
    // Replaces the zoomed point size, so the mark follows `side`: at 40, 18 pixels for a warning,
    // else 22.
    font.setPixelSize(std::max(8, static_cast<int>(side * (kind == BoxIcon::warning ? 0.45 : 0.55))));
    p.setFont(font);
    p.setPen(colour);
    p.drawText(text_box, Qt::AlignCenter, QString::fromUtf8(_mark(kind)));
    return pm;
}

}  // namespace deck_ui
