#include "app.h"
#include "app_testing.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "corvelin/core/entry.h"
#include "corvelin/window/dialogs.h"
#include "corvelin/window/printer_list.h"
#include "deck_ui/btn.h"
#include "deck_ui/layout.h"
#include "deck_ui/logbox.h"
#include "deck_ui/palette.h"
#include "deck_ui/scale.h"
#include "deck_ui/style.h"
#include "print_core/diagnosis/policy.h"
#include "print_core/platform/env.h"
#include "print_core/platform/session.h"

namespace corvelin {

namespace ui = deck_ui;
namespace pc = print_core;

namespace {

constexpr double DESIGN_W = DESIGN_WIDTH;
constexpr double DESIGN_H = DESIGN_HEIGHT;
constexpr double MIN_W = 740;
constexpr double MIN_H = 720;
// Room left for the task bar and the window frame when fitting the height.
constexpr int SCREEN_RESERVE = 120;

// The window uses the icon of the program's own file; without one it keeps Qt's.
void _set_icon(QWidget* root) {
    QFileIconProvider icons;
    QIcon icon = icons.icon(QFileInfo(QCoreApplication::applicationFilePath()));
    if (!icon.isNull()) root->setWindowIcon(icon);
}

QScreen* _screen_of(QWidget* root) {
    QScreen* s = root->screen();
    return s ? s : QGuiApplication::primaryScreen();
}

QSize _screen_size(QWidget* root) {
    QScreen* s = _screen_of(root);
    return s ? s->geometry().size() : QSize(1024, 768);
}

// The screen's work area (without the task bar); the whole screen where it has none.
QRect _work_area(QWidget* root) {
    QScreen* s = _screen_of(root);
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

const char* const CLOSE_REFUSED = "還在處理中，請等它跑完再關。";
const char* const CLOSE_REFUSED_TITLE = "請稍等";
const char* const CLOSE_REFUSED_TEXT = "還在處理中，請等它跑完再關。\n\n修到一半就關掉，設定可能會停在一半。";

}  // namespace

const char* log_colour(pc::LogTag tag) {
    switch (tag) {
    case pc::LogTag::cmd:
        return ui::GOLD;
    case pc::LogTag::dim:
        return ui::TEXT_FAINT;
    case pc::LogTag::ok:
        return ui::GREEN;
    case pc::LogTag::warn:
        return ui::WARN;
    case pc::LogTag::err:
        return ui::ERR;
    case pc::LogTag::none:
        break;
    }
    return nullptr;
}

namespace {

// The zoom at which a design size fits the available room, or 1.0 where it fits already.
double _zoom_to_fit(double w, double h, int avail_w, int avail_h) {
    double z = 1.0;
    if (ui::BASE_SCALE * h > avail_h) z = std::min(z, avail_h / (ui::BASE_SCALE * h));
    if (ui::BASE_SCALE * w > avail_w) z = std::min(z, avail_w / (ui::BASE_SCALE * w));
    return std::clamp(z, ui::ZOOM_MIN, ui::ZOOM_MAX);
}

}  // namespace

WindowFit _fit_window(int screen_w, int screen_h) {
    const int available = screen_h - SCREEN_RESERVE;
    WindowFit fit;
    const double one = _zoom_to_fit(0, DESIGN_H, screen_w, available);
    const double two = _zoom_to_fit(WIDE_WIDTH, WIDE_HEIGHT, screen_w - 40, available);
    // One column while the screen holds its design height; else whichever shows more.
    fit.two_columns = ui::px(DESIGN_H) > available && two > one + 0.001;
    if (fit.two_columns || ui::px(DESIGN_H) > available) ui::set_zoom(fit.two_columns ? two : one);
    const double w = fit.two_columns ? WIDE_WIDTH : DESIGN_W, h = fit.two_columns ? WIDE_HEIGHT : DESIGN_H;
    const ui::WindowGeometry g = ui::_center_geometry(w, h, screen_w, screen_h);
    fit.zoom = ui::USER_ZOOM;
    fit.width = g.width;
    fit.height = g.height;
    fit.x = g.x;
    fit.y = g.y;
    fit.min_width = fit.two_columns ? std::min(g.width, ui::px(WIDE_WIDTH)) : ui::px(MIN_W);
    fit.min_height = std::min(ui::px(fit.two_columns ? WIDE_HEIGHT : MIN_H), available);
    return fit;
}

CorvelinApp::CorvelinApp(QWidget* root_, bool auto_check, Backend backend_)
    : QObject(root_), root(root_), q(std::make_shared<MessageQueue>()), backend(std::move(backend_)) {
    ui::init_scaling(root);
    root->setWindowTitle(QString::fromStdString(APP_TITLE));
    ui::paint_bg(root, ui::BG);
    _set_icon(root);

    const QSize screen = _screen_size(root);
    const WindowFit fit = _fit_window(screen.width(), screen.height());
    _start_zoom = fit.zoom;
    _wide_screen = fit.two_columns;
    root->resize(fit.width, fit.height);
    // The fit is worked out in the screen's own coordinates; a second screen starts
    // elsewhere on the desktop.
    const QScreen* on = _screen_of(root);
    root->move((on ? on->geometry().topLeft() : QPoint(0, 0)) + QPoint(fit.x, fit.y));
    root->setMinimumSize(fit.min_width, fit.min_height);
    root->installEventFilter(this);

    session.reset(auto_check);

    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);
    _view = new QScrollArea(root);
    _view->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside, not the area
    _view->setFrameShape(QFrame::NoFrame);
    _view->setWidgetResizable(true);
    ui::paint_bg(_view->viewport(), ui::BG);
    // Style sheets on the bars alone: one on the area would restyle every widget inside.
    _view->verticalScrollBar()->setStyleSheet(ui::scrollbar_style());
    _view->horizontalScrollBar()->setStyleSheet(ui::scrollbar_style());
    root_layout->addWidget(_view, 1);
    // Content taller than the window (a high zoom on a small screen) is scrolled so that
    // its bottom, where the log's newest line is, stays in view, until the user scrolls
    // it elsewhere; back at the bottom, it follows again.
    QScrollBar* outer = _view->verticalScrollBar();
    connect(outer, &QScrollBar::rangeChanged, this, [this, outer] {
        if (!_outer_follow) return;
        _outer_moving = true;
        outer->setValue(outer->maximum());
        _outer_moving = false;
    });
    connect(outer, &QScrollBar::valueChanged, this, [this, outer](int v) {
        if (!_outer_moving) _outer_follow = v >= outer->maximum();
    });
    _busy_tick = new QTimer(this);
    _busy_tick->setInterval(1000);
    connect(_busy_tick, &QTimer::timeout, this, [this] { _tick(); });
    _build_body();
    _apply_min_size();
    _start_size = root->size().expandedTo(root->minimumSize());
    _install_shortcuts();
    // A control reached with Tab is scrolled into view when the content is taller than
    // the window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && body && body->isAncestorOf(now)) _view->ensureWidgetVisible(now, 0, ui::px(8));
    });

    _pump_job = new QTimer(this);
    _pump_job->setSingleShot(true);
    connect(_pump_job, &QTimer::timeout, this, [this] { _pump(); });
    _pump();

    if (auto_check) check();
}

CorvelinApp::~CorvelinApp() { _stop_pump(); }

void CorvelinApp::_zoom(double delta) {
    const double old_zoom = ui::USER_ZOOM;
    if (!ui::bump_zoom(delta)) return;
    _rebuild_for_zoom(old_zoom);
}

void CorvelinApp::_zoom_to(double value) {
    const double old_zoom = ui::USER_ZOOM;
    ui::set_zoom(value);
    if (std::abs(ui::USER_ZOOM - old_zoom) < 0.001) return;
    _rebuild_for_zoom(old_zoom);
}

// The rebuilt window keeps the user's place: the control that had the keyboard focus
// has it again (its new self), in view, and the log shows its newest line.
void CorvelinApp::_rebuild_for_zoom(double old_zoom) {
    const FocusSpot spot = _focus_spot();
    _build_body();
    _fit_to_zoom(old_zoom);
    _outer_follow = true;
    QWidget* w = _widget_at(spot);
    if (!w) return;
    w->setFocus(Qt::OtherFocusReason);
    // Laid out only once the event loop runs: then scroll it into view.
    QTimer::singleShot(0, w, [this, w] {
        if (body && body->isAncestorOf(w)) _view->ensureWidgetVisible(w, 0, ui::px(8));
    });
}

CorvelinApp::FocusSpot CorvelinApp::_focus_spot() const {
    QWidget* w = QApplication::focusWidget();
    if (!w) return {};
    if (w == btn_check) return {FocusSpot::check, ""};
    if (w == btn_fix) return {FocusSpot::fix, ""};
    if (w == lst) return {FocusSpot::list, ""};
    if (log && w == log->txt) return {FocusSpot::log, ""};
    if (w == btn_zoom_in) return {FocusSpot::zoom_in, ""};
    if (w == btn_zoom_out) return {FocusSpot::zoom_out, ""};
    for (const auto& [key, b] : repair_btns)
        if (w == b) return {FocusSpot::repair, key};
    return {};
}

QWidget* CorvelinApp::_widget_at(const FocusSpot& spot) const {
    switch (spot.what) {
    case FocusSpot::none:
        return nullptr;
    case FocusSpot::check:
        return btn_check;
    case FocusSpot::fix:
        return btn_fix;
    case FocusSpot::list:
        return lst;
    case FocusSpot::log:
        return log->txt;
    case FocusSpot::zoom_in:
    case FocusSpot::zoom_out: {
        // A zoom button at its limit takes no focus: the other one has it.
        ui::Btn* b = spot.what == FocusSpot::zoom_in ? btn_zoom_in : btn_zoom_out;
        return b->enabled() ? b : (b == btn_zoom_in ? btn_zoom_out : btn_zoom_in);
    }
    case FocusSpot::repair: {
        auto it = repair_btns.find(spot.key);
        return it == repair_btns.end() ? nullptr : it->second;
    }
    }
    return nullptr;
}

void CorvelinApp::_install_shortcuts() {
    auto add = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* s = new QShortcut(keys, root);
        connect(s, &QShortcut::activated, this, std::move(action));
    };
    add(QKeySequence(Qt::Key_F5), [this] { check(); });
    add(QKeySequence::Undo, [this] { restore(); });
    add(QKeySequence::ZoomIn, [this] { _zoom(ui::ZOOM_STEP); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { _zoom(ui::ZOOM_STEP); });
    add(QKeySequence::ZoomOut, [this] { _zoom(-ui::ZOOM_STEP); });
    add(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { _zoom_to(_start_zoom); });
}

// The window follows the zoom: its size scales with it within the screen's work area
// (as the start-up fit limits it), never below what the content needs, and it is moved
// back onto the work area where it would stick out. A maximised window keeps its size.
void CorvelinApp::_fit_to_zoom(double old_zoom) {
    const QRect area = _work_area(root);
    const QSize limit(area.width() - 40, area.height() - 80);
    _apply_min_size();
    if (root->isMaximized() || root->isFullScreen()) return;
    const double k = ui::USER_ZOOM / old_zoom;
    QSize want(static_cast<int>(std::lround(root->width() * k)), static_cast<int>(std::lround(root->height() * k)));
    // A window at least at its design size (as the screen allowed) stays so: scaling a
    // size that the screen had capped would otherwise shrink it below the content.
    const double design_w = _two_columns ? WIDE_WIDTH : DESIGN_W, design_h = _two_columns ? WIDE_HEIGHT : DESIGN_H;
    auto natural = [&](double zoom) {
        return QSize(static_cast<int>(std::lround(design_w * ui::BASE_SCALE * zoom)),
                     static_cast<int>(std::lround(design_h * ui::BASE_SCALE * zoom)))
            .boundedTo(limit);
    };
    const QSize was_natural = natural(old_zoom), now_natural = natural(ui::USER_ZOOM);
    if (root->width() >= was_natural.width()) want.setWidth(std::max(want.width(), now_natural.width()));
    if (root->height() >= was_natural.height()) want.setHeight(std::max(want.height(), now_natural.height()));
    // Back at the starting zoom, back at the starting size: steps up and down round off.
    if (std::abs(ui::USER_ZOOM - _start_zoom) < 0.001 && _start_size.isValid()) want = _start_size;
    want = want.boundedTo(limit).expandedTo(root->minimumSize());
    root->resize(want);
    const QRect frame = root->frameGeometry();
    const int extra_w = frame.width() - root->width(), extra_h = frame.height() - root->height();
    const int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - want.width() - extra_w));
    const int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - want.height() - extra_h));
    if (x != frame.x() || y != frame.y()) root->move(x, y);
}

// The smallest window that shows the content without scrolling at the current zoom, and
// never less than the design minimum; a smaller work area caps it (the content then
// scrolls, the footer with the zoom buttons stays in view).
void CorvelinApp::_apply_min_size() {
    const QRect area = _work_area(root);
    const QSize limit(area.width() - 40, area.height() - 80);
    const QSize content = body->minimumSizeHint();
    const QSize need(std::max(content.width(), ui::px(MIN_W)),
                     std::max(content.height() + footer->sizeHint().height(), std::min(ui::px(MIN_H), limit.height())));
    root->setMinimumSize(need.boundedTo(limit));
}

// A repair this PC's administrator forbids (after a check that read the policy): its button
// is off, and its tooltip and its description for screen readers say why.
void CorvelinApp::_show_repair_buttons(bool busy) {
    if (auto it = repair_btns.find("restore"); it != repair_btns.end()) it->second->set_enabled(!busy);
    for (const pc::Repair& r : pc::repair_catalogue()) {
        auto it = repair_btns.find(std::string(pc::to_string(r.id)));
        if (it == repair_btns.end()) continue;
        ui::Btn* b = it->second;
        const bool off = session.facts && pc::repair_forbidden(*session.facts, r.id);
        b->set_enabled(!busy && !off);
        b->setToolTip(off ? QString::fromStdString(pc::forbidden_text(r)) : QString());
        b->setAccessibleDescription(QString::fromStdString(off ? pc::forbidden_text(r) : r.hint));
    }
}

// 一鍵修復 is gold, the look that says "press me", while it may repair something: before
// a check, after one that failed, or when the last check planned repairs. After a check
// that found all normal, or only what none of our repairs reaches, it looks like
// 開始檢查; pressed, it still says why there is nothing to run.
void CorvelinApp::_show_fix_look() {
    const bool nothing_to_repair = session.facts && session.fix_start() != FixStart::confirm;
    btn_fix->set_kind(nothing_to_repair ? ui::BtnKind::ghost : ui::BtnKind::primary);
}

void CorvelinApp::_set_busy(bool v) {
    session.busy = v;
    for (ui::Btn* b : {btn_fix, btn_check})
        if (b) b->set_enabled(!v);
    if (btn_fix) _show_fix_look();
    _show_repair_buttons(v);
    if (v && !_busy_tick->isActive()) {
        _busy_since = now();
        _waited_logged = 0;
        _busy_tick->start();
    } else if (!v) {
        _busy_tick->stop();
        _work = Work::none;
    }
    _tick();
}

// The seconds of the running task: in the verdict card during a check, beside the main
// buttons during a repair or an undo.
void CorvelinApp::_tick() {
    if (!lbl_verdict || !lbl_busy) return;
    const int secs = session.busy ? static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now() - _busy_since).count()) : 0;
    const bool long_read = session.busy && _work == Work::check && secs > USUAL_CHECK_SECONDS && _reading && *_reading;
    if (btn_stop_wait) btn_stop_wait->setVisible(long_read);
    if (_work == Work::check && session.verdict == VERDICT_CHECKING) {
        lbl_verdict->setText(QString::fromStdString(_checking_text(secs)));
        // A tick may come late on a loaded machine: the line of each step is written once.
        const int step = secs / WAIT_LOG_SECONDS * WAIT_LOG_SECONDS;
        if (step > _waited_logged) {
            if (std::optional<std::string> line = _waiting_log_text(step)) _write(*line, pc::LogTag::dim);
            _waited_logged = step;
        }
    }
    lbl_busy->setText(QString::fromStdString(_work == Work::check ? "" : _working_text(_work, secs)));
}

std::string CorvelinApp::busy_text() const { return lbl_verdict->text().toStdString(); }

bool CorvelinApp::_on_close() {
    if (session.busy) {
        _write(CLOSE_REFUSED, pc::LogTag::warn);
        show_note(root, CLOSE_REFUSED_TITLE, CLOSE_REFUSED_TEXT);
        return false;
    }
    _stop_pump();
    return true;
}

bool CorvelinApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root && event->type() == QEvent::Close && !_on_close()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

std::string CorvelinApp::_user() {
    for (const char* name : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        std::optional<std::string> v = pc::platform::get_env(name);
        if (v && !v->empty()) return *v;
    }
    // None set (a service, a scheduled task, a stripped environment): ask the system.
    const std::string account = pc::platform::process_user();
    return account.empty() ? "?" : account;
}

std::string CorvelinApp::verdict_text() const { return lbl_verdict->text().toStdString(); }

std::string CorvelinApp::verdict_colour() const {
    return lbl_verdict->palette().color(QPalette::WindowText).name().toStdString();
}

int CorvelinApp::row_count() const {
    return static_cast<int>(rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
}

std::vector<std::string> CorvelinApp::list_lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < lst->count(); ++i) lines.push_back(lst->item(i)->text().toStdString());
    return lines;
}

std::vector<int> CorvelinApp::list_selection() const {
    std::vector<int> sel;
    for (int i = 0; i < lst->count(); ++i)
        if (lst->item(i)->isSelected()) sel.push_back(i);
    return sel;
}

std::string CorvelinApp::log_text() const { return log->text(); }

int CorvelinApp::_write(const std::string& text, pc::LogTag tag) { return log->write(text, log_colour(tag)); }

bool CorvelinApp::pump_pending() const { return _pump_job && _pump_job->isActive(); }

}  // namespace corvelin
