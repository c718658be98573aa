/*
 * Draws the printer list in aligned columns and finds a printer by its typed name. An item holds
 * one line of text, which the delegate splits at COLUMN_SEP and paints at column starts shared by
 * the whole list. Adding a line does not measure it, so measure_columns has to run once the lines
 * are in; a resize only places the columns again from the widths already measured.
 */
#include "printer_list.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "deck_ui/palette.h"
#include "deck_ui/scale.h"

namespace corvelin {

namespace ui = deck_ui;

namespace {

constexpr int NAME_ROLE = Qt::UserRole;
// Share of the list's width that the name column may take at most.
constexpr double NAME_SHARE = 0.45;

// Draws a line's columns at the list's column starts; the selection in the theme's
// colours, and its text at full contrast.
class LineDelegate : public QStyledItemDelegate {
public:
    explicit LineDelegate(PrinterList* list) : QStyledItemDelegate(list), _list(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) p->fillRect(option.rect, ui::qcolor(ui::GOLD_DIM));
        QColor fg = ui::qcolor(ui::TEXT);
        const QVariant colour = index.data(Qt::ForegroundRole);
        if (colour.isValid()) fg = colour.value<QBrush>().color();
        // Comes after the line's own colour, so that the selection's colour wins.
        if (selected) fg = ui::qcolor(ui::ON_SELECT);
        p->setPen(fg);
        p->setFont(option.font);
        const QRect r = option.rect.adjusted(ui::px(2), 0, -ui::px(2), 0);
        const std::vector<QString> cols = _columns(index.data(Qt::DisplayRole).toString());
        const std::vector<int>& starts = _list->column_starts();
        for (std::size_t i = 0; i < cols.size(); ++i) {
            // A line with a single part is a placeholder: it starts at 0 and may use the full
            // width.
            const int x = cols.size() == 1 || i >= starts.size() ? 0 : starts[i];
            // A cell stops px(12) before the next column, inside the px(24) gap left by
            // _place_columns; the last one runs to the right edge.
            const int end = i + 1 < cols.size() && i + 1 < starts.size() ? starts[i + 1] - ui::px(12) : r.width();
            const QRect cell(r.left() + x, r.top(), std::max(0, end - x), r.height());
            const QString text = option.fontMetrics.elidedText(cols[i], Qt::ElideRight, cell.width());
            p->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        p->restore();
    }

private:
    PrinterList* _list;
};

}  // namespace

std::vector<QString> _columns(const QString& line) {
    std::vector<QString> cols;
    // The split keeps empty parts, so an empty column does not shift the ones after it.
    for (const QString& c : line.split(QString::fromUtf8(COLUMN_SEP))) cols.push_back(c);
    return cols;
}

PrinterList::PrinterList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new LineDelegate(this));
    setMouseTracking(false);
}

void PrinterList::add_line(const std::string& text, const std::string& name, const char* colour) {
    auto* item = new QListWidgetItem(QString::fromStdString(text), this);
    // Kept apart from the shown text because keyboardSearch matches the name alone.
    item->setData(NAME_ROLE, QString::fromStdString(name));
    item->setToolTip(item->text());
    if (colour) item->setForeground(ui::qcolor(colour));
}

void PrinterList::measure_columns() {
    // Starting from nothing lets a column shrink again once its longest text is gone.
    _widths.clear();
    const QFontMetrics fm(font());
    for (int i = 0; i < count(); ++i) {
        const std::vector<QString> cols = _columns(item(i)->text());
        if (cols.size() < 2) continue;  // a placeholder
        if (_widths.size() < cols.size()) _widths.resize(cols.size(), 0);
        for (std::size_t c = 0; c < cols.size(); ++c)
            _widths[c] = std::max(_widths[c], fm.horizontalAdvance(cols[c]));
    }
    _place_columns();
    viewport()->update();
}

// Each start is the previous one plus that column's width and the gap. With widths 300, 80 and 60,
// a viewport of 400 and a gap of 24, the name is capped at 180 and the starts are 0, 204 and 308.
void PrinterList::_place_columns() {
    _starts.assign(1, 0);
    const int gap = ui::px(24);
    const int name_cap = static_cast<int>(viewport()->width() * NAME_SHARE);
    for (std::size_t c = 0; c + 1 < _widths.size(); ++c) {
        const int w = c == 0 ? std::min(_widths[c], name_cap) : _widths[c];
        _starts.push_back(_starts.back() + w + gap);
    }
}

void PrinterList::resizeEvent(QResizeEvent* e) {
    QListWidget::resizeEvent(e);
    _place_columns();
}

// Typing selects the next printer whose name starts with what was typed; keys typed in
// quick succession add up, as in Explorer.
void PrinterList::keyboardSearch(const QString& search) {
    if (search.isEmpty()) return;
    const bool going_on = _since_typed.isValid() && _since_typed.elapsed() < QApplication::keyboardInputInterval();
    _typed = going_on ? _typed + search : search;
    // Restarted at each key, so the interval counts from the last key and not from the first.
    _since_typed.start();
    const int n = count();
    // A new search starts after the current line, so the same letter steps through.
    const int from = std::max(0, currentRow()) + (going_on && _typed.size() > 1 ? 0 : 1);
    // Tries each line once, wrapping at the end: from row 2 of 4 a new search looks at 3, 0, 1, 2,
    // while a continued one begins at 2 and keeps that line if it still matches.
    for (int k = 0; k < n; ++k) {
        QListWidgetItem* it = item((from + k) % n);
        if (it->data(NAME_ROLE).toString().startsWith(_typed, Qt::CaseInsensitive)) {
            setCurrentItem(it);
            scrollToItem(it);
            return;
        }
    }
}

}  // namespace corvelin
