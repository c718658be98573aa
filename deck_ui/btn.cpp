#include "btn.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "fonts.h"
#include "palette.h"
#include "round_rect.h"
#include "scale.h"

namespace deck_ui {

namespace {

// What screen readers see: a push button named by its label that can be pressed, and
// unavailable while the button is disabled (it keeps the keyboard focus meanwhile, so
// the user's place in the window is not lost during a long task).
class BtnAccessible : public QAccessibleWidget {
public:
    explicit BtnAccessible(Btn* b) : QAccessibleWidget(b, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !_btn()->enabled();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) _btn()->press();
    }

private:
    Btn* _btn() const { return static_cast<Btn*>(widget()); }
};

QAccessibleInterface* _accessible_factory(const QString&, QObject* o) {
    if (auto* b = dynamic_cast<Btn*>(o)) return new BtnAccessible(b);
    return nullptr;
}

// The keyboard focus ring: 2 pixels, 3 inside the edge; dark on the gold fill, gold on
// the dark ones.
void _focus_ring(QPainter& p, const QRectF& body, double radius, const BtnColors& c) {
    const bool gold_fill = qcolor(c.fill) == qcolor(GOLD) || qcolor(c.fill) == qcolor(GOLD_HI);
    QPen pen(qcolor(gold_fill ? ON_GOLD : GOLD), 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.drawRoundedRect(body.adjusted(3, 3, -3, -3), std::max(0.0, radius - 3), std::max(0.0, radius - 3));
}

}  // namespace

BtnColors _btn_colors(BtnKind kind, bool enabled, bool hover) {
    if (!enabled) return {CARD, kind == BtnKind::primary ? GOLD_DIM : TEXT_OFF, LINE};
    if (kind == BtnKind::primary)
        return hover ? BtnColors{GOLD_HI, ON_GOLD, GOLD_HI} : BtnColors{GOLD, ON_GOLD, GOLD};
    if (kind == BtnKind::danger) return {hover ? CARD_HI : CARD, RED, RED};
    return {hover ? CARD_HI : CARD, GOLD, LINE};
}

Btn::Btn(QWidget* parent, const QString& text, std::function<void()> command, BtnKind kind, double width,
         double height, double radius, int font_size, QColor bg)
    : QWidget(parent),
      _text(text),
      _cmd(std::move(command)),
      _kind(kind),
      _cw(px(width)),
      _ch(px(height)),
      _r(px(radius)),
      _font_size(font_size),
      _bg(bg) {
    static const bool factory_installed = [] {
        QAccessible::installFactory(_accessible_factory);
        return true;
    }();
    (void)factory_installed;
    setFixedSize(_cw, _ch);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches every button; a click does not move the focus ring onto it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(_text);
    setAttribute(Qt::WA_Hover, false);
    setFont(f(_font_size, true));
    _draw();
}

void Btn::set_enabled(bool v) {
    _enabled = v;
    // The pointer may have come or gone meanwhile, or the button be new under a resting one.
    _hover = v && underMouse();
    setCursor(v ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _draw();
}

void Btn::set_kind(BtnKind kind) {
    if (_kind == kind) return;
    _kind = kind;
    _draw();
}

void Btn::set_stretch(bool v) {
    setMinimumWidth(_cw);
    setMaximumWidth(v ? QWIDGETSIZE_MAX : _cw);
    setSizePolicy(v ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Btn::press() {
    if (_enabled && _cmd) _cmd();
}

void Btn::_draw() {
    ++_draws;
    update();
}

// Followed also while disabled, so that a button enabled again never shows a pointer that left.
void Btn::_set_hover(bool v) {
    if (_hover == v) return;
    _hover = v;
    if (_enabled) _draw();
}

void Btn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor canvas =
        _bg.isValid() ? _bg
                      : (parentWidget() ? parentWidget()->palette().color(QPalette::Window) : qcolor(BG));
    p.fillRect(rect(), canvas);
    const BtnColors c = colors();
    const int w = width(), h = height();  // the design size, or wider when stretched
    round_rect(p, 1, 1, w - 1, h - 1, _r, {qcolor(c.fill), qcolor(c.outline), 1});
    p.setPen(qcolor(c.text));
    p.setFont(font());  // taken when built, like every size
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, _text);
    if (hasFocus()) _focus_ring(p, QRectF(1, 1, w - 2, h - 2), _r, c);
}

// The command runs on the press; the press goes no further, enabled or not.
void Btn::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    press();
}

// Space and Enter press the button as a click does; other keys go on (Tab and the
// window's shortcuts).
void Btn::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if ((k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        e->accept();
        if (!e->isAutoRepeat()) press();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Btn::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void Btn::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void Btn::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void Btn::enterEvent(QEnterEvent*) { _set_hover(true); }

void Btn::leaveEvent(QEvent*) { _set_hover(false); }

}  // namespace deck_ui
