/*
 * Turns a rectangle into control points, joins them with quadratic curves and paints the closed
 * path or just returns it. round_rect gets its path from round_rect_path, so a caller that needs
 * the shape without a painter gets the same outline.
 */
#include "round_rect.h"

#include <QPainter>
#include <QPen>

namespace deck_ui {

std::vector<QPointF> _round_rect_points(double x1, double y1, double x2, double y2, double r) {
    return {{x1 + r, y1}, {x2 - r, y1}, {x2, y1},  //
            {x2, y1 + r}, {x2, y2 - r}, {x2, y2},  //
            {x2 - r, y2}, {x1 + r, y2}, {x1, y2},  //
            {x1, y2 - r}, {x1, y1 + r}, {x1, y1}};
}

std::vector<QuadSegment> _smooth_segments(const std::vector<QPointF>& pts) {
    std::vector<QuadSegment> segs;
    const std::size_t n = pts.size();
    if (n < 3) return segs;
    auto mid = [](QPointF a, QPointF b) { return (a + b) / 2.0; };
    // The neighbours wrap around the list, which closes the outline: for point 0 of 12 the
    // previous one is (0 + 11) % 12 = 11. Adding n - 1 keeps the unsigned index from going below
    // zero.
    for (std::size_t i = 0; i < n; ++i)
        segs.push_back({mid(pts[(i + n - 1) % n], pts[i]), pts[i], mid(pts[i], pts[(i + 1) % n])});
    return segs;
}

QPainterPath _smooth_polygon(const std::vector<QPointF>& pts) {
    QPainterPath path;
    const std::vector<QuadSegment> segs = _smooth_segments(pts);
    if (segs.empty()) return path;
    path.moveTo(segs.front().from);
    for (const QuadSegment& s : segs) path.quadTo(s.control, s.to);
    path.closeSubpath();
    return path;
}

QPainterPath round_rect_path(double x1, double y1, double x2, double y2, double r) {
    return _smooth_polygon(_round_rect_points(x1, y1, x2, y2, r));
}

QPainterPath round_rect(QPainter& p, double x1, double y1, double x2, double y2, double r,
                        const DrawOptions& opt) {
    QPainterPath path = round_rect_path(x1, y1, x2, y2, r);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(opt.fill.isValid() ? QBrush(opt.fill) : Qt::NoBrush);
    // Qt draws a pen of width 0 as a one-pixel line, so no outline needs NoPen.
    p.setPen(opt.outline.isValid() && opt.width > 0 ? QPen(opt.outline, opt.width) : QPen(Qt::NoPen));
    p.drawPath(path);
    p.restore();
    return path;
}

}  // namespace deck_ui
