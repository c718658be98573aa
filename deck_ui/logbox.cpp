#include "logbox.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "fonts.h"
#include "layout.h"
#include "palette.h"
#include "scale.h"
#include "style.h"
#include "symbol.h"

namespace deck_ui {

LogBox::LogBox(QWidget* parent, int height) : QFrame(parent) {
    paint_bg(this, BG);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    txt = new QPlainTextEdit(this);
    txt->setReadOnly(true);  // Qt's programmatic edits pass a read-only view
    txt->setUndoRedoEnabled(false);
    txt->setFrameShape(QFrame::NoFrame);
    txt->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txt->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    txt->setFont(mono(9));
    txt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txt->setTabChangesFocus(true);  // Tab moves on: the log must not trap the keyboard
    txt->setAccessibleName(QStringLiteral("紀錄"));
    // The border is the log's own colour until the view has the keyboard focus; then a
    // darker gold than the list's, as the log is often clicked to copy from it.
    txt->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; border: 1px solid %1;"
                               " padding: %3px %4px; selection-background-color: %5;"
                               " selection-color: %6; }"
                               "QPlainTextEdit:focus { border: 1px solid %7; }")
                           .arg(LOG_BG, TEXT)
                           .arg(px(8) - 1)
                           .arg(px(10) - 1)
                           .arg(GOLD_DIM, ON_SELECT, GOLD_DIM));
    row->addWidget(txt, 1);
    // The stock context menu (copy, select all) in the window's colours.
    txt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txt, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = txt->createStandardContextMenu(pos);
        menu->setStyleSheet(menu_style());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(txt->viewport()->mapToGlobal(pos));
    });

    bar = new QScrollBar(Qt::Vertical, this);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setStyleSheet(scrollbar_style());
    bar->setFixedWidth(px(12));
    row->addWidget(bar);

    QScrollBar* inner = txt->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, bar, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    connect(bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    auto sync_page = [this, inner] { bar->setPageStep(inner->pageStep()); };
    connect(inner, &QScrollBar::rangeChanged, bar, sync_page);
    // The view lays its text out lazily and grows or shrinks with the window: whenever
    // its range changes, a view that followed the end goes on showing the newest line.
    // A move the user makes decides whether it follows from then on.
    connect(inner, &QScrollBar::rangeChanged, this, [this] {
        if (_follow) _scroll_to_end();
    });
    connect(inner, &QScrollBar::valueChanged, this, [this, inner](int v) {
        if (!_moving) _follow = v >= inner->maximum();
    });

    const int line = QFontMetrics(txt->font()).lineSpacing();
    setMinimumHeight(line * 2 + 2 * px(8));
    txt->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    _hint_height = line * height + 2 * px(8) + 2 * static_cast<int>(txt->document()->documentMargin());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QTextCharFormat LogBox::_format(const char* colour) {
    QTextCharFormat format;
    format.setForeground(qcolor(colour ? colour : TEXT));
    return format;
}

QString LogBox::_shown(const std::string& msg) {
    return plain_symbols(QString::fromStdString(msg), [this](const QString& symbol) {
        auto it = _unfit.find(symbol);
        if (it == _unfit.end())
            it = _unfit.emplace(symbol, symbol_look(symbol, txt->font()) != SymbolLook::fits).first;
        return it->second;
    });
}

int LogBox::write(const std::string& msg, const char* colour) {
    QString s = _shown(msg);
    if (!s.endsWith('\n')) s += '\n';
    // The document always ends in an empty block: the one the next message starts in.
    const int line = txt->document()->blockCount() - 1;
    if (_batch_depth == 0) {
        QTextCursor cur(txt->document());
        cur.movePosition(QTextCursor::End);
        cur.insertText(s, _format(colour));
        if (_follow) _scroll_to_end();
        return line;
    }
    _batch_cursor.insertText(s, _format(colour));
    return line;
}

void LogBox::replace_line(int line, const std::string& msg, const char* colour) {
    QTextBlock block = txt->document()->findBlockByNumber(line);
    if (!block.isValid() || !block.next().isValid()) return;  // not a written line
    QTextCursor cur(block);
    cur.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cur.insertText(_shown(msg), _format(colour));
    if (_follow && _batch_depth == 0) _scroll_to_end();
}

void LogBox::_scroll_to_end() {
    QScrollBar* inner = txt->verticalScrollBar();
    _moving = true;
    inner->setValue(inner->maximum());
    _moving = false;
    _follow = true;
}

void LogBox::begin_batch() {
    if (_batch_depth++ > 0) return;
    _batch_cursor = QTextCursor(txt->document());
    _batch_cursor.movePosition(QTextCursor::End);
    _batch_cursor.beginEditBlock();
}

void LogBox::end_batch() {
    if (_batch_depth == 0 || --_batch_depth > 0) return;
    _batch_cursor.endEditBlock();
    _batch_cursor = QTextCursor();
    if (_follow) _scroll_to_end();
}

QSize LogBox::sizeHint() const { return {QFrame::sizeHint().width(), _hint_height}; }

std::string LogBox::text() const { return txt->toPlainText().toStdString(); }

}  // namespace deck_ui
