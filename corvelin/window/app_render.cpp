// Drawing the model: the check rows, the verdict and the printer list.
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "corvelin/window/app.h"
#include "corvelin/window/printer_list.h"
#include "deck_ui/fonts.h"
#include "deck_ui/layout.h"
#include "deck_ui/palette.h"
#include "deck_ui/scale.h"
#include "print_core/diagnosis/report.h"
#include "print_core/model/classify.h"

namespace corvelin {

namespace ui = deck_ui;
namespace pc = print_core;

namespace {

const char* const NO_SNAPSHOT = "\u3000（還沒讀到印表機：按「開始檢查」）";
const char* const NO_PRINTERS = "\u3000（沒有安裝任何印表機）";
const char* const NO_LIST = "\u3000（讀不到印表機清單）";

struct Mark {
    const char* symbol;
    const char* colour;
};

// State -> symbol (mark_symbol) and colour.
Mark mark_for(pc::CheckState state) {
    const char* colour = ui::TEXT_DIM;  // a check still running
    switch (state) {
    case pc::CheckState::ok:
        colour = ui::GREEN;
        break;
    case pc::CheckState::warn:
        colour = ui::WARN;
        break;
    case pc::CheckState::fail:
        colour = ui::ERR;
        break;
    case pc::CheckState::skip:
        colour = ui::TEXT_FAINT;
        break;
    case pc::CheckState::wait:
        break;
    }
    return {mark_symbol(state), colour};
}

// A label `chars` characters of "0" wide, as a fixed column.
QLabel* _column(QWidget* parent, const QString& text, const char* fg, const ui::Font& font, int chars) {
    auto* l = new QLabel(text, parent);
    ui::paint_bg(l, ui::BG, fg);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    l->setFixedWidth(chars * QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('0')) + 2);
    return l;
}

bool _any_state(const std::vector<pc::CheckResult>& checks, pc::CheckState state) {
    return std::any_of(checks.begin(), checks.end(),
                       [&](const pc::CheckResult& c) { return c.state == state; });
}

// A printer that needs a look: a state other than normal, or documents in its queue.
bool _has_problem(const pc::Printer& p, const pc::LineIndex& index) {
    const std::vector<std::string> flags = pc::status_flags(p.status);
    const bool normal = flags.empty() || (flags.size() == 1 && flags.front() == "Normal");
    return !normal || p.offline || p.unanswered || index.queued.count(p.name) > 0;
}

// Printers with a problem first, then physical before virtual, then the default, then by
// name ignoring case; stable. In a list of hundreds the ones to act on are on top.
std::vector<pc::Printer> _sorted_printers(const pc::Facts& f, const pc::LineIndex& index) {
    std::vector<pc::Printer> ps = f.printers;
    auto key = [&](const pc::Printer& p) {
        // A shared printer sorts by its server and name, not by the backslashes before them.
        QString name = QString::fromStdString(p.name).toLower();
        while (name.startsWith(QLatin1Char('\\'))) name.remove(0, 1);
        return std::make_tuple(!_has_problem(p, index), pc::is_virtual(p), !p.default_, name.toStdString());
    };
    std::stable_sort(ps.begin(), ps.end(),
                     [&](const pc::Printer& a, const pc::Printer& b) { return key(a) < key(b); });
    return ps;
}

// The tooltip of a printer line: what a help desk asks for, one item a line.
std::string _printer_tip(const pc::Printer& p, const pc::LineIndex& index) {
    std::string tip = p.name;
    auto add = [&](const char* label, const std::string& value) {
        if (!value.empty()) tip += std::string("\n") + label + "：" + value;
    };
    add("驅動程式", p.driver);
    add("連接埠", p.port);
    auto port = index.ports.find(p.port);
    if (port != index.ports.end()) add("位址", port->second.host);
    return tip;
}

// The state of a row in words, for screen readers (the mark alone reads as a symbol).
const char* _state_words(pc::CheckState state) {
    switch (state) {
    case pc::CheckState::ok:
        return "正常";
    case pc::CheckState::warn:
        return "要注意";
    case pc::CheckState::fail:
        return "有問題";
    case pc::CheckState::skip:
        return "沒有檢查";
    case pc::CheckState::wait:
        break;
    }
    return "檢查中";
}

}  // namespace

void CorvelinApp::_add_row(const pc::CheckResult& c) {
    auto* row = new QFrame(rows);
    ui::paint_bg(row, ui::BG);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, ui::px(1), 0, ui::px(1));
    line->setSpacing(0);
    const Mark m = mark_for(c.state);
    line->addWidget(_column(row, QString::fromUtf8(m.symbol), m.colour, ui::f(12, true), 2), 0, Qt::AlignTop);
    line->addWidget(_column(row, QString::fromStdString(c.title), ui::TEXT, ui::f(11), 11), 0, Qt::AlignTop);
    const bool quiet = c.state == pc::CheckState::ok || c.state == pc::CheckState::skip;
    auto* detail = new QLabel(QString::fromStdString(c.detail), row);
    ui::paint_bg(detail, ui::BG, quiet ? ui::TEXT_DIM : m.colour);
    detail->setFont(ui::f(10));
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setMaximumWidth(ui::px(600));
    detail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(detail, 1);
    // Room the capped detail leaves goes to the end of the row, so the mark and the title
    // stay fixed columns at its left.
    line->addStretch(0);
    // A screen reader reads the row as one text: title, state in words, detail.
    const std::string said = c.title + "：" + _state_words(c.state) + (c.detail.empty() ? "" : "，" + c.detail);
    row->setAccessibleName(QString::fromStdString(said));
    rows->layout()->addWidget(row);
}

void CorvelinApp::_render() {
    for (QWidget* old : rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;
    for (const pc::CheckResult& c : session.checks) _add_row(c);

    const char* colour = _any_state(session.checks, pc::CheckState::fail)   ? ui::ERR
                         : _any_state(session.checks, pc::CheckState::warn) ? ui::WARN
                                                                    : ui::GOLD;
    lbl_verdict->setText(QString::fromStdString(session.verdict));
    ui::paint_bg(lbl_verdict, ui::CARD, colour);
    _tick();  // a check under way shows its seconds at once
    _render_printers();
}

void CorvelinApp::_render_printers() {
    const QSignalBlocker quiet(lst);
    lst->clear();
    shown.clear();
    if (session.facts) {
        const pc::LineIndex index = pc::line_index(*session.facts);
        for (const pc::Printer& p : _sorted_printers(*session.facts, index)) {
            lst->add_line(pc::printer_line(p, index), p.name, pc::is_virtual(p) ? ui::TEXT_FAINT : nullptr,
                          _printer_tip(p, index));
            shown.push_back(p.name);
        }
    }
    if (shown.empty()) {
        // A list that could not be read is unknown, not empty: never "none installed".
        const char* placeholder = !session.facts                            ? NO_SNAPSHOT
                                  : pc::printer_list_unread(*session.facts) ? NO_LIST
                                                                    : NO_PRINTERS;
        lst->add_line(placeholder, "", ui::TEXT_FAINT);
    }
    lst->measure_columns();

    auto it = std::find(shown.begin(), shown.end(), session.selected);
    if (session.selected.empty() || it == shown.end()) {
        session.selected.clear();
        return;
    }
    QListWidgetItem* item = lst->item(static_cast<int>(it - shown.begin()));
    item->setSelected(true);
    lst->setCurrentItem(item);
    lst->scrollToItem(item);
}

void CorvelinApp::_on_select() {
    const std::vector<int> sel = list_selection();
    if (sel.empty()) return;
    const auto row = static_cast<std::size_t>(sel.front());
    if (row < shown.size()) session.selected = shown[row];
}

}  // namespace corvelin
