#include "printer_list.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "deck_ui/layout.h"
#include "deck_ui/palette.h"
#include "deck_ui/scale.h"

namespace corvelin {

namespace ui = deck_ui;

namespace {

// Separator of the columns in a printer line (print_core's printer_line writes it).
constexpr const char* COLUMN_SEP = "\u3000｜\u3000";

// The header's titles, one per column of a printer line.
constexpr const char* COLUMN_TITLES[] = {"名稱", "狀態", "連線", "佇列"};

// The columns of a printer line; a line without separators is one column.
std::vector<QString> _columns(const QString& line) {
    std::vector<QString> cols;
    for (const QString& c : line.split(QString::fromUtf8(COLUMN_SEP))) cols.push_back(c);
    return cols;
}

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
        // The current line while the list has the keyboard focus: where Space and the
        // arrow keys start, selected or not.
        if ((option.state & QStyle::State_HasFocus) && _list->hasFocus()) {
            p->setPen(QPen(ui::qcolor(ui::GOLD), 1));
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        QColor fg = ui::qcolor(ui::TEXT);
        const QVariant colour = index.data(Qt::ForegroundRole);
        if (colour.isValid()) fg = colour.value<QBrush>().color();
        if (selected) fg = ui::qcolor(ui::ON_SELECT);
        p->setPen(fg);
        p->setFont(option.font);
        const QRect r = option.rect.adjusted(ui::px(2), 0, -ui::px(2), 0);
        const std::vector<QString> cols = _columns(index.data(Qt::DisplayRole).toString());
        const std::vector<int>& starts = _list->column_starts();
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const int x = cols.size() == 1 || i >= starts.size() ? 0 : starts[i];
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

// The column titles, at the list's column starts, in the list's font.
class ListHeader : public QWidget {
public:
    ListHeader(QWidget* parent, PrinterList* list) : QWidget(parent), _list(list) {
        setFont(list->font());
        setFixedHeight(QFontMetrics(font()).height() + ui::px(4));
        ui::paint_bg(this, ui::BG, ui::TEXT_DIM);
        setAccessibleName(QStringLiteral("名稱、狀態、連線、佇列"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(ui::qcolor(ui::TEXT_DIM));
        // The lines start inside the list's border and their own padding.
        const int left = _list->frameWidth() + ui::px(2);
        const std::vector<int>& starts = _list->column_starts();
        for (std::size_t i = 0; i < std::size(COLUMN_TITLES) && i < starts.size(); ++i) {
            const int end = i + 1 < starts.size() ? starts[i + 1] : width();
            const QRect cell(left + starts[i], 0, std::max(0, end - starts[i]), height());
            p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(COLUMN_TITLES[i]));
        }
    }

private:
    PrinterList* _list;
};

}  // namespace

PrinterList::PrinterList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new LineDelegate(this));
    setMouseTracking(false);
}

QWidget* PrinterList::make_header(QWidget* parent) {
    _header = new ListHeader(parent, this);
    return _header;
}

void PrinterList::add_line(const std::string& text, const std::string& name, const char* colour,
                           const std::string& tip) {
    auto* item = new QListWidgetItem(QString::fromStdString(text), this);
    item->setData(NAME_ROLE, QString::fromStdString(name));
    item->setToolTip(tip.empty() ? item->text() : QString::fromStdString(tip));
    if (colour) item->setForeground(ui::qcolor(colour));
}

void PrinterList::measure_columns() {
    _widths.clear();
    const QFontMetrics fm(font());
    // Every column at least as wide as its title, the queue's too when no printer has one.
    for (const char* title : COLUMN_TITLES) _widths.push_back(fm.horizontalAdvance(QString::fromUtf8(title)));
    for (int i = 0; i < count(); ++i) {
        const std::vector<QString> cols = _columns(item(i)->text());
        if (cols.size() < 2) continue;  // a placeholder
        for (std::size_t c = 0; c < cols.size() && c < _widths.size(); ++c)
            _widths[c] = std::max(_widths[c], fm.horizontalAdvance(cols[c]));
    }
    _place_columns();
    viewport()->update();
}

void PrinterList::_place_columns() {
    _starts.assign(1, 0);
    const int gap = ui::px(24);
    const int name_cap = static_cast<int>(viewport()->width() * NAME_SHARE);
    for (std::size_t c = 0; c + 1 < _widths.size(); ++c) {
        const int w = c == 0 ? std::min(_widths[c], name_cap) : _widths[c];
        _starts.push_back(_starts.back() + w + gap);
    }
    if (_header) _header->update();
}

void PrinterList::set_least_height(int h) {
    setMinimumHeight(h);
    setMaximumHeight(QWIDGETSIZE_MAX);
    updateGeometry();
}

QSize PrinterList::sizeHint() const { return {QListWidget::sizeHint().width(), minimumHeight()}; }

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
    _since_typed.start();
    const int n = count();
    // A new search starts after the current line, so the same letter steps through.
    const int from = std::max(0, currentRow()) + (going_on && _typed.size() > 1 ? 0 : 1);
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
