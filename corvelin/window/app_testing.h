// The window beyond app.h: what its own sources (app.cpp, app_body.cpp, app_render.cpp,
// tasks.cpp, repair_dialogs.cpp) share, and AppTesting, the way the tests and the
// self-check reach its model, widgets and handlers.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvelin/window/app.h"

namespace corvelin {

// The window's design size (before the zoom): one column, sections stacked.
inline constexpr double DESIGN_WIDTH = 840;
inline constexpr double DESIGN_HEIGHT = 1040;
// Two columns for screens too low for one (a 1366 x 768 laptop): the checks, the verdict
// and the main buttons at the left, the printer list, the repairs and the log at the right.
inline constexpr double WIDE_WIDTH = 1300;
inline constexpr double WIDE_HEIGHT = 640;

// A check slower than this is told as slower than usual.
inline constexpr int USUAL_CHECK_SECONDS = 15;
// How often a long wait writes a line to the log.
inline constexpr int WAIT_LOG_SECONDS = 15;

// The log line of a check the user stopped waiting for.
inline constexpr const char* STOP_WAITING_LOG = "\u3000不等了：這次檢查算逾時，沒有改任何設定。";

// The waiting texts with the seconds so far: the verdict card's during a check, the
// bar's during a repair or an undo.
std::string _checking_text(int seconds);
std::string _working_text(Work work, int seconds);
// The log line of a long check at these seconds, every WAIT_LOG_SECONDS past the usual time.
std::optional<std::string> _waiting_log_text(int seconds);

// The log line for the network probes of a check at its end: how many were started, and
// which of them did not answer.
std::string _probe_summary_text(int started, const std::vector<std::string>& silent);

// The colour of a log line of this tag (nullptr: the plain text colour).
const char* log_colour(print_core::LogTag tag);

// The window's size for a screen: the zoom it lowered to fit, geometry and minimum size.
struct WindowFit {
    bool two_columns = false;
    double zoom = 1.0;
    int width = 0, height = 0, x = 0, y = 0;
    int min_width = 0, min_height = 0;
};
// Lowers the zoom (set_zoom) when the design height does not fit the screen; where the
// two columns fit at a larger zoom than the one column, they are chosen.
WindowFit _fit_window(int screen_w, int screen_h);

// The window's insides, for tests and the self-check: what they set up, look at and call
// beyond the public interface.
struct AppTesting {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The model.
    static QWidget* root(const CorvelinApp& a) { return a.root; }
    static std::shared_ptr<MessageQueue>& q(CorvelinApp& a) { return a.q; }
    static Session& session(CorvelinApp& a) { return a.session; }
    static std::vector<std::string>& shown(CorvelinApp& a) { return a.shown; }
    static Backend& backend(CorvelinApp& a) { return a.backend; }
    static Clock& now(CorvelinApp& a) { return a.now; }

    // The widgets of the current build.
    static QWidget* body(const CorvelinApp& a) { return a.body; }
    static deck_ui::LogBox* log(const CorvelinApp& a) { return a.log; }
    static PrinterList* lst(const CorvelinApp& a) { return a.lst; }
    static QWidget* rows(const CorvelinApp& a) { return a.rows; }
    static QFrame* verdict_box(const CorvelinApp& a) { return a.verdict_box; }
    static QLabel* lbl_verdict(const CorvelinApp& a) { return a.lbl_verdict; }
    static QLabel* lbl_user(const CorvelinApp& a) { return a.lbl_user; }
    static QLabel* lbl_busy(const CorvelinApp& a) { return a.lbl_busy; }
    static deck_ui::Btn* btn_check(const CorvelinApp& a) { return a.btn_check; }
    static deck_ui::Btn* btn_fix(const CorvelinApp& a) { return a.btn_fix; }
    static deck_ui::Btn* btn_zoom_in(const CorvelinApp& a) { return a.btn_zoom_in; }
    static deck_ui::Btn* btn_zoom_out(const CorvelinApp& a) { return a.btn_zoom_out; }
    static deck_ui::Btn* btn_stop_wait(const CorvelinApp& a) { return a.btn_stop_wait; }
    static const std::map<std::string, deck_ui::Btn*>& repair_btns(const CorvelinApp& a) { return a.repair_btns; }

    // What the window shows.
    static std::string verdict_colour(const CorvelinApp& a) { return a.verdict_colour(); }
    static std::string busy_text(const CorvelinApp& a) { return a.busy_text(); }
    static bool pump_pending(const CorvelinApp& a) { return a.pump_pending(); }
    static std::string user() { return CorvelinApp::_user(); }

    // The handlers.
    static void render(CorvelinApp& a) { a._render(); }
    static void on_select(CorvelinApp& a) { a._on_select(); }
    static void zoom(CorvelinApp& a, double delta) { a._zoom(delta); }
    static void zoom_to(CorvelinApp& a, double value) { a._zoom_to(value); }
    static void set_busy(CorvelinApp& a, bool v) { a._set_busy(v); }
    static void tick(CorvelinApp& a) { a._tick(); }
    static int write(CorvelinApp& a, const std::string& text, print_core::LogTag tag = print_core::LogTag::none) {
        return a._write(text, tag);
    }
    static void on_diag(CorvelinApp& a, std::optional<print_core::Facts> f, CheckFor purpose) {
        a._on_diag(std::move(f), purpose);
    }
    static void run(CorvelinApp& a, const print_core::RepairSteps& steps, std::optional<CheckFor> then,
                    const std::string& target = "") {
        a._run(steps, then, target);
    }
    static void pump(CorvelinApp& a) { a._pump(); }
    static void stop_pump(CorvelinApp& a) { a._stop_pump(); }
};

}  // namespace corvelin
