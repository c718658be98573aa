#include "style.h"

#include "palette.h"
#include "scale.h"

namespace deck_ui {

QString scrollbar_style() {
    return QString(
               "QScrollBar:vertical { background: %1; width: %3px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: %4px; border: none; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
               "QScrollBar:horizontal { background: %1; height: %3px; margin: 0; border: none; }"
               "QScrollBar::handle:horizontal { background: %2; min-width: %4px; border: none; }"
               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }"
               "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
        .arg(TROUGH, CARD)
        .arg(px(12))
        .arg(px(24));
}

QString dialog_style() {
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
