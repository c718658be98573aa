// A titled section rule and the placing of a window on its screen.
#pragma once

#include <QString>

class QFrame;
class QWidget;

namespace deck_ui {

// A new frame inside `parent` that shows `title` in gold and a rule to its right.
// The caller places it.
QFrame* section(QWidget* parent, const QString& title);

struct WindowGeometry {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};

// Design size w x h limited to a screen of screen_w x screen_h, 30 pixels above the
// middle and never above the top.
WindowGeometry _center_geometry(double w, double h, int screen_w, int screen_h);

// Sets the background colour of a widget and (optionally) its text colour.
void paint_bg(QWidget* w, const char* bg, const char* fg = nullptr);

}  // namespace deck_ui
