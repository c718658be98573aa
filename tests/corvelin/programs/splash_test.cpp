// The start-up splash: the dark card with the gold name, up until start-up closes it.
#include "corvelin/window/splash.h"
#include "corvelin/window/splash_testing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSplashScreen>

#include "corvelin/core/entry.h"
#include "deck_ui/palette.h"
#include "shared/qt_app.h"

namespace {

// Counts through Qt's own list of top-level widgets, so a second splash shows up even though the
// test holds no pointer to it.
int visible_splashes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QSplashScreen*>(w) && w->isVisible()) ++n;
    return n;
}

TEST(Splash, IsDarkWithTheNameInGold) {
    qt_app();
    // Drawn at scale 1.0 because the rows scanned below are fixed pixel positions.
    const QImage image = corvelin::_splash_pixmap(1.0).toImage();
    EXPECT_EQ(image.pixelColor(0, 0), deck_ui::qcolor(deck_ui::BG));
    int gold = 0;
    // Only exact matches in rows 44 to 91 count, so blended pixels at the letters' edges add
    // nothing.
    for (int y = 44; y < 92; ++y)
        for (int x = 0; x < image.width(); ++x)
            gold += image.pixelColor(x, y) == deck_ui::qcolor(deck_ui::GOLD);
    EXPECT_GT(gold, 200) << "the name is not drawn in gold";
}

TEST(Splash, ShowsOnceAndClosesAnyNumberOfTimes) {
    qt_app();
    corvelin::close_splash();  // none up: nothing happens
    corvelin::show_splash();
    // A second show while one is up must not add another window.
    corvelin::show_splash();
    EXPECT_EQ(visible_splashes(), 1);
    corvelin::close_splash();
    corvelin::close_splash();
    QApplication::processEvents();
    EXPECT_EQ(visible_splashes(), 0);
}

}  // namespace
