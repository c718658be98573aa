// The output area: a read-only text view with coloured lines and its own scrollbar.
// Every step of a check, a repair or a restore writes its lines here (GUI thread only).
#pragma once

#include <QFrame>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <map>
#include <string>

class QPlainTextEdit;
class QScrollBar;

namespace deck_ui {

class LogBox : public QFrame {
public:
    explicit LogBox(QWidget* parent, int height = 14);

    // Appends msg with a line feed unless it ends with one, in `colour` (a palette
    // colour; nullptr for the plain text colour), and scrolls to the end unless the user
    // has scrolled up to read. Returns the number of the message's first line, for
    // replace_line.
    int write(const std::string& msg, const char* colour = nullptr);

    // Puts msg in place of the one-line message that write numbered `line`; the view
    // follows the end as after a write. Does nothing for a line that is not there.
    void replace_line(int line, const std::string& msg, const char* colour = nullptr);

    // True while the view keeps its newest line in sight: the user has not scrolled
    // up away from the end.
    bool following() const { return _follow; }

    // Writes between begin_batch and end_batch reach the view as one edit: laid out
    // and scrolled to the end once, at end_batch. Pairs nest.
    void begin_batch();
    void end_batch();

    // Everything written so far, as written (a colour emoji that this font would not draw
    // right, in its plain form: plain_symbols).
    std::string text() const;

    QSize sizeHint() const override;

    QPlainTextEdit* txt = nullptr;
    QScrollBar* bar = nullptr;

private:
    void _scroll_to_end();
    static QTextCharFormat _format(const char* colour);
    QString _shown(const std::string& msg);

    int _hint_height = 0;
    int _batch_depth = 0;
    bool _follow = true;
    bool _moving = false;  // the view is being scrolled by us, not by the user
    QTextCursor _batch_cursor;
    std::map<QString, bool> _unfit;  // symbol -> not drawn right in this font (symbol_look)
};

}  // namespace deck_ui
