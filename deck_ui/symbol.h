// Symbols (emoji) kept to the height of the text around them. A colour emoji font made of
// bitmaps is drawn by some font engines at its own size whatever the text's size (GDI under
// Wine draws one about 100 px tall beside 12 px text), which pushes the whole line apart.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <functional>

namespace deck_ui {

enum class SymbolLook {
    fits,      // drawn at about the line's height
    too_tall,  // more than half as tall again as the font's line
    missing,   // no font at hand has it: it would come out as a box
};
SymbolLook symbol_look(const QString& symbol, const QFont& font);

// `symbol` drawn in `ink` (a colour glyph keeps its own colours) at whatever size the font
// engine gives it, cut to its inked part and scaled to `height` pixels (its proportions
// kept), sharp on a screen of `dpr` device pixels per pixel. A null pixmap when nothing of
// it is drawn.
QPixmap symbol_pixmap(const QString& symbol, const QFont& font, const QColor& ink, int height, qreal dpr);

// `text` with each colour emoji that has a plain counterpart (✅ → ✔) put in that form where
// `unfit` says the emoji would not be drawn right (too tall, or a box); in a text view, where
// no picture can stand in, a plain mark in the line's colour keeps its lines as they should be.
QString plain_symbols(const QString& text, const std::function<bool(const QString&)>& unfit);

}  // namespace deck_ui
