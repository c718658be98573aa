// The printer list: one line per printer, drawn in aligned columns (name, state, kind,
// queue) under a header, so that a long name is cut before the state is, with the
// printer's details as a tooltip; typing a printer's first letters selects it.
#pragma once

#include <QElapsedTimer>
#include <QListWidget>
#include <string>
#include <vector>

namespace corvelin {

class PrinterList : public QListWidget {
public:
    explicit PrinterList(QWidget* parent);

    // Adds a line; `name` is the printer's name (empty for a placeholder line), which
    // type-to-find matches; `colour` the text colour, or null for the list's own; `tip`
    // the tooltip (the line itself when empty).
    void add_line(const std::string& text, const std::string& name, const char* colour,
                  const std::string& tip = "");

    // The row of column titles above the list, drawn at the list's column starts; the
    // caller places it.
    QWidget* make_header(QWidget* parent);

    // Measures the columns again after the lines changed.
    void measure_columns();

    // The x of each column's start, from the widest text in each column; the first
    // (the name) is capped so the later ones stay in view.
    const std::vector<int>& column_starts() const { return _starts; }

    // The height the list needs (`h`, its minimum) is also the height it asks for: a
    // scroll area whose content wraps text keeps that content at its preferred height,
    // so a larger hint would make it taller than the window. Room beyond it comes from
    // the layout's stretch.
    void set_least_height(int h);
    QSize sizeHint() const override;

    void keyboardSearch(const QString& search) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* _header = nullptr;
    std::vector<int> _widths;  // widest text of each column
    std::vector<int> _starts;
    QString _typed;
    QElapsedTimer _since_typed;
    void _place_columns();
};

}  // namespace corvelin
