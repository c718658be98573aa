#include "app.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "deck_ui/btn.h"
#include "deck_ui/layout.h"
#include "deck_ui/logbox.h"
#include "deck_ui/palette.h"
#include "deck_ui/scale.h"
#include "deck_ui/style.h"
#include "entry.h"
#include "print_core/platform.h"

namespace corvelin {

namespace ui = deck_ui;
namespace pc = print_core;

namespace {

constexpr double DESIGN_W = 840;
constexpr double DESIGN_H = 1040;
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

QSize _screen_size(QWidget* root) {
    QScreen* s = root->screen();
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

}  // namespace

Mark mark_for(const std::string& state) {
    if (state == pc::OK) return {"✔", ui::GREEN};
    if (state == pc::WARN) return {"⚠", ui::WARN};
    if (state == pc::FAIL) return {"✘", ui::ERR};
    if (state == pc::SKIP) return {"－", ui::TEXT_FAINT};
    return {"…", ui::TEXT_DIM};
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
    root->resize(fit.width, fit.height);
    root->move(fit.x, fit.y);
    root->setMinimumSize(fit.min_width, fit.min_height);
    root->installEventFilter(this);

    const char* state = auto_check ? "wait" : pc::SKIP;
    for (const auto& t : pc::CHECK_TITLES) checks.push_back({t.key, t.title, state, ""});
    verdict = auto_check ? VERDICT_WAITING : VERDICT_IDLE;

    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    _view = new QScrollArea(root);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setWidgetResizable(true);
    ui::paint_bg(_view->viewport(), ui::BG);
    // Style sheets on the bars alone: one on the area would restyle every widget inside.
    _view->verticalScrollBar()->setStyleSheet(ui::scrollbar_style());
    _view->horizontalScrollBar()->setStyleSheet(ui::scrollbar_style());
    root_layout->addWidget(_view);
    _build_body();

    _pump_job = new QTimer(this);
    _pump_job->setSingleShot(true);
    connect(_pump_job, &QTimer::timeout, this, [this] { _pump(); });
    _pump();

    if (auto_check) check();
}

CorvelinApp::~CorvelinApp() { _stop_pump(); }

void CorvelinApp::_zoom(double delta) {
    if (ui::bump_zoom(delta)) _build_body();
}

void CorvelinApp::_set_busy(bool v) {
    busy = v;
    for (ui::Btn* b : {btn_fix, btn_check})
        if (b) b->set_enabled(!v);
    for (auto& [key, b] : repair_btns) b->set_enabled(!v);
}

bool CorvelinApp::_on_close() {
    if (busy) {
        log->write("還在處理中，請等它跑完再關。", "warn");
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

bool CorvelinApp::pump_pending() const { return _pump_job && _pump_job->isActive(); }

}  // namespace corvelin
