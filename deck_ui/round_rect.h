// The rounded rectangle of the drawn widgets: a closed, smoothed 12-point outline.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <vector>

class QPainter;

namespace deck_ui {

// The 12 control points, clockwise from the top edge: three per side, each corner
// point last of its side.
std::vector<QPointF> _round_rect_points(double x1, double y1, double x2, double y2, double r);

struct QuadSegment {
    QPointF from;
    QPointF control;
    QPointF to;
};

// Each point becomes the control point of a quadratic curve from the middle of the edge
// before it to the middle of the edge after it, closed from the last point to the first.
// Points on a straight line give that line; corners leave each edge r / 2 before them.
std::vector<QuadSegment> _smooth_segments(const std::vector<QPointF>& pts);
QPainterPath _smooth_polygon(const std::vector<QPointF>& pts);

QPainterPath round_rect_path(double x1, double y1, double x2, double y2, double r);

struct DrawOptions {
    QColor fill;
    QColor outline;
    double width = 1;
};

// Draws the outline filled on `p` and returns the path it drew.
QPainterPath round_rect(QPainter& p, double x1, double y1, double x2, double y2, double r,
                        const DrawOptions& opt);

}  // namespace deck_ui
