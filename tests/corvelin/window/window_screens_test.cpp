// The first layout on the screens people have: a 1366 x 768 laptop, a 1280 x 720 one,
// full HD, and full HD at 150 %. Qt's offscreen platform plays them (screens.json).
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>

#include "app_fixture.h"
#include "corvelin/window/app_testing.h"
#include "deck_ui/btn.h"
#include "deck_ui/logbox.h"
#include "deck_ui/scale.h"

using namespace corvelin;
namespace ui = deck_ui;

namespace {

// Before the QApplication exists: the screens of this binary.
const bool screens_set = [] {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" SCREENS_JSON, 1);
    return true;
}();

QScreen* screen_named(const char* name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == QLatin1String(name)) return s;
    return nullptr;
}

// The part of `w` that the window shows: inside the scroll area's viewport.
bool shown_whole(CorvelinApp& a, QWidget* w) {
    auto* view = AppTesting::root(a)->findChild<QScrollArea*>();
    const QRect in_view(w->mapTo(view->viewport(), QPoint(0, 0)), w->size());
    return view->viewport()->rect().contains(in_view) && w->isVisible();
}

// The rebuild's old content goes when control is back in the event loop.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

class ScreensTest : public AppTest, public ::testing::WithParamInterface<const char*> {};

// Every check row, the verdict, both main buttons and the log are in view at the start
// zoom without scrolling; the window lies on the screen's work area.
TEST_P(ScreensTest, TheFirstLayoutShowsEverythingWithoutScrolling) {
    ASSERT_TRUE(screens_set);
    QScreen* screen = screen_named(GetParam());
    ASSERT_NE(screen, nullptr) << GetParam();
    CorvelinApp& a = make(false, screen);
    show_snapshot(sample::base());
    root->show();
    settle();
    const QRect area = screen->availableGeometry();
    EXPECT_TRUE(area.contains(root->geometry())) << GetParam();
    auto* view = root->findChild<QScrollArea*>();
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << GetParam() << ": the content scrolls";
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << GetParam() << ": the content scrolls sideways";
    for (QWidget* row : AppTesting::rows(a)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(shown_whole(a, row)) << GetParam();
    for (QWidget* w :
         std::initializer_list<QWidget*>{AppTesting::verdict_box(a), AppTesting::btn_check(a),
                                         AppTesting::btn_fix(a), AppTesting::lst(a), AppTesting::log(a)})
        EXPECT_TRUE(shown_whole(a, w)) << GetParam() << " " << w->metaObject()->className();
    for (auto& [key, b] : AppTesting::repair_btns(a))
        EXPECT_TRUE(shown_whole(a, b)) << GetParam() << " " << key;
    // Wider rather than taller: the list and the log beside the checks, and the log's
    // text no smaller than at the zoom of 0.9.
    EXPECT_GT(AppTesting::lst(a)->mapTo(root, QPoint(0, 0)).x(),
              AppTesting::verdict_box(a)->mapTo(root, QPoint(0, 0)).x() + AppTesting::verdict_box(a)->width())
        << GetParam();
    EXPECT_GE(ui::USER_ZOOM, 0.9) << GetParam();
}

// After zooming in, the control that had the keyboard focus has it again and is in
// view, the log shows its newest line, and Ctrl+0 brings back the starting size.
TEST_P(ScreensTest, ZoomKeepsTheFocusTheNewestLogLineAndComesBackToItsSize) {
    QScreen* screen = screen_named(GetParam());
    ASSERT_NE(screen, nullptr);
    CorvelinApp& a = make(false, screen);
    show_snapshot(sample::base());
    root->show();
    root->activateWindow();
    settle();
    const QSize start = root->size();
    const double start_zoom = ui::USER_ZOOM;
    for (int i = 0; i < 30; ++i) AppTesting::write(a, "line " + std::to_string(i));
    AppTesting::repair_btns(a).at("test_page")->setFocus();
    AppTesting::zoom(a, ui::ZOOM_STEP);
    settle();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), AppTesting::repair_btns(a).at("test_page"));
    EXPECT_TRUE(shown_whole(a, AppTesting::repair_btns(a).at("test_page"))) << GetParam();
    QScrollBar* log_bar = AppTesting::log(a)->txt->verticalScrollBar();
    EXPECT_EQ(log_bar->value(), log_bar->maximum());
    // A+ pressed from the keyboard: the new A+ has the focus.
    AppTesting::btn_zoom_in(a)->setFocus();
    AppTesting::btn_zoom_in(a)->press();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), AppTesting::btn_zoom_in(a));
    AppTesting::zoom_to(a, start_zoom);
    settle();
    EXPECT_EQ(root->size(), start) << GetParam();
    EXPECT_EQ(QApplication::focusWidget(), AppTesting::btn_zoom_in(a));
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreensTest, ::testing::Values("laptop", "small", "full_hd", "scaled"));

// A screen tall enough for the one column: the printer list takes a share of the height
// the log would otherwise keep empty, without making the content taller than the window
// (which would scroll the heading or the log away).
TEST_F(AppTest, InTheOneColumnTheListTakesTheRoomTheWindowGivesWithoutScrolling) {
    QScreen* screen = screen_named("tall");
    ASSERT_NE(screen, nullptr);
    CorvelinApp& a = make(false, screen);
    show_snapshot(sample::base());
    root->show();
    settle();
    ASSERT_LT(AppTesting::lst(a)->mapTo(root, QPoint(0, 0)).x(),
              AppTesting::verdict_box(a)->mapTo(root, QPoint(0, 0)).x() + AppTesting::verdict_box(a)->width())
        << "not the one column";
    auto* view = root->findChild<QScrollArea*>();
    const int line = AppTesting::lst(a)->sizeHintForRow(0);
    const int four_lines = 4 * line + 2 * AppTesting::lst(a)->frameWidth();
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "the content scrolls";
    EXPECT_GE(AppTesting::lst(a)->height(), four_lines + 2 * line)
        << "the list keeps four lines while the log has room";
    EXPECT_GE(AppTesting::log(a)->height(), AppTesting::log(a)->sizeHint().height());
    // That room was spare: a window shorter by it still shows everything, the list at
    // four lines at least.
    const int spare = AppTesting::lst(a)->height() - four_lines;
    root->resize(root->width(), root->height() - spare);
    settle();
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "a window shorter by the list's extra scrolls";
    EXPECT_GE(AppTesting::lst(a)->height(), four_lines);
    EXPECT_TRUE(shown_whole(a, AppTesting::log(a)));
}

// On the smallest screen the top zoom cannot fit: the content scrolls, with a handle
// that can be seen, and the footer's zoom buttons stay in view.
TEST_F(AppTest, AtTheTopZoomOnASmallScreenTheContentScrollsWithAVisibleHandle) {
    QScreen* screen = screen_named("small");
    ASSERT_NE(screen, nullptr);
    CorvelinApp& a = make(false, screen);
    root->show();
    settle();
    AppTesting::zoom_to(a, ui::ZOOM_MAX);
    settle();
    auto* view = root->findChild<QScrollArea*>();
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    EXPECT_TRUE(AppTesting::btn_zoom_out(a)->isVisible());
    EXPECT_LE(AppTesting::btn_zoom_out(a)->mapTo(root, QPoint(0, AppTesting::btn_zoom_out(a)->height())).y(),
              root->height());
}
