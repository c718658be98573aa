#include "btn.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "fonts.h"
#include "palette.h"
#include "round_rect.h"
#include "scale.h"

namespace deck_ui {

BtnColors _btn_colors(const std::string& kind, bool enabled, bool hover) {
    if (!enabled) return {CARD, kind == "primary" ? GOLD_DIM : TEXT_FAINT, LINE};
    if (kind == "primary")
        return hover ? BtnColors{GOLD_HI, ON_GOLD, GOLD_HI} : BtnColors{GOLD, ON_GOLD, GOLD};
    if (kind == "danger") return {hover ? CARD_HI : CARD, RED, RED};
    return {hover ? CARD_HI : CARD, GOLD, LINE};
}

Btn::Btn(QWidget* parent, const QString& text, std::function<void()> command, std::string kind, double width,
         double height, double radius, int font_size, QColor bg)
    : QWidget(parent),
      _text(text),
      _cmd(std::move(command)),
      _kind(std::move(kind)),
      _cw(px(width)),
      _ch(px(height)),
      _r(px(radius)),
      _font_size(font_size),
      _bg(bg) {
    setFixedSize(_cw, _ch);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, false);
    setFont(f(_font_size, true));
    _draw();
}

void Btn::set_enabled(bool v) {
    _enabled = v;
    setCursor(v ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _draw();
}

void Btn::_draw() {
    ++_draws;
    update();
}

void Btn::_set_hover(bool v) {
    if (!_enabled || _hover == v) return;
    _hover = v;
    _draw();
}

void Btn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor canvas =
        _bg.isValid() ? _bg
                      : (parentWidget() ? parentWidget()->palette().color(QPalette::Window) : qcolor(BG));
    p.fillRect(rect(), canvas);
    const BtnColors c = colors();
    round_rect(p, 1, 1, _cw - 1, _ch - 1, _r, {qcolor(c.fill), qcolor(c.outline), 1});
    p.setPen(qcolor(c.text));
    p.setFont(font());  // taken when built, like every size
    p.drawText(QRectF(0, 0, _cw, _ch), Qt::AlignCenter, _text);
}

// The command runs on the press; the press goes no further, enabled or not.
void Btn::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    if (_enabled && _cmd) _cmd();
}

void Btn::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void Btn::enterEvent(QEnterEvent*) { _set_hover(true); }

void Btn::leaveEvent(QEvent*) { _set_hover(false); }

}  // namespace deck_ui
