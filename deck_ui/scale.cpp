#include "scale.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace deck_ui {

double BASE_SCALE = 1.0;
double USER_ZOOM = 1.0;
double SCALE = 1.0;
double POINT_FACTOR = 1.0;

namespace {

double _two_decimals(double v) { return std::round(v * 100.0) / 100.0; }

double _clamp_zoom(double v) { return _two_decimals(std::clamp(v, ZOOM_MIN, ZOOM_MAX)); }

void _update_scale() { SCALE = BASE_SCALE * USER_ZOOM; }

}  // namespace

double dpi_factor(std::optional<double> dpi) {
    if (!dpi || !std::isfinite(*dpi) || *dpi <= 0) return 1.0;
    return std::clamp(*dpi / 96.0, 1.0, 2.0);
}

void init_scaling(QWidget* root) {
    QScreen* screen = root ? root->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    std::optional<double> dpi;
    if (screen) dpi = screen->logicalDotsPerInch();
    BASE_SCALE = dpi_factor(dpi);
    _update_scale();
    // Qt turns points into pixels with the screen's logical DPI; scale the points so a
    // point comes out at BASE_SCALE * 96 / 72 pixels also where the DPI was clamped.
    POINT_FACTOR = (dpi && *dpi > 0) ? BASE_SCALE * 96.0 / *dpi : 1.0;
}

bool bump_zoom(double delta) {
    double z = _clamp_zoom(USER_ZOOM + delta);
    if (std::abs(z - USER_ZOOM) < 0.001) return false;
    USER_ZOOM = z;
    _update_scale();
    return true;
}

void set_zoom(double value) {
    USER_ZOOM = _clamp_zoom(value == 0 ? 1.0 : value);
    _update_scale();
}

int px(double n) { return static_cast<int>(std::nearbyint(n * SCALE)); }

void _reset_scaling() { BASE_SCALE = USER_ZOOM = SCALE = POINT_FACTOR = 1.0; }

}  // namespace deck_ui
