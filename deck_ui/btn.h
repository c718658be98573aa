// The rounded button drawn on its own canvas, in three kinds: primary (gold), ghost (card
// with gold text) and danger (card with red text and outline).
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <string>

namespace deck_ui {

enum class BtnKind { primary, ghost, danger };

struct BtnColors {
    const char* fill;
    const char* text;
    const char* outline;  // the fill's colour where the button has no outline of its own
};

// The colour table: kind and state to fill, text and outline.
BtnColors _btn_colors(BtnKind kind, bool enabled, bool hover);

class Btn : public QWidget {
public:
    // width, height and radius are design pixels; bg, when valid, is the canvas colour
    // (else the parent's background, so the corners blend with what is behind).
    Btn(QWidget* parent, const QString& text, std::function<void()> command = {},
        BtnKind kind = BtnKind::primary, double width = 140, double height = 38, double radius = 9,
        int font_size = 10, QColor bg = {});

    void set_enabled(bool v);
    // Another look for the same command (a "go" button with nothing to go to).
    void set_kind(BtnKind kind);

    // Lets the button grow wider than its design width (it never gets narrower), so a
    // row of buttons can fill the width it is given.
    void set_stretch(bool v);

    // Runs the command when the button is enabled; what a click, Space or Enter does.
    void press();

    bool enabled() const { return _enabled; }
    bool hovered() const { return _hover; }
    const QString& text() const { return _text; }
    BtnKind kind() const { return _kind; }
    BtnColors colors() const { return _btn_colors(_kind, _enabled, _hover); }
    // How many times the button has been drawn again (hover and enabled changes).
    int draw_count() const { return _draws; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void _draw();
    void _set_hover(bool v);

    QString _text;
    std::function<void()> _cmd;
    BtnKind _kind;
    int _cw;
    int _ch;
    int _r;
    int _font_size;
    QColor _bg;
    bool _enabled = true;
    bool _hover = false;
    int _draws = 0;
};

}  // namespace deck_ui
