// The start-up splash: a dark card with the gold name, up from the start until the window
// has been built (or until elevation or refusal takes over).
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSplashScreen>

#include "corvelin/core/entry.h"
#include "corvelin/window/splash.h"
#include "corvelin/window/splash_testing.h"
#include "deck_ui/fonts.h"
#include "deck_ui/palette.h"

namespace corvelin {

namespace {

constexpr int WIDTH = 440;
constexpr int HEIGHT = 190;

QPointer<QSplashScreen>& _splash() {
    static QPointer<QSplashScreen> splash;
    return splash;
}

QFont _font(int pixels, bool bold) {
    QFont font = deck_ui::f(11, bold).qfont();
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

QPixmap _splash_pixmap(qreal ratio) {
    using deck_ui::qcolor;
    QPixmap pixmap(static_cast<int>(WIDTH * ratio), static_cast<int>(HEIGHT * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(qcolor(deck_ui::BG));

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(6.5, 6.5, WIDTH - 13, HEIGHT - 13), 14, 14);
    p.fillPath(card, qcolor(deck_ui::CARD));
    p.setPen(QPen(qcolor(deck_ui::GOLD_DIM), 1));
    p.drawPath(card);

    p.setPen(qcolor(deck_ui::GOLD));
    p.setFont(_font(30, true));
    p.drawText(QRect(0, 44, WIDTH, 48), Qt::AlignCenter, QString::fromStdString(APP_NAME));
    p.fillRect(QRectF(WIDTH / 2.0 - 60, 104, 120, 2), qcolor(deck_ui::GOLD_DIM));
    p.setPen(qcolor(deck_ui::TEXT_DIM));
    p.setFont(_font(14, false));
    p.drawText(QRect(0, 120, WIDTH, 28), Qt::AlignCenter, QString::fromUtf8("正在啟動…"));
    return pixmap;
}

void show_splash() {
    if (_splash() || !QGuiApplication::instance()) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    auto* splash = new QSplashScreen(_splash_pixmap(ratio), Qt::WindowStaysOnTopHint);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    _splash() = splash;
    splash->show();
    QApplication::processEvents();  // drawn now, before the slow part of start-up
}

void close_splash() {
    try {
        if (QSplashScreen* splash = _splash()) {
            _splash() = nullptr;
            splash->close();  // deletes itself
        }
    } catch (...) {
        // A splash that will not close is no reason to stop the program.
    }
}

}  // namespace corvelin
