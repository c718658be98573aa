// The numbers of the scale state: zoom steps, set_zoom, DPI factors, px, font sizes and
// the centring of a window.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QWidget>
#include <optional>

#include "deck_ui/fonts.h"
#include "deck_ui/layout.h"
#include "deck_ui/scale.h"
#include "shared/qt_app.h"

using namespace deck_ui;

namespace {

// The zoom and scale values are globals that these tests also assign directly, so they are reset
// before each test and again after it, or one test's scale would reach the next.
struct ScaleTest : ::testing::Test {
    void SetUp() override { _reset_scaling(); }
    void TearDown() override { _reset_scaling(); }
};

}  // namespace

TEST_F(ScaleTest, ZoomStepsStopAtTheLimitsWithoutDrift) {
    struct Case {
        double start;
        double delta;
        int steps;
        // What the last bump_zoom returned; the results of earlier steps are overwritten.
        bool last_changed;
        double end;
    };
    const Case cases[] = {
        {1.6, +ZOOM_STEP, 1, false, 1.6},                                    // at the top: nothing changes
        {1.5, +ZOOM_STEP, 1, true, 1.6},   {1.0, +ZOOM_STEP, 6, true, 1.6},  // six steps reach the top...
        {1.0, +ZOOM_STEP, 7, false, 1.6},                                    // ...the seventh does nothing
        {1.0, -ZOOM_STEP, 2, true, 0.8},   {1.0, -ZOOM_STEP, 3, false, 0.8},
        {1.0, +ZOOM_STEP, 3, true, 1.3},    // exactly 1.3, no drift
        {0.83, +ZOOM_STEP, 1, true, 0.93},  // a value between the steps
    };
    for (const Case& c : cases) {
        set_zoom(c.start);
        // A base factor other than 1 shows that the zoom steps and limits apply to USER_ZOOM
        // alone.
        BASE_SCALE = 1.25;
        bool changed = false;
        for (int i = 0; i < c.steps; ++i) changed = bump_zoom(c.delta);
        EXPECT_EQ(changed, c.last_changed) << c.start << " x" << c.steps;
        // Compared exactly on purpose: adding 0.1 three times to 1.0 in doubles gives
        // 1.3000000000000003, which would fail here without rounding.
        EXPECT_EQ(USER_ZOOM, c.end) << c.start << " x" << c.steps;
    }
}

TEST_F(ScaleTest, ScaleFollowsBothFactors) {
    BASE_SCALE = 1.5;
    set_zoom(1.0);
    for (int i = 0; i < 3; ++i) bump_zoom(ZOOM_STEP);
    EXPECT_DOUBLE_EQ(SCALE, 1.5 * 1.3);
    // 1.3004 rounds back to 1.3, so the call reports no change and SCALE stays at 1.95.
    EXPECT_FALSE(bump_zoom(0.0004));  // below the 0.001 threshold after rounding
    EXPECT_DOUBLE_EQ(SCALE, 1.5 * 1.3);
}

TEST_F(ScaleTest, SetZoomClampsAndRounds) {
    // Zero is not clamped to the lower limit but gives 1.0, while 0.5 is raised to 0.8. Values are
    // rounded to two decimals (0.923 to 0.92), not to the nearest step, so 0.83 stays.
    const std::pair<double, double> cases[] = {{0, 1.0}, {0.5, 0.8}, {3, 1.6}, {0.83, 0.83}, {0.923, 0.92}};
    for (auto [in, out] : cases) {
        set_zoom(in);
        EXPECT_EQ(USER_ZOOM, out) << in;
        EXPECT_DOUBLE_EQ(SCALE, out) << in;
    }
}

TEST_F(ScaleTest, DpiFactorIsClampedAndFailureIsOne) {
    // The factor is DPI / 96 held between 1 and 2: 120 gives 1.25, 72 would give 0.75 and is
    // raised to 1, 288 would give 3 and is lowered to 2. No reading, or a reading of zero, counts
    // as 1.
    const std::pair<std::optional<double>, double> cases[] = {
        {72.0, 1.0}, {96.0, 1.0}, {120.0, 1.25}, {144.0, 1.5}, {288.0, 2.0}, {std::nullopt, 1.0}, {0.0, 1.0}};
    for (auto [dpi, want] : cases) EXPECT_DOUBLE_EQ(dpi_factor(dpi), want) << dpi.value_or(-1);
}

TEST_F(ScaleTest, PxRoundsHalvesToEven) {
    struct Case {
        double scale;
        double n;
        int want;
    };
    // 1.5 * 3 = 4.5 goes down to 4 and 1.5 * 5 = 7.5 goes up to 8, the even neighbour each time.
    // 0.92 * 840 = 772.8 is ordinary rounding.
    const Case cases[] = {{1.5, 3, 4},   {1.5, 5, 8},      {1.5, 0, 0}, {1.0, 4.5, 4},
                          {1.0, 7.5, 8}, {0.92, 840, 773}, {1.3, 0, 0}, {1.0, -2.5, -2}};
    for (const Case& c : cases) {
        SCALE = c.scale;
        EXPECT_EQ(px(c.n), c.want) << c.scale << " " << c.n;
    }
}

TEST_F(ScaleTest, FontSizesFollowTheUserZoomOnly) {
    // Fonts are built after the zoom is set, as the window does.
    set_zoom(1.0);
    // 5 points come back as 7: small sizes are raised to a floor.
    EXPECT_EQ(f(5).size, 7);
    EXPECT_EQ(f().size, 11);
    set_zoom(1.6);
    BASE_SCALE = 2.0;
    // 11 * 1.6 = 17.6 rounds to 18. The base factor of 2.0 must not enter, or the size would be
    // about 35.
    EXPECT_EQ(f(11).size, 18);
    set_zoom(0.8);
    EXPECT_EQ(mono(9).size, 7);
    EXPECT_EQ(mono().family, "Consolas");
    EXPECT_FALSE(mono().has_weight);
    EXPECT_EQ(f(10, true).family, "Microsoft JhengHei UI");
    EXPECT_TRUE(f(10, true).bold);
}

TEST_F(ScaleTest, CenterGeometryKeepsTheWindowOnTheScreen) {
    struct Case {
        double scale;
        int sw, sh;
        WindowGeometry want;
    };
    // Width is limited to the screen less 40 and height to the screen less 80; the window is then
    // centred and moved up by 30. For 1366x768: height 768 - 80 = 688, x = (1366 - 840) / 2 = 263,
    // y = 40 - 30 = 10. Odd remainders round down: (1920 - 773) / 2 gives 573.
    const Case cases[] = {
        {1.0, 1366, 768, {840, 688, 263, 10}},   {1.0, 1920, 1200, {840, 1040, 540, 50}},
        {0.92, 1920, 1080, {773, 957, 573, 31}}, {1.0, 800, 600, {760, 520, 20, 10}},
        {1.0, 1000, 1080, {840, 1000, 80, 10}},
    };
    for (const Case& c : cases) {
        SCALE = c.scale;
        WindowGeometry g = _center_geometry(840, 1040, c.sw, c.sh);
        EXPECT_EQ(g.width, c.want.width) << c.sw << "x" << c.sh;
        EXPECT_EQ(g.height, c.want.height) << c.sw << "x" << c.sh;
        EXPECT_EQ(g.x, c.want.x) << c.sw << "x" << c.sh;
        EXPECT_EQ(g.y, c.want.y) << c.sw << "x" << c.sh;
    }
}

TEST_F(ScaleTest, FontsAreDrawnAtScaleTimesPointsInPixels) {
    // Must come first: a QWidget cannot be built before the QApplication exists.
    qt_app();
    QWidget w;
    init_scaling(&w);  // offscreen screen: 96 DPI
    // Fatal, because the pixel sizes expected below hold only at 96 DPI.
    ASSERT_DOUBLE_EQ(BASE_SCALE, 1.0);
    for (double zoom : {1.0, 1.3}) {
        set_zoom(zoom);
        Font font = f(12);
        // QFontInfo describes the font actually matched, not the one requested, hence the
        // tolerance of one pixel. At zoom 1.3, 12 points become 16, or about 21.3 pixels.
        QFontInfo info(font.qfont());
        // round(12 * zoom) points at 96 / 72 pixels a point.
        EXPECT_NEAR(info.pixelSize(), font.size * 96.0 / 72.0, 1.0) << zoom;
    }
}

TEST_F(ScaleTest, ChineseAndMarksHaveGlyphs) {
    qt_app();
    QFontMetrics ui(f(11).qfont());
    // The cast prints a missing character as its code point, as a char32_t cannot be streamed as
    // it is.
    for (char32_t ch : {U'印', U'✔', U'✘', U'⚠', U'★', U'－'}) EXPECT_TRUE(ui.inFontUcs4(ch)) << int(ch);
    QFontMetrics m(mono(9).qfont());
    EXPECT_TRUE(m.inFontUcs4(U'檢'));
}
