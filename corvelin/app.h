// The program's one window: the check rows, the verdict, the printer list, the repair
// grid, the log and the footer, drawn from a model that background tasks fill through
// the message queue and that the repair dialogs act on.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "messages.h"
#include "one_click.h"
#include "printer_list.h"
#include "session.h"
#include "print_core/diagnosis.h"
#include "print_core/facts.h"

class QFrame;
class QLabel;
class QListWidget;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace deck_ui {
class Btn;
class LogBox;
}  // namespace deck_ui

namespace corvelin {

// The window's design size (before the zoom).
inline constexpr double DESIGN_WIDTH = 840;
inline constexpr double DESIGN_HEIGHT = 1040;

// Period of the message pump.
inline constexpr int PUMP_MS = 80;

// A check slower than this is told as slower than usual.
inline constexpr int USUAL_CHECK_SECONDS = 15;

// What keeps the window busy, for the seconds it shows.
enum class Work { none, check, repair, restore };

// The waiting texts with the seconds so far: the verdict card's during a check, the
// bar's during a repair or an undo.
std::string _checking_text(int seconds);
std::string _working_text(Work work, int seconds);

// One log line for the network probes of a check: how many were started so far, and at
// the end which of them did not answer.
std::string _probe_progress_text(int started);
std::string _probe_summary_text(int started, const std::vector<std::string>& silent);

struct Mark {
    const char* symbol;
    const char* colour;
};
// State -> symbol (mark_symbol) and colour.
Mark mark_for(print_core::CheckState state);

// The colour of a log line of this tag (nullptr: the plain text colour).
const char* log_colour(print_core::LogTag tag);

// The window's size for a screen: the zoom it lowered to fit, geometry and minimum size.
struct WindowFit {
    double zoom = 1.0;
    int width = 0, height = 0, x = 0, y = 0;
    int min_width = 0, min_height = 0;
};
// Lowers the zoom (set_zoom) when the design height does not fit the screen.
WindowFit _fit_window(int screen_w, int screen_h);

// The body of a check task (background thread): gathers and posts "log" and "diag".
void _check_worker(const std::shared_ptr<MessageQueue>& q, const Backend& backend, CheckFor purpose);

class CorvelinApp : public QObject {
public:
    // Builds the window on `root` (which owns it). With auto_check the first check
    // starts at once.
    explicit CorvelinApp(QWidget* root, bool auto_check = true, Backend backend = real_backend());
    ~CorvelinApp() override;

    // Model (GUI thread only).
    QWidget* root;
    std::shared_ptr<MessageQueue> q;
    // The state of the checks and repairs, and the one-click decisions.
    Session session;
    std::vector<std::string> shown;
    Backend backend;
    // The clock of the busy seconds and of a check's freshness (tests set their own).
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };

    // Widgets, replaced by each rebuild.
    QWidget* body = nullptr;
    deck_ui::LogBox* log = nullptr;
    PrinterList* lst = nullptr;
    QWidget* rows = nullptr;
    QFrame* verdict_box = nullptr;
    QLabel* lbl_verdict = nullptr;
    QLabel* lbl_user = nullptr;
    QLabel* lbl_busy = nullptr;  // between the two main buttons: the seconds of a repair
    QWidget* footer = nullptr;
    deck_ui::Btn* btn_check = nullptr;
    deck_ui::Btn* btn_fix = nullptr;
    deck_ui::Btn* btn_zoom_in = nullptr;
    deck_ui::Btn* btn_zoom_out = nullptr;
    std::map<std::string, deck_ui::Btn*> repair_btns;
    QTimer* _pump_job = nullptr;

    // Main window.
    void _build_body();
    void _render();
    void _render_printers();
    void _on_select();
    void _zoom(double delta);
    void _zoom_to(double value);
    void _set_busy(bool v);
    bool _on_close();  // true when the window may close
    static std::string _user();

    // Background tasks and the pump.
    void check(CheckFor purpose = CheckFor::report);
    void _on_diag(std::optional<print_core::Facts> f, CheckFor purpose);
    void _run(const print_core::RepairSteps& steps, std::optional<CheckFor> then,
              const std::string& target = "");
    void _on_ran(std::optional<CheckFor> then);
    void _start_restore();
    void _start_undo_offer();
    void _on_undo_offer(const print_core::LatestBackup& latest);
    void _on_question(const Message& m);
    void _pump();
    void _stop_pump();

    // Repair dialogs.
    void fix();
    void _confirm_plan();
    void _after_fix();
    void single(const std::string& key);
    void restore();

    // What the self-check and the tests read.
    std::string verdict_text() const;
    std::string verdict_colour() const;
    int row_count() const;
    std::vector<std::string> list_lines() const;
    std::vector<int> list_selection() const;
    std::string log_text() const;
    bool pump_pending() const;
    // Writes a line to the log in the colour of its tag.
    int _write(const std::string& text, print_core::LogTag tag = print_core::LogTag::none);
    // The text the verdict card shows now (the verdict, or the waiting text with its
    // seconds during a check).
    std::string busy_text() const;
    // Shows the seconds of the running task; the busy timer calls it every second.
    void _tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _handle(const Message& m);
    void _build_upper(QVBoxLayout* col);
    void _build_lower(QVBoxLayout* col);
    QWidget* _build_grid(QWidget* parent);
    QWidget* _build_footer(QWidget* parent);
    void _add_row(const print_core::CheckResult& c);
    void _build_footer_bar();
    void _install_shortcuts();
    void _fit_to_zoom(double old_zoom);
    void _apply_min_size();
    void _fit_list_height();
    void _update_zoom_buttons();
    void _hold_upper_height(bool hold);
    bool _progress_line(const Message& m);
    void _end_probe_line();

    // Holds body: content taller or wider than the window (a high zoom on a small
    // screen) scrolls instead of being squeezed over itself.
    QScrollArea* _view = nullptr;
    bool _pump_stopped = false;
    bool _outer_follow = true;   // the scroll area keeps its bottom in view
    bool _outer_moving = false;  // ...and is being moved by us, not by the user
    double _start_zoom = 1.0;
    int _list_line_h = 0;  // one line of the printer list, measured at each build  // the zoom the window fitted itself to; Ctrl+0 goes back
    // The busy seconds.
    Work _work = Work::none;
    std::chrono::steady_clock::time_point _busy_since{};
    QTimer* _busy_tick = nullptr;
    // The one log line that stands for the probes of the running check.
    int _probe_line = -1;
    int _probes = 0;
};

}  // namespace corvelin
