// The palette read as a person with average or weaker sight reads it: text at least 4.5:1
// against every background it is drawn on, and what shows a state without text (the
// scroll handle, the focus rings and borders, the danger outline) at least 3:1.
#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>
#include <cmath>
#include <string>

#include "deck_ui/palette.h"

using namespace deck_ui;

namespace {

// Relative luminance and contrast ratio as WCAG 2 defines them.
double _channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The weights sum to 1, so white comes out as 1 and black as 0. QColor's float getters give
// channels from 0 to 1, the range _channel expects.
double _luminance(const char* hex) {
    const QColor c = qcolor(hex);
    return 0.2126 * _channel(c.redF()) + 0.7152 * _channel(c.greenF()) + 0.0722 * _channel(c.blueF());
}

double _contrast(const char* a, const char* b) {
    const double la = _luminance(a), lb = _luminance(b);
    // The lighter colour always goes on top, so the argument order does not matter and the ratio
    // never falls below 1. The 0.05 also keeps the divisor above zero for black: white on black is
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Pair {
    const char* fg;
    const char* bg;
    // Only printed when a pair fails, to tell which part of the window to look at.
    const char* where;
};

}  // namespace

// Checks the helper itself, since both palette tests below rest on it: the two ends of the range
// and a grey between them. At about 4.48 that grey falls just short of the 4.5 asked of text.
TEST(Contrast, TheFormulaMatchesKnownValues) {
    EXPECT_NEAR(_contrast("#000000", "#ffffff"), 21.0, 1e-9);
    EXPECT_NEAR(_contrast("#777777", "#ffffff"), 4.48, 0.01);
    EXPECT_NEAR(_contrast("#ffffff", "#ffffff"), 1.0, 1e-9);
}

TEST(Contrast, TextIsAtLeastFourAndAHalfToOne) {
    // Kept by hand: nothing here reads the widgets, so a colour drawn on a new background is
    // checked only once its pair is added.
    const Pair text[] = {
        {TEXT, BG, "text"},
        {TEXT, CARD, "list lines, verdict, menus, boxes"},
        {TEXT, CARD_HI, "tooltips"},
        {TEXT, LOG_BG, "log"},
        {TEXT_DIM, BG, "sub-heading, quiet row details, list header"},
        {TEXT_DIM, CARD, "secondary text on a card"},
        {TEXT_FAINT, BG, "skipped rows"},
        {TEXT_FAINT, CARD, "virtual printers in the list"},
        {TEXT_FAINT, LOG_BG, "earlier log lines"},
        {GOLD, BG, "heading, section titles"},
        {GOLD, CARD, "ghost button labels, the verdict"},
        {GOLD, CARD_HI, "hovered ghost button labels"},
        {GOLD, LOG_BG, "commands in the log"},
        {ON_GOLD, GOLD, "the primary button's label"},
        {ON_GOLD, GOLD_HI, "the hovered primary button's label"},
        {ON_SELECT, GOLD_DIM, "the selected printer line, selected log text, menu selection"},
        {GREEN, BG, "the administrator line"},
        {GREEN, CARD, "ok marks on a card"},
        {GREEN, LOG_BG, "ok log lines"},
        {WARN, BG, "warn marks and details"},
        {WARN, CARD, "a warning verdict"},
        {WARN, LOG_BG, "warn log lines"},
        {ERR, BG, "fail marks and details"},
        {ERR, CARD, "a failing verdict"},
        {ERR, LOG_BG, "error log lines"},
        {RED, CARD, "danger button labels"},
        {RED, CARD_HI, "hovered danger button labels"},
    };
    // EXPECT rather than ASSERT, so one run reports each failing pair instead of stopping at the
    // first.
    for (const Pair& p : text)
        EXPECT_GE(_contrast(p.fg, p.bg), 4.5) << p.fg << " on " << p.bg << ": " << p.where;
}

TEST(Contrast, WhatShowsAStateWithoutTextIsAtLeastThreeToOne) {
    // The scroll handle is listed against both colours it touches. Some pairs, such as GOLD on BG,
    // are in the text table too, where the stricter 4.5 applies.
    const Pair marks[] = {
        {SCROLL_HANDLE, TROUGH, "scroll handle on its track"},
        {SCROLL_HANDLE, BG, "scroll handle beside the window"},
        {SCROLL_HANDLE_HI, TROUGH, "hovered scroll handle"},
        {GOLD, BG, "the list's focus border, focus rings on dark buttons"},
        {GOLD, CARD, "the current printer line's outline, focus rings inside ghost buttons"},
        {ON_GOLD, GOLD, "the focus ring on the primary button"},
        {GOLD_DIM, LOG_BG, "the log's focus border"},
        {RED, BG, "the danger button's outline"},
        {WARN, CARD, "the warning triangle of a box"},
        {ERR, CARD, "the error ring of a box"},
    };
    for (const Pair& p : marks)
        EXPECT_GE(_contrast(p.fg, p.bg), 3.0) << p.fg << " on " << p.bg << ": " << p.where;
}
