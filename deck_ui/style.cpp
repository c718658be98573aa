/*
 * Builds style sheet texts and the tooltip palette from the palette's named colours and from px()
 * sizes. The sizes go into the text as whole pixels at the moment of the call, so a text made
 * before a zoom change keeps the old sizes until it is built and set again.
 */
#include "style.h"

#include <QToolTip>

#include "fonts.h"
#include "palette.h"
#include "scale.h"

namespace deck_ui {

QString scrollbar_style() {
    // Each arg call fills the lowest-numbered markers still left, so the calls must follow the
    // numbering: the two colours take %1 and %2, the sizes %3 and %4, the hover colour %5.
    return QString(
               "QScrollBar:vertical { background: %1; width: %3px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: %4px; border: none; }"
               "QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background: %5; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
               "QScrollBar:horizontal { background: %1; height: %3px; margin: 0; border: none; }"
               "QScrollBar::handle:horizontal { background: %2; min-width: %4px; border: none; }"
               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }"
               "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
        .arg(TROUGH, SCROLL_HANDLE)
        .arg(px(12))
        .arg(px(24))
        .arg(SCROLL_HANDLE_HI);
}

QString menu_style() {
    return QString(
               "QMenu { background: %1; color: %2; border: 1px solid %3; padding: %4px 0; }"
               "QMenu::item { background: transparent; padding: %4px %5px; }"
               "QMenu::item:selected { background: %6; color: %7; }"
               "QMenu::item:disabled { color: %8; }"
               "QMenu::separator { height: 1px; background: %3; margin: %4px %5px; }")
        .arg(CARD, TEXT, LINE)
        .arg(px(4))
        .arg(px(16))
        .arg(GOLD_DIM, ON_SELECT, TEXT_OFF);
}

void apply_tooltip_theme() {
    // Starting from the current palette leaves the roles not set here as they were.
    QPalette pal = QToolTip::palette();
    pal.setColor(QPalette::ToolTipBase, qcolor(CARD_HI));
    pal.setColor(QPalette::ToolTipText, qcolor(TEXT));
    pal.setColor(QPalette::Window, qcolor(CARD_HI));
    pal.setColor(QPalette::WindowText, qcolor(TEXT));
    QToolTip::setPalette(pal);
    QToolTip::setFont(f(10));
}

QString dialog_style() {
    // %10 is read as marker ten, not as %1 and a zero. The focus rule stands after the default
    // rule because the later of two equally specific rules wins, and a button can match both.
    return QString(
               "QMessageBox { background: %1; }"
               "QMessageBox QLabel { color: %2; background: transparent; }"
               "QPushButton { background: %3; color: %4; border: 1px solid %5; border-radius: %6px;"
               " padding: %7px %8px; min-width: %9px; }"
               "QPushButton:hover { background: %10; }"
               "QPushButton:default { border: 1px solid %4; }"
               "QPushButton:focus { border: 2px solid %4; }")
        .arg(BG, TEXT, CARD, GOLD, LINE)
        .arg(px(6))
        .arg(px(5))
        .arg(px(16))
        .arg(px(64))
        .arg(CARD_HI);
}

}  // namespace deck_ui
