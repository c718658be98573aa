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

}  // namespace deck_ui
