// The window's content, built from the model and built again at each zoom change.
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "corvelin/window/app.h"
#include "corvelin/window/printer_list.h"
#include "deck_ui/btn.h"
#include "deck_ui/fonts.h"
#include "deck_ui/layout.h"
#include "deck_ui/logbox.h"
#include "deck_ui/palette.h"
#include "deck_ui/scale.h"
#include "deck_ui/style.h"
#include "deck_ui/symbol.h"
#include "print_core/platform/session.h"
#include "print_core/repair/repairs.h"

namespace corvelin {

namespace ui = deck_ui;
namespace pc = print_core;

namespace {

const char* const HEADING = "印表機一鍵修復";
const char* const SUBHEADING = "印不出來、列印工作刪不掉？先按「開始檢查」看卡在哪，再按「一鍵修復」";
const char* const SECTION_CHECKS = "檢查結果";
const char* const SECTION_PRINTERS =
    "印表機（★＝預設；「恢復列印」「設成預設」「測試頁」「移除」會照這裡選的那台做）";
const char* const SECTION_REPAIRS = "個別修復（看得懂再按；每一項按了都會先說明、再問一次）";
const char* const RESTORE_TEXT = "↩ 還原上一次的修改";
const char* const CHECK_DESCRIPTION = "讀出列印服務、印表機、佇列和預設印表機的狀態，看卡在哪裡（F5）";
const char* const FIX_DESCRIPTION = "先檢查，列出要做的修復，問過你再依序執行";
const char* const RESTORE_DESCRIPTION = "把本程式上一次改過的設定改回去（Ctrl+Z）";
const char* const STOP_WAIT_DESCRIPTION = "不再等 Windows 回應：這次檢查算逾時，不會改任何設定";
const char* const ZOOM_IN_NAME = "放大";
const char* const ZOOM_OUT_NAME = "縮小";
const char* const ZOOM_IN_DESCRIPTION = "字和按鈕放大一級（Ctrl++）";
const char* const ZOOM_OUT_DESCRIPTION = "字和按鈕縮小一級（Ctrl+-）";
const char* const PRINTERS_NAME = "印表機清單";
const char* const PRINTERS_DESCRIPTION = "上下鍵選一台；打字母可以跳到名稱這樣開頭的那台";
constexpr int LIST_LINES = 4;
constexpr int LOG_LINES = 5;
constexpr int GRID_COLUMNS = 3;
// The two columns' sizes: the left one and the gap, in design units.
constexpr double LEFT_COLUMN_WIDTH = 460;
constexpr double COLUMN_GAP = 24;
// The narrowest the two columns go (the repair buttons 200 wide); a zoom that would need
// more than the screen's width gets the one column, which scrolls only downwards.
constexpr double WIDE_MIN_WIDTH = 1140;
constexpr double WIDE_GRID_BUTTON_WIDTH = 200;

QLabel* _label(QWidget* parent, const QString& text, const char* fg, const char* bg, const ui::Font& font) {
    auto* l = new QLabel(text, parent);
    ui::paint_bg(l, bg, fg);
    l->setFont(font);
    return l;
}

QString _list_style() {
    return QString(
               "QListWidget { background: %1; color: %2; border: 1px solid %3; outline: 0; }"
               "QListWidget:focus { border: 1px solid %4; }"
               "QListWidget::item { padding: 0px %5px; border: none; }")
               .arg(ui::CARD, ui::TEXT, ui::LINE, ui::GOLD)
               .arg(ui::px(2)) +
           ui::scrollbar_style();
}

void _add_section(QVBoxLayout* col, QWidget* parent, const char* title) {
    col->addSpacing(ui::px(12));
    col->addWidget(ui::section(parent, QString::fromUtf8(title)));
    col->addSpacing(ui::px(4));
}

}  // namespace

void CorvelinApp::_build_body() {
    std::optional<std::string> kept;
    if (body) {
        kept = log->text();
        // The old content goes at once from view; it is deleted when control is back in
        // the event loop, since a button in it may be running this very rebuild.
        _view->takeWidget();
        body->hide();
        body->deleteLater();
        footer->hide();
        footer->deleteLater();
        repair_btns.clear();
    }
    ui::apply_tooltip_theme();
    _two_columns = _wide_screen && ui::px(WIDE_MIN_WIDTH) <= root->screen()->availableGeometry().width() - 40;
    body = new QWidget;
    ui::paint_bg(body, ui::BG);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(ui::px(18), ui::px(14), ui::px(18), 0);
    col->setSpacing(0);
    _build_heading(col);
    if (_two_columns) {
        // The left column has a fixed width; the right one takes the rest and its list
        // and log share whatever height the window gives.
        auto* columns = new QHBoxLayout;
        columns->setContentsMargins(0, 0, 0, 0);
        columns->setSpacing(ui::px(COLUMN_GAP));
        auto* left_box = new QWidget(body);
        ui::paint_bg(left_box, ui::BG);
        left_box->setFixedWidth(ui::px(LEFT_COLUMN_WIDTH));
        auto* left = new QVBoxLayout(left_box);
        left->setContentsMargins(0, 0, 0, 0);
        left->setSpacing(0);
        _build_checks(left);
        _build_bar(left);
        left->addStretch(1);
        auto* right = new QVBoxLayout;
        right->setSpacing(0);
        _build_lists(right);
        columns->addWidget(left_box, 0);
        columns->addLayout(right, 1);
        col->addLayout(columns, 1);
    } else {
        _build_checks(col);
        _build_bar(col);
        _build_lists(col);
    }
    _view->setWidget(body);
    _build_footer_bar();
    _fit_list_height();

    if (kept && !kept->empty()) _write(*kept, pc::LogTag::dim);
    _render();
    _set_busy(session.busy);
}

void CorvelinApp::_build_heading(QVBoxLayout* col) {
    col->addWidget(_label(body, HEADING, ui::GOLD, ui::BG, ui::f(17, true)));
    col->addSpacing(ui::px(2));
    QLabel* sub = _label(body, SUBHEADING, ui::TEXT_DIM, ui::BG, ui::f(10));
    sub->setWordWrap(true);
    col->addWidget(sub);
}

void CorvelinApp::_build_checks(QVBoxLayout* col) {
    _add_section(col, body, SECTION_CHECKS);

    rows = new QWidget(body);
    ui::paint_bg(rows, ui::BG);
    auto* rows_col = new QVBoxLayout(rows);
    rows_col->setContentsMargins(0, 0, 0, 0);
    rows_col->setSpacing(0);
    col->addWidget(rows);

    col->addSpacing(ui::px(10));
    verdict_box = new QFrame(body);
    ui::paint_bg(verdict_box, ui::CARD);
    auto* card = new QHBoxLayout(verdict_box);
    card->setContentsMargins(ui::px(14), ui::px(10), ui::px(14), ui::px(10));
    lbl_verdict = _label(verdict_box, "", ui::GOLD, ui::CARD, ui::f(11, true));
    lbl_verdict->setWordWrap(true);
    lbl_verdict->setTextFormat(Qt::PlainText);
    lbl_verdict->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_verdict->setMaximumWidth(ui::px(760));
    card->addWidget(lbl_verdict, 1);
    card->addStretch(0);
    // Offered while a long check only reads: the wait ends as a time-out.
    btn_stop_wait = new ui::Btn(
        verdict_box, "不等了", [this] { stop_waiting(); }, ui::BtnKind::ghost, 80, 32, 9, 10);
    btn_stop_wait->setAccessibleDescription(STOP_WAIT_DESCRIPTION);
    btn_stop_wait->hide();
    card->addWidget(btn_stop_wait, 0, Qt::AlignVCenter);
    col->addWidget(verdict_box);
}

void CorvelinApp::_build_bar(QVBoxLayout* col) {
    col->addSpacing(ui::px(10));
    auto* bar = new QWidget(body);
    ui::paint_bg(bar, ui::BG);
    auto* bar_row = new QHBoxLayout(bar);
    bar_row->setContentsMargins(0, 0, 0, 0);
    btn_check = new ui::Btn(
        bar, "開始檢查", [this] { check(); }, ui::BtnKind::ghost, 140, 48, 9, 12);
    btn_fix = new ui::Btn(
        bar, "一鍵修復", [this] { fix(); }, ui::BtnKind::primary, 240, 48, 9, 13);
    btn_check->setAccessibleDescription(CHECK_DESCRIPTION);
    btn_fix->setAccessibleDescription(FIX_DESCRIPTION);
    lbl_busy = _label(bar, "", ui::TEXT_DIM, ui::BG, ui::f(10));
    lbl_busy->setAlignment(Qt::AlignCenter);
    bar_row->addWidget(btn_check);
    bar_row->addWidget(lbl_busy, 1);
    bar_row->addWidget(btn_fix);
    col->addWidget(bar);
}

void CorvelinApp::_build_lists(QVBoxLayout* col) {
    _add_section(col, body, SECTION_PRINTERS);
    lst = new PrinterList(body);
    lst->setAccessibleName(PRINTERS_NAME);
    lst->setAccessibleDescription(PRINTERS_DESCRIPTION);
    lst->setFont(ui::f(10));
    lst->setStyleSheet(_list_style());
    lst->setSelectionMode(QAbstractItemView::SingleSelection);
    lst->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst->setTextElideMode(Qt::ElideRight);
    lst->setUniformItemSizes(true);
    lst->addItem(QStringLiteral("印"));  // measures a line as the list draws it
    _list_line_h = lst->sizeHintForRow(0);
    lst->clear();
    connect(lst, &QListWidget::itemSelectionChanged, this, [this] { _on_select(); });
    col->addWidget(lst->make_header(body));
    col->addWidget(lst, 1);

    _add_section(col, body, SECTION_REPAIRS);
    col->addWidget(_build_grid(body));

    col->addSpacing(ui::px(10));
    log = new ui::LogBox(body, LOG_LINES);
    col->addWidget(log, 1);
}

// The footer stays below the scrolling content, so the zoom buttons are always in view.
void CorvelinApp::_build_footer_bar() {
    footer = new QWidget(root);
    ui::paint_bg(footer, ui::BG);
    auto* box = new QVBoxLayout(footer);
    box->setContentsMargins(ui::px(18), ui::px(8), ui::px(18), ui::px(14));
    box->addWidget(_build_footer(footer));
    root->layout()->addWidget(footer);
    _update_zoom_buttons();
}

// The printer list is at least four lines high and asks for no more (its size hint), so
// the content's smallest and preferred heights stay what they were; the height the
// window has beyond them the list and the log share, in either layout.
void CorvelinApp::_fit_list_height() {
    if (!lst || _list_line_h <= 0) return;
    lst->set_least_height(LIST_LINES * _list_line_h + 2 * lst->frameWidth());
}

// A zoom button at its limit can do nothing, so Tab passes it by.
void CorvelinApp::_update_zoom_buttons() {
    btn_zoom_in->set_enabled(ui::USER_ZOOM < ui::ZOOM_MAX - 0.001);
    btn_zoom_out->set_enabled(ui::USER_ZOOM > ui::ZOOM_MIN + 0.001);
    for (ui::Btn* b : {btn_zoom_in, btn_zoom_out}) b->setFocusPolicy(b->enabled() ? Qt::TabFocus : Qt::NoFocus);
}

QWidget* CorvelinApp::_build_grid(QWidget* parent) {
    auto* grid_box = new QWidget(parent);
    ui::paint_bg(grid_box, ui::BG);
    auto* grid = new QGridLayout(grid_box);
    int i = 0;
    auto place = [&](const std::string& key, ui::Btn* b) {
        grid->addWidget(b, i / GRID_COLUMNS, i % GRID_COLUMNS);
        repair_btns[key] = b;
        ++i;
    };
    const int pad = ui::px(3);
    const double width = _two_columns ? WIDE_GRID_BUTTON_WIDTH : 250;
    for (const pc::Repair& r : pc::repair_catalogue()) {
        const pc::RepairId id = r.id;
        auto* b = new ui::Btn(
            grid_box, QString::fromStdString(r.name), [this, id] { single(id); },
            r.heavy ? ui::BtnKind::danger : ui::BtnKind::ghost, width, 36, 9, 10);
        b->setAccessibleDescription(QString::fromStdString(r.hint));
        place(std::string(pc::to_string(id)), b);
    }
    auto* undo = new ui::Btn(
        grid_box, RESTORE_TEXT, [this] { restore(); }, ui::BtnKind::ghost, width, 36, 9, 10);
    undo->setAccessibleDescription(RESTORE_DESCRIPTION);
    place("restore", undo);
    // px(3) on every side of each button: the grid's own margin and twice that between.
    // The three columns share the width equally, the buttons filling their cells.
    grid->setContentsMargins(pad, pad, pad, pad);
    grid->setHorizontalSpacing(2 * pad);
    grid->setVerticalSpacing(2 * pad);
    for (auto& [key, b] : repair_btns) b->set_stretch(true);
    for (int c = 0; c < GRID_COLUMNS; ++c) grid->setColumnStretch(c, 1);
    return grid_box;
}

QWidget* CorvelinApp::_build_footer(QWidget* parent) {
    auto* footer = new QWidget(parent);
    ui::paint_bg(footer, ui::BG);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const bool admin = pc::platform::is_admin();
    const QString mark = QString::fromUtf8(admin ? "🛡️" : "⚠️");
    std::string who = std::string(admin ? "系統管理員" : "一般權限（修復會失敗）") + "\u3000帳號：" + _user();
    // Elevated with somebody else's password: say whose settings are judged.
    const pc::RunAs run_as = pc::run_as();
    if (run_as.other()) who += "\u3000⚠️ " + pc::run_as_note(run_as);
    const char* colour = admin && !run_as.other() ? ui::GREEN : ui::WARN;
    const QString text = mark + " " + QString::fromStdString(who);
    const ui::Font font = ui::f(9);
    const ui::SymbolLook look = ui::symbol_look(mark, font);
    if (look == ui::SymbolLook::fits) {
        lbl_user = _label(footer, text, colour, ui::BG, font);
    } else {
        // The mark as a picture one line high, or none rather than a box; the label keeps
        // the whole text for screen readers.
        if (look == ui::SymbolLook::too_tall) {
            auto* icon = _label(footer, "", colour, ui::BG, font);
            const QFontMetrics metrics(font);
            icon->setPixmap(ui::symbol_pixmap(mark, font, ui::qcolor(colour), metrics.height(),
                                              root->devicePixelRatioF()));
            row->addWidget(icon);
            row->addSpacing(metrics.horizontalAdvance(' '));
        }
        lbl_user = _label(footer, QString::fromStdString(who), colour, ui::BG, font);
        lbl_user->setAccessibleName(text);
    }
    row->addWidget(lbl_user);
    row->addStretch(1);
    btn_zoom_in = new ui::Btn(
        footer, "A+", [this] { _zoom(ui::ZOOM_STEP); }, ui::BtnKind::ghost, 40, 30, 9, 10);
    btn_zoom_out = new ui::Btn(
        footer, "A-", [this] { _zoom(-ui::ZOOM_STEP); }, ui::BtnKind::ghost, 40, 30, 9, 10);
    btn_zoom_in->setAccessibleName(ZOOM_IN_NAME);
    btn_zoom_in->setAccessibleDescription(ZOOM_IN_DESCRIPTION);
    btn_zoom_out->setAccessibleName(ZOOM_OUT_NAME);
    btn_zoom_out->setAccessibleDescription(ZOOM_OUT_DESCRIPTION);
    for (ui::Btn* b : {btn_zoom_in, btn_zoom_out}) {
        row->addSpacing(ui::px(2));
        row->addWidget(b);
        row->addSpacing(ui::px(2));
    }
    return footer;
}

}  // namespace corvelin
