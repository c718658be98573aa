// Design pixels to screen pixels: the screen's DPI factor times the user's zoom.
// Every size in our windows goes through px(); the state is GUI-thread only.
#pragma once

#include <optional>

class QWidget;

namespace deck_ui {

inline constexpr double ZOOM_MIN = 0.8;
inline constexpr double ZOOM_MAX = 1.6;
inline constexpr double ZOOM_STEP = 0.1;

// DPI factor (screen pixels per inch / 96, within 1.0 to 2.0), set by init_scaling.
extern double BASE_SCALE;
// The user's zoom, within ZOOM_MIN to ZOOM_MAX, kept to two decimals.
extern double USER_ZOOM;
// BASE_SCALE * USER_ZOOM: screen pixels per design pixel.
extern double SCALE;
// Qt points per described point: makes a point SCALE * 96 / 72 pixels at zoom 1.0
// whatever logical DPI the screen reports (see fonts.cpp).
extern double POINT_FACTOR;

// The DPI factor for a screen of `dpi` pixels per inch; 1.0 when the query failed.
double dpi_factor(std::optional<double> dpi);

// Measures the DPI factor on root's screen. Call once, before any widget is built.
void init_scaling(QWidget* root);

// USER_ZOOM + delta within the limits; true when the zoom changed.
bool bump_zoom(double delta);

// Sets the zoom directly; 0 counts as 1.0.
void set_zoom(double value);

// Whole screen pixels for n design pixels; an exact half goes to the even neighbour.
int px(double n);

// Back to the start state (1.0 everywhere); for tests.
void _reset_scaling();

}  // namespace deck_ui
