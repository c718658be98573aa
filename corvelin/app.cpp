#include "app.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "deck_ui/btn.h"
#include "dialogs.h"
#include "deck_ui/layout.h"
#include "deck_ui/logbox.h"
#include "deck_ui/palette.h"
#include "deck_ui/scale.h"
#include "deck_ui/style.h"
#include "entry.h"
#include "printer_list.h"
#include "print_core/platform/platform.h"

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

WindowFit _fit_window(int screen_w, int screen_h) {
    const int available = screen_h - SCREEN_RESERVE;
    if (ui::px(DESIGN_H) > available) ui::set_zoom(static_cast<double>(available) / ui::px(DESIGN_H));
    const ui::WindowGeometry g = ui::_center_geometry(DESIGN_W, DESIGN_H, screen_w, screen_h);
    WindowFit fit;
    fit.zoom = ui::USER_ZOOM;
    fit.width = g.width;
    fit.height = g.height;
    fit.x = g.x;
    fit.y = g.y;
    fit.min_width = ui::px(MIN_W);
    fit.min_height = std::min(ui::px(MIN_H), available);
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
    root->resize(fit.width, fit.height);
    root->move(fit.x, fit.y);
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
    _build_body();
    _fit_to_zoom(old_zoom);
}

void CorvelinApp::_zoom_to(double value) {
    const double old_zoom = ui::USER_ZOOM;
    ui::set_zoom(value);
    if (std::abs(ui::USER_ZOOM - old_zoom) < 0.001) return;
    _build_body();
    _fit_to_zoom(old_zoom);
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
    auto natural = [&](double zoom) {
        return QSize(static_cast<int>(std::lround(DESIGN_W * ui::BASE_SCALE * zoom)),
                     static_cast<int>(std::lround(DESIGN_H * ui::BASE_SCALE * zoom)))
            .boundedTo(limit);
    };
    const QSize was_natural = natural(old_zoom), now_natural = natural(ui::USER_ZOOM);
    if (root->width() >= was_natural.width()) want.setWidth(std::max(want.width(), now_natural.width()));
    if (root->height() >= was_natural.height()) want.setHeight(std::max(want.height(), now_natural.height()));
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

void CorvelinApp::_set_busy(bool v) {
    session.busy = v;
    for (ui::Btn* b : {btn_fix, btn_check})
        if (b) b->set_enabled(!v);
    for (auto& [key, b] : repair_btns) b->set_enabled(!v);
    if (v && !_busy_tick->isActive()) {
        _busy_since = now();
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
    if (_work == Work::check && session.verdict == VERDICT_CHECKING)
        lbl_verdict->setText(QString::fromStdString(_checking_text(secs)));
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
    if (watched == root && event->type() == QEvent::Resize) _fit_list_height();
    return QObject::eventFilter(watched, event);
}

std::string CorvelinApp::_user() {
    for (const char* name : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        std::optional<std::string> v = pc::platform::get_env(name);
        if (v && !v->empty()) return *v;
    }
    return "?";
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
