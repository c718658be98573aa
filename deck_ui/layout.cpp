/*
 * Colours widgets through their palette, builds the section title from nested layouts on top of
 * that, and computes a window's place as pure arithmetic, without touching a window.
 */
#include "layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "fonts.h"
#include "palette.h"
#include "scale.h"

namespace deck_ui {

void paint_bg(QWidget* w, const char* bg, const char* fg) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, qcolor(bg));
    if (fg) {
        pal.setColor(QPalette::WindowText, qcolor(fg));
        pal.setColor(QPalette::Text, qcolor(fg));
    }
    w->setPalette(pal);
    // Without this a child widget leaves its Window colour unpainted and the parent shows.
    w->setAutoFillBackground(true);
}

QFrame* section(QWidget* parent, const QString& title) {
    auto* frame = new QFrame(parent);
    paint_bg(frame, BG);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* label = new QLabel(title, frame);
    paint_bg(label, BG, GOLD);
    label->setFont(f(11, true));
    row->addWidget(label);
    row->addSpacing(px(12));

    // The rule sits in the middle of what is left below a px(9) top space: a little
    // under the middle of the title.
    auto* holder = new QWidget(frame);
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, px(9), 0, 0);
    col->setSpacing(0);
    auto* rule = new QFrame(holder);
    rule->setFixedHeight(1);
    paint_bg(rule, LINE);
    col->addStretch(1);
    col->addWidget(rule);
    col->addStretch(1);
    // The stretch of 1 gives the holder the width the title leaves, so the rule grows with the
    // frame.
    row->addWidget(holder, 1);
    return frame;
}

WindowGeometry _center_geometry(double w, double h, int screen_w, int screen_h) {
    WindowGeometry g;
    // Capped before centring, which uses the final size: on a screen 1080 high, a px(h) of 1200
    // becomes 1000 and y is 80 / 2 - 30 = 10.
    g.width = std::min(px(w), screen_w - 40);
    g.height = std::min(px(h), screen_h - 80);
    g.x = (screen_w - g.width) / 2;
    g.y = std::max(0, (screen_h - g.height) / 2 - 30);
    return g;
}

}  // namespace deck_ui
