// The program's one window: the check rows, the verdict, the printer list, the repair
// grid, the log and the footer, drawn from a model that background tasks fill through
// the message queue and that the repair dialogs act on.
#pragma once

#include <QObject>
#include <QSize>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvelin/core/one_click.h"
#include "corvelin/core/session.h"
#include "corvelin/window/backend.h"
#include "corvelin/window/messages.h"
#include "corvelin/window/printer_list.h"
#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/facts.h"
#include "print_core/model/repair_id.h"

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

// What keeps the window busy, for the seconds it shows.
enum class Work { none, check, repair, restore };

class CorvelinApp : public QObject {
public:
    // Builds the window on `root` (which owns it) over `backend`. With auto_check the first
    // check starts at once.
    CorvelinApp(QWidget* root, bool auto_check, Backend backend);
    ~CorvelinApp() override;

    // What the buttons, the keys and the self-check start.
    void check(CheckFor purpose = CheckFor::report);
    // Ends a long check's wait as a time-out: its reads go on unseen and their late
    // answer is dropped; nothing was changed. Offered once only reads are left.
    void stop_waiting();
    void fix();
    void single(print_core::RepairId id);
    void restore();

    // What the self-check reads.
    std::string verdict_text() const;
    int row_count() const;
    std::vector<std::string> list_lines() const;
    std::vector<int> list_selection() const;
    std::string log_text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tests' and the self-check's way to the model, the widgets and the handlers
    // (app_testing.h).
    friend struct AppTesting;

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
    deck_ui::Btn* btn_stop_wait = nullptr;  // in the verdict card while a check waits long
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
    void _show_repair_buttons(bool busy);
    bool _on_close();  // true when the window may close
    static std::string _user();

    // Background tasks and the pump.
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
    bool pump_pending() const;

    // Repair dialogs.
    void _confirm_plan();
    void _after_fix();

    // The verdict card's colour.
    std::string verdict_colour() const;
    // Writes a line to the log in the colour of its tag.
    int _write(const std::string& text, print_core::LogTag tag = print_core::LogTag::none);
    // The text the verdict card shows now (the verdict, or the waiting text with its
    // seconds during a check).
    std::string busy_text() const;
    // Shows the seconds of the running task; the busy timer calls it every second.
    void _tick();

    // A control by what it is, so that its rebuilt self can be found again.
    struct FocusSpot {
        enum What { none, check, fix, list, log, zoom_in, zoom_out, repair } what = none;
        std::string key;  // the repair's key
    };
    FocusSpot _focus_spot() const;
    QWidget* _widget_at(const FocusSpot& spot) const;
    void _rebuild_for_zoom(double old_zoom);
    void _handle(const Message& m);
    void _build_heading(QVBoxLayout* col);
    void _build_checks(QVBoxLayout* col);
    void _build_bar(QVBoxLayout* col);
    void _build_lists(QVBoxLayout* col);
    QWidget* _build_grid(QWidget* parent);
    QWidget* _build_footer(QWidget* parent);
    void _add_row(const print_core::CheckResult& c);
    void _build_footer_bar();
    void _install_shortcuts();
    void _fit_to_zoom(double old_zoom);
    void _apply_min_size();
    void _fit_list_height();
    void _show_fix_look();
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
    bool _wide_screen = false;  // the screen was too low for one column at the start
    bool _two_columns = false;  // ...and the current zoom still fits two side by side
    double _start_zoom = 1.0;   // the zoom the window fitted itself to; Ctrl+0 goes back
    QSize _start_size;          // ...and the size it had then
    int _list_line_h = 0;       // one line of the printer list, measured at each build
    // The busy seconds.
    Work _work = Work::none;
    std::chrono::steady_clock::time_point _busy_since{};
    int _waited_logged = 0;  // the seconds of the last waiting line in the log
    bool _verdict_in_log = false;  // the last check's verdict is a line of the log
    QTimer* _busy_tick = nullptr;
    // The one log line that stands for the probes of the running check.
    int _check_no = 0;  // the check whose messages count; earlier ones were given up
    std::shared_ptr<std::atomic<bool>> _reading;  // the running check only reads now
    int _probe_line = -1;
    int _probes = 0;
    std::string _probe_first_text;
};

}  // namespace corvelin
