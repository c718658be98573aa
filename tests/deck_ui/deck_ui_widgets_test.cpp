// The drawn widgets: the rounded outline, Btn's press, hover and enabled rules, LogBox writing.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "deck_ui/btn.h"
#include "deck_ui/fonts.h"
#include "deck_ui/logbox.h"
#include "deck_ui/palette.h"
#include "deck_ui/round_rect.h"
#include "deck_ui/scale.h"
#include "deck_ui/symbol.h"
#include "shared/qt_app.h"

using namespace deck_ui;

namespace {

// A parent that counts the presses that reach it.
struct PressCounter : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

void press(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), b, b,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(RoundRect, CornersAreQuadraticCurvesThroughTheEdgeMiddles) {
    const auto segs = _smooth_segments(_round_rect_points(1, 1, 101, 41, 10));
    ASSERT_EQ(segs.size(), 12u);
    // Each corner: from r/2 before it, the corner as control point, to r/2 after it.
    struct Corner {
        int index;
        QPointF from, control, to;
    };
    const Corner corners[] = {
        {2, {96, 1}, {101, 1}, {101, 6}},     // top right
        {5, {101, 36}, {101, 41}, {96, 41}},  // bottom right
        {8, {6, 41}, {1, 41}, {1, 36}},       // bottom left
        {11, {1, 6}, {1, 1}, {6, 1}},         // top left
    };
    for (const Corner& c : corners) {
        EXPECT_EQ(segs[c.index].from, c.from) << c.index;
        EXPECT_EQ(segs[c.index].control, c.control) << c.index;
        EXPECT_EQ(segs[c.index].to, c.to) << c.index;
    }
    // The other segments lie on the straight sides and join up end to start.
    EXPECT_EQ(segs[0].from, QPointF(6, 1));
    EXPECT_EQ(segs[0].to, QPointF(51, 1));
    for (std::size_t i = 0; i < segs.size(); ++i) EXPECT_EQ(segs[i].to, segs[(i + 1) % 12].from) << i;

    QPainterPath p = round_rect_path(1, 1, 101, 41, 10);
    EXPECT_EQ(p.boundingRect(), QRectF(1, 1, 100, 40));
    EXPECT_TRUE(p.contains(QPointF(51, 21)));
    EXPECT_FALSE(p.contains(QPointF(1.5, 1.5)));  // the corner itself is cut off
    EXPECT_TRUE(p.contains(QPointF(50, 1.5)));    // straight along the edge
}

TEST(Btn, PressRunsTheCommandOnlyWhileEnabledAndGoesNoFurther) {
    qt_app();
    _reset_scaling();
    PressCounter parent;
    int runs = 0;
    Btn b(&parent, "x", [&] { ++runs; });
    Btn no_cmd(&parent, "y");

    press(&b);
    EXPECT_EQ(runs, 1);
    press(&b, Qt::RightButton);
    EXPECT_EQ(runs, 1);
    b.set_enabled(false);
    press(&b);
    EXPECT_EQ(runs, 1);
    press(&no_cmd);
    EXPECT_EQ(parent.presses, 0);  // neither press reached the parent
    b.set_enabled(true);
    press(&b);
    EXPECT_EQ(runs, 2);
}

TEST(Btn, HoverShownOnlyWhileEnabledAndNeverStale) {
    qt_app();
    Btn b(nullptr, "x", {}, BtnKind::ghost);
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
    enter(&b);
    EXPECT_TRUE(b.hovered());
    EXPECT_STREQ(b.colors().fill, CARD_HI);
    leave(&b);
    EXPECT_FALSE(b.hovered());

    b.set_enabled(false);
    EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);
    const int draws = b.draw_count();
    enter(&b);
    EXPECT_STREQ(b.colors().fill, CARD);  // disabled: no hover shade, not drawn again
    EXPECT_EQ(b.draw_count(), draws);
    b.set_enabled(false);  // drawn again even when nothing changed
    EXPECT_EQ(b.draw_count(), draws + 1);
    // The pointer leaves while the button is disabled (a task runs): enabled again, it
    // is drawn without the hover shade.
    leave(&b);
    b.set_enabled(true);
    EXPECT_FALSE(b.hovered());
    EXPECT_STREQ(b.colors().fill, CARD);
}

TEST(Btn, ColourTable) {
    struct Case {
        BtnKind kind;
        bool enabled, hover;
        BtnColors want;
    };
    const Case cases[] = {
        {BtnKind::primary, true, false, {GOLD, ON_GOLD, GOLD}},
        {BtnKind::primary, true, true, {GOLD_HI, ON_GOLD, GOLD_HI}},
        {BtnKind::danger, true, false, {CARD, RED, RED}},
        {BtnKind::danger, true, true, {CARD_HI, RED, RED}},
        {BtnKind::ghost, true, false, {CARD, GOLD, LINE}},
        {BtnKind::ghost, true, true, {CARD_HI, GOLD, LINE}},
        {BtnKind::primary, false, true, {CARD, GOLD_DIM, LINE}},
        {BtnKind::danger, false, false, {CARD, TEXT_OFF, LINE}},
        {BtnKind::ghost, false, true, {CARD, TEXT_OFF, LINE}},
    };
    for (const Case& c : cases) {
        BtnColors got = _btn_colors(c.kind, c.enabled, c.hover);
        EXPECT_STREQ(got.fill, c.want.fill) << static_cast<int>(c.kind) << c.enabled << c.hover;
        EXPECT_STREQ(got.text, c.want.text) << static_cast<int>(c.kind) << c.enabled << c.hover;
        EXPECT_STREQ(got.outline, c.want.outline) << static_cast<int>(c.kind) << c.enabled << c.hover;
    }
}

TEST(Btn, SizesAreTakenWhenBuilt) {
    qt_app();
    set_zoom(1.5);
    Btn b(nullptr, "x", {}, BtnKind::primary, 140, 38);
    set_zoom(1.0);
    EXPECT_EQ(b.width(), 210);
    EXPECT_EQ(b.height(), 57);
    _reset_scaling();
}

namespace {

// The colour of the text at a character position of the log.
QColor colour_at(const LogBox& log, int block) {
    QTextBlock b = log.txt->document()->findBlockByNumber(block);
    QTextCursor c(b);
    c.movePosition(QTextCursor::Right);
    return c.charFormat().foreground().color();
}

}  // namespace

TEST(LogBox, WriteRules) {
    qt_app();
    LogBox log(nullptr, 5);
    log.write("one", GREEN);
    log.write("two\n", ERR);  // no second line feed
    log.write("");            // an empty line
    log.write("a\nb", WARN);  // whole, in one colour
    log.write("plain", nullptr);
    log.write("other");
    EXPECT_EQ(log.text(), "one\ntwo\n\na\nb\nplain\nother\n");
    EXPECT_EQ(colour_at(log, 0), qcolor(GREEN));
    EXPECT_EQ(colour_at(log, 1), qcolor(ERR));
    EXPECT_EQ(colour_at(log, 3), qcolor(WARN));
    EXPECT_EQ(colour_at(log, 4), qcolor(WARN));
    EXPECT_EQ(colour_at(log, 5), qcolor(TEXT));
    EXPECT_EQ(colour_at(log, 6), qcolor(TEXT));
    EXPECT_TRUE(log.txt->isReadOnly());
}

TEST(LogBox, ScrollsToTheEnd) {
    qt_app();
    LogBox log(nullptr, 5);
    log.resize(300, 120);
    log.show();
    for (int i = 0; i < 200; ++i) log.write("line " + std::to_string(i), i % 2 ? TEXT_FAINT : GOLD);
    QApplication::processEvents();
    QScrollBar* inner = log.txt->verticalScrollBar();
    EXPECT_GT(inner->maximum(), 0);
    EXPECT_EQ(inner->value(), inner->maximum());
    EXPECT_EQ(log.bar->maximum(), inner->maximum());
    EXPECT_EQ(log.bar->value(), log.bar->maximum());
    log.bar->setValue(0);  // the outer bar scrolls the view
    EXPECT_EQ(inner->value(), 0);
}

TEST(LogBox, ABatchWritesTheSameTextAndScrollsOnceAtItsEnd) {
    qt_app();
    LogBox one(nullptr, 5), batched(nullptr, 5);
    for (LogBox* l : {&one, &batched}) {
        l->resize(300, 120);
        l->show();
    }
    batched.begin_batch();
    batched.begin_batch();  // pairs nest
    for (int i = 0; i < 100; ++i) {
        one.write("line " + std::to_string(i), i % 2 ? GREEN : nullptr);
        batched.write("line " + std::to_string(i), i % 2 ? GREEN : nullptr);
    }
    batched.end_batch();
    EXPECT_EQ(batched.txt->verticalScrollBar()->value(), 0);  // still inside the outer batch
    batched.end_batch();
    QApplication::processEvents();
    EXPECT_EQ(batched.text(), one.text());
    EXPECT_EQ(colour_at(batched, 1), qcolor(GREEN));
    EXPECT_EQ(colour_at(batched, 2), qcolor(TEXT));
    QScrollBar* inner = batched.txt->verticalScrollBar();
    EXPECT_GT(inner->maximum(), 0);
    EXPECT_EQ(inner->value(), inner->maximum());
    batched.end_batch();  // an unmatched end does nothing
    batched.write("after");
    EXPECT_TRUE(batched.text().ends_with("line 99\nafter\n"));
}

namespace {

// The newest line's place in the view: visible when it lies inside the viewport.
bool newest_line_visible(const LogBox& log) {
    QTextCursor end(log.txt->document());
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::PreviousBlock);  // the last written line (the end is an empty block)
    end.movePosition(QTextCursor::EndOfBlock);
    const QRect r = log.txt->cursorRect(end);
    return r.top() >= 0 && r.bottom() <= log.txt->viewport()->height();
}

}  // namespace

TEST(LogBox, KeepsTheNewestLineInViewUnlessTheUserScrolledUp) {
    qt_app();
    LogBox log(nullptr, 5);
    log.resize(300, 120);
    log.show();
    const std::string wrapping(120, 'x');
    for (int i = 0; i < 40; ++i) log.write("line " + std::to_string(i) + " " + wrapping, TEXT_FAINT);
    QApplication::processEvents();
    EXPECT_TRUE(newest_line_visible(log));
    // The view changes height (the window around it is laid out again): still in view.
    for (int h : {200, 90, 160}) {
        log.resize(300, h);
        QApplication::processEvents();
        EXPECT_TRUE(newest_line_visible(log)) << h;
    }
    // The user scrolls up to read: new lines leave the view where it is.
    QScrollBar* inner = log.txt->verticalScrollBar();
    inner->setValue(0);
    log.write("while reading");
    QApplication::processEvents();
    EXPECT_EQ(inner->value(), 0);
    EXPECT_FALSE(log.following());
    // Back at the end, the view follows again.
    inner->setValue(inner->maximum());
    log.write("following again");
    QApplication::processEvents();
    EXPECT_TRUE(log.following());
    EXPECT_TRUE(newest_line_visible(log));
}

TEST(LogBox, ReplaceLineChangesOnlyThatLine) {
    qt_app();
    LogBox log(nullptr, 5);
    log.write("first");
    const int second = log.write("second", TEXT_FAINT);
    log.write("third", ERR);
    log.replace_line(second, "second, counted", GREEN);
    EXPECT_EQ(log.text(), "first\nsecond, counted\nthird\n");
    EXPECT_EQ(colour_at(log, second), qcolor(GREEN));
    EXPECT_EQ(colour_at(log, 2), qcolor(ERR));
    log.replace_line(3, "the empty line after the last");  // not a written line
    log.replace_line(99, "far away");
    log.replace_line(-1, "before the first");
    EXPECT_EQ(log.text(), "first\nsecond, counted\nthird\n");
}

TEST(Btn, SpaceAndEnterPressItTabReachesItAndScreenReadersSeeAButton) {
    qt_app();
    int runs = 0;
    Btn b(nullptr, "開始檢查", [&] { ++runs; }, BtnKind::ghost);
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeat = false) {
        QKeyEvent e(QEvent::KeyPress, k, m, QString(), repeat);
        QApplication::sendEvent(&b, &e);
    };
    EXPECT_EQ(b.focusPolicy(), Qt::TabFocus);
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    key(Qt::Key_Enter);
    EXPECT_EQ(runs, 3);
    key(Qt::Key_Space, Qt::NoModifier, true);  // a held key presses once
    key(Qt::Key_Space, Qt::ControlModifier);   // not a press: goes on to shortcuts
    key(Qt::Key_A);
    EXPECT_EQ(runs, 3);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "開始檢查");
    EXPECT_FALSE(a->state().disabled);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(runs, 4);

    b.set_enabled(false);
    key(Qt::Key_Space);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(runs, 4);
    EXPECT_TRUE(a->state().disabled);
}

TEST(Btn, AStretchedButtonFillsItsWidthButNeverShrinks) {
    qt_app();
    _reset_scaling();
    Btn b(nullptr, "恢復列印", {}, BtnKind::ghost, 250, 36);
    EXPECT_EQ(b.maximumWidth(), 250);
    b.set_stretch(true);
    EXPECT_EQ(b.minimumWidth(), 250);
    EXPECT_GT(b.maximumWidth(), 1000);
    b.resize(400, 36);
    const QImage img = b.grab().toImage();
    // The body is drawn along the stretched width, not only the design width.
    EXPECT_EQ(img.pixelColor(380, 18), qcolor(CARD));
}

// The footer's mark stays text where the font engine scales emoji (here); only an engine
// that draws them at their bitmap's own size gets the picture, and a box is never drawn.
TEST(Symbol, ScaledEmojiAndMarksFitAndAGlyphNoFontHasIsMissing) {
    qt_app();
    for (const char* s : {"🛡️", "⚠️", "✅", "✔", "－"})
        EXPECT_EQ(symbol_look(QString::fromUtf8(s), f(9)), SymbolLook::fits) << s;
    // A private-use character: no font here has one.
    EXPECT_EQ(symbol_look(QString(QChar(0xE000)), f(9)), SymbolLook::missing);
}

// A symbol drawn far larger than its line comes back one line high, its proportions kept,
// sharp on a high-density screen; a monochrome one in the ink asked for; blank text gives nothing.
TEST(Symbol, PixmapIsOneLineHighWhateverSizeTheGlyphCameIn) {
    qt_app();
    QFont huge = f(9);
    huge.setPixelSize(96);
    struct Case {
        const char* symbol;
        qreal dpr;
    };
    for (const Case& c : {Case{"🛡️", 1.0}, Case{"🛡️", 2.0}, Case{"✔", 1.0}}) {
        const QPixmap pm = symbol_pixmap(QString::fromUtf8(c.symbol), huge, QColor(0, 200, 0), 16, c.dpr);
        ASSERT_FALSE(pm.isNull()) << c.symbol;
        EXPECT_EQ(pm.height(), static_cast<int>(16 * c.dpr)) << c.symbol;
        EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), c.dpr);
        EXPECT_GT(pm.width(), 4 * c.dpr) << c.symbol;
        EXPECT_LT(pm.width(), 32 * c.dpr) << c.symbol;
    }
    const QImage tick = symbol_pixmap(QString::fromUtf8("✔"), huge, QColor(0, 200, 0), 16, 1.0).toImage();
    int green = 0, other = 0;
    for (int y = 0; y < tick.height(); ++y)
        for (int x = 0; x < tick.width(); ++x) {
            const QColor px = tick.pixelColor(x, y);
            if (px.alpha() < 255) continue;
            (px.green() > 150 && px.red() < 60 && px.blue() < 60 ? green : other)++;
        }
    EXPECT_GT(green, 10);
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(symbol_pixmap(" ", huge, Qt::black, 16, 1.0).isNull());
}

// Only an emoji the font would draw too tall is put in its plain form, with the selector that
// asked for the emoji form; the rest of the text, other symbols included, stays as it was.
TEST(Symbol, PlainFormsOnlyWhereTheEmojiWouldNotBeDrawnRight) {
    struct Case {
        const char* text;
        bool unfit;
        const char* shown;
    };
    const Case cases[] = {
        {"✅ 修好了：正常", true, "✔ 修好了：正常"},
        {"✅\uFE0F 兩個 ✅", true, "✔ 兩個 ✔"},
        {"✅ 修好了：正常", false, "✅ 修好了：正常"},
        {"⚠️ 🛡️ ✔ 沒有可換的", true, "⚠️ 🛡️ ✔ 沒有可換的"},
    };
    for (const Case& c : cases) {
        const QString shown = plain_symbols(QString::fromUtf8(c.text), [&](const QString&) { return c.unfit; });
        EXPECT_EQ(shown.toStdString(), c.shown) << c.text;
    }
}
