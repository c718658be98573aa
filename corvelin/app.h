// The program's one window: the check rows, the verdict, the printer list, the repair
// grid, the log and the footer, drawn from a model that background tasks fill through
// the message queue and that the repair dialogs act on.
#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "messages.h"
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

// Period of the message pump.
inline constexpr int PUMP_MS = 80;

inline constexpr const char* VERDICT_WAITING = "正在檢查…";
inline constexpr const char* VERDICT_IDLE = "按「開始檢查」看看哪裡卡住了。";
inline constexpr const char* VERDICT_CHECKING = "正在檢查…（大約 3～15 秒）";
inline constexpr const char* VERDICT_FAILED = "檢查失敗，請看下面的訊息。";

struct Mark {
    const char* symbol;
    const char* colour;
};
// State -> symbol and colour; an unknown state draws as "wait".
Mark mark_for(const std::string& state);

// The window's size for a screen: the zoom it lowered to fit, geometry and minimum size.
struct WindowFit {
    double zoom = 1.0;
    int width = 0, height = 0, x = 0, y = 0;
    int min_width = 0, min_height = 0;
};
// Lowers the zoom (set_zoom) when the design height does not fit the screen.
WindowFit _fit_window(int screen_w, int screen_h);

// The body of a check task (background thread): gathers and posts "log" and "diag".
void _check_worker(const std::shared_ptr<MessageQueue>& q, const Backend& backend,
                   const std::string& purpose);

class CorvelinApp : public QObject {
public:
    // Builds the window on `root` (which owns it). With auto_check the first check
    // starts at once.
    explicit CorvelinApp(QWidget* root, bool auto_check = true, Backend backend = real_backend());
    ~CorvelinApp() override;

    // Model (GUI thread only).
    QWidget* root;
    std::shared_ptr<MessageQueue> q;
    bool busy = false;
    std::optional<print_core::Facts> facts;
    std::string sel_name;
    std::vector<std::string> shown;
    std::vector<print_core::CheckResult> checks;
    std::string verdict;
    Backend backend;

    // Widgets, replaced by each rebuild.
    QWidget* body = nullptr;
    deck_ui::LogBox* log = nullptr;
    QListWidget* lst = nullptr;
    QWidget* rows = nullptr;
    QFrame* verdict_box = nullptr;
    QLabel* lbl_verdict = nullptr;
    QLabel* lbl_user = nullptr;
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
    void _set_busy(bool v);
    bool _on_close();  // true when the window may close
    static std::string _user();

    // Background tasks and the pump.
    void check(const std::string& purpose = "check");
    void _on_diag(std::optional<print_core::Facts> f, const std::string& purpose);
    void _run(const std::vector<std::string>& keys, const std::string& then, bool recheck = true,
              const std::string& target = "");
    void _on_ran(const std::string& then, bool recheck);
    void _start_restore();
    void _start_undo_offer();
    void _on_undo_offer(const print_core::LatestBackup& latest);
    void _pump();
    void _stop_pump();

    // Repair dialogs.
    void fix();
    void _confirm_plan(const std::vector<std::string>& plan);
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _handle(const Message& m);
    void _build_upper(QVBoxLayout* col);
    void _build_lower(QVBoxLayout* col);
    QWidget* _build_grid(QWidget* parent);
    QWidget* _build_footer(QWidget* parent);
    void _add_row(const print_core::CheckResult& c);

    // Holds body: content taller or wider than the window (a high zoom on a small
    // screen) scrolls instead of being squeezed over itself.
    QScrollArea* _view = nullptr;
    bool _pump_stopped = false;
};

}  // namespace corvelin
