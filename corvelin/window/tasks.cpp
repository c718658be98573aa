// Background tasks and the message pump. A task never touches the window: it posts
// messages (log lines, a check's end, a run's end); the pump hands them to the window on
// the GUI thread.
#include <QFrame>
#include <QTimer>
#include <exception>
#include <future>

#include "corvelin/core/repair_texts.h"
#include "corvelin/core/visible.h"
#include "corvelin/window/app.h"
#include "corvelin/window/app_testing.h"
#include "corvelin/window/dialogs.h"
#include "deck_ui/logbox.h"
#include "print_core/diagnosis/report.h"
#include "print_core/platform/process.h"
#include "print_core/repair/lock.h"
#include "print_core/spooler/marks.h"
#include "print_core/spooler/service.h"
#include "print_core/util/fill.h"
#include "print_core/util/text.h"

namespace corvelin {

namespace pc = print_core;

namespace {

// Period of the message pump.
constexpr int PUMP_MS = 80;

// The longest a check waits for Windows (the snapshot query's time-out).
constexpr int CHECK_LIMIT_SECONDS = 90;

pc::LogFn _poster(const std::shared_ptr<MessageQueue>& q) {
    return [q](const std::string& text, pc::LogTag tag) { q->post(Message::log(text, tag)); };
}

// A question of the running repair: asked on the GUI thread, the task waits for the answer.
pc::AskFn _asker(const std::shared_ptr<MessageQueue>& q) {
    return [q](const std::string& question) {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> said = answer->get_future();
        q->post(Message::ask(question, std::move(answer)));
        return said.get();
    };
}

// The progress text gather gives for each network printer it starts to probe.
const std::string PROBE_PREFIX = "\u3000測試網路印表機 ";
// Names of printers that did not answer, at most this many in the summary line.
constexpr std::size_t SILENT_NAMES = 5;

std::string _what(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

std::string _checking_text(int seconds) {
    if (seconds < 1) return VERDICT_CHECKING;
    if (seconds <= USUAL_CHECK_SECONDS) return pc::fill("%s　已 %d 秒", {VERDICT_CHECKING, std::to_string(seconds)});
    return pc::fill("正在檢查…已 %d 秒（比平常久：Windows 回得很慢，最多等 %d 秒）",
                    {std::to_string(seconds), std::to_string(CHECK_LIMIT_SECONDS)});
}

std::optional<std::string> _waiting_log_text(int seconds) {
    if (seconds <= USUAL_CHECK_SECONDS || seconds % WAIT_LOG_SECONDS != 0) return std::nullopt;
    return pc::fill("\u3000還在等 Windows 回應…已 %d 秒（最多等 %d 秒）",
                    {std::to_string(seconds), std::to_string(CHECK_LIMIT_SECONDS)});
}

std::string _working_text(Work work, int seconds) {
    const char* what = work == Work::repair ? "正在修復…" : work == Work::restore ? "正在還原…" : "";
    if (!*what) return "";
    return pc::fill("%s已 %d 秒", {what, std::to_string(seconds)});
}

namespace {

// The log line for the network probes of a check while it runs: how many were started so far.
std::string _probe_progress_text(int started) {
    return pc::fill("%s%d 台…", {PROBE_PREFIX, std::to_string(started)});
}

}  // namespace

std::string _probe_summary_text(int started, const std::vector<std::string>& silent) {
    if (silent.empty()) return pc::fill("%s%d 台：都連得到", {PROBE_PREFIX, std::to_string(started)});
    std::vector<std::string> names(silent.begin(), silent.begin() + std::min(silent.size(), SILENT_NAMES));
    const std::string more = silent.size() > SILENT_NAMES ? " 等" : "";
    return pc::fill("%s%d 台：%d 台沒有回應（%s%s）",
                    {PROBE_PREFIX, std::to_string(started), std::to_string(silent.size()), pc::join(names, "、"), more});
}

namespace {

// The body of a check task (background thread): gathers and posts "log" and "diag", each
// marked with the check's number; sets `reading` once only reads are left to do. With the
// last check's facts, `previous`, it re-checks through the backend's regather.
void _check_worker(const std::shared_ptr<MessageQueue>& q, const Backend& backend, CheckFor purpose, int check_no,
                   const std::shared_ptr<std::atomic<bool>>& reading, const std::optional<pc::Facts>& previous) {
    auto post = [&](Message m) {
        m.check_no = check_no;
        q->post(std::move(m));
    };
    std::optional<pc::Facts> f;
    try {
        // A repair killed between stopping and starting the spooler is finished first;
        // the note of a run still going (it holds the lock) is its own.
        if (const pc::RepairLock lock = pc::take_repair_lock(backend.system, "修復"); !lock.busy)
            pc::finish_interrupted_repair(backend.system, [&](const std::string& text, pc::LogTag tag) {
                post(Message::log(text, tag));
            });
        else if (pc::read_in_progress(backend.system.backup_dir))
            post(Message::log(lock.busy_text, pc::LogTag::warn));
        if (reading) *reading = true;
        auto progress = [&](const std::string& text) { post(Message::log("\u3000" + text, pc::LogTag::dim)); };
        f = previous && backend.regather ? backend.regather(progress, *previous) : backend.gather(progress);
    } catch (...) {
        post(Message::log(CHECK_ERROR_LOG + _what(std::current_exception()), pc::LogTag::err));
        f.reset();
    }
    post(Message::diag(std::move(f), purpose));
}

}  // namespace

void CorvelinApp::check(CheckFor purpose) {
    if (session.busy) return;
    _work = Work::check;
    _set_busy(true);
    session.begin_check();
    _verdict_in_log = false;
    _probe_line = -1;
    _probes = 0;
    _hold_upper_height(true);
    _render();
    _write(CHECK_START_LOG, pc::LogTag::cmd);
    _reading = std::make_shared<std::atomic<bool>>(false);
    pc::platform::run_detached(
        [q = q, backend = backend, purpose, no = ++_check_no, reading = _reading, previous = session.facts] {
            _check_worker(q, backend, purpose, no, reading, previous);
        });
}

void CorvelinApp::stop_waiting() {
    if (!session.busy || _work != Work::check || !_reading || !*_reading) return;
    ++_check_no;  // what the given-up check still sends is dropped
    _write(STOP_WAITING_LOG, pc::LogTag::warn);
    _on_diag(std::nullopt, CheckFor::report);
}

// While a check runs its rows and the verdict card keep the height they had, so that
// nothing below them moves under the pointer; the result may then change it.
void CorvelinApp::_hold_upper_height(bool hold) {
    rows->setMinimumHeight(hold ? rows->height() : 0);
    verdict_box->setMinimumHeight(hold ? verdict_box->height() : 0);
}

// The network probes of a check come as one line each; the log shows one line that
// counts them, and at the end of the check which of them did not answer.
bool CorvelinApp::_progress_line(const Message& m) {
    if (_work != Work::check || m.tag != pc::LogTag::dim || !pc::starts_with(m.text, PROBE_PREFIX)) return false;
    if (++_probes == 1) {
        _probe_first_text = m.text;
        _probe_line = _write(m.text, pc::LogTag::dim);
    } else {
        log->replace_line(_probe_line, _probe_progress_text(_probes), log_colour(pc::LogTag::dim));
    }
    return true;
}

void CorvelinApp::_end_probe_line() {
    if (_probes >= 1 && session.facts) {
        std::vector<std::string> silent;
        for (const auto& [name, r] : session.facts->reach)
            if (!r.ok) silent.push_back(name);
        // One printer keeps its line (its name and address) and gets its answer at the end.
        const std::string text = _probes == 1 ? _probe_first_text + (silent.empty() ? "連得到" : "沒有回應")
                                              : _probe_summary_text(_probes, silent);
        log->replace_line(_probe_line, text, log_colour(pc::LogTag::dim));
    }
    _probe_line = -1;
    _probes = 0;
}

void CorvelinApp::_on_diag(std::optional<pc::Facts> f, CheckFor purpose) {
    session.end_check(std::move(f), now());
    _hold_upper_height(false);
    _end_probe_line();
    _render();
    _set_busy(false);
    if (!session.facts) return;

    if (purpose == CheckFor::fix) return _confirm_plan();
    if (purpose == CheckFor::fix_result) return _after_fix();
    const bool good = pc::all_ok(session.checks);
    _write((good ? "✅ " : "⚠️ ") + pc::one_line(session.verdict), good ? pc::LogTag::ok : pc::LogTag::warn);
    _verdict_in_log = true;
}

void CorvelinApp::_run(const pc::RepairSteps& steps, std::optional<CheckFor> then,
                       const std::string& target) {
    _work = Work::repair;
    _set_busy(true);
    session.changed();
    // The task gets its own copies: nothing of the window is touched off the GUI thread.
    pc::platform::run_detached([q = q, run = backend.run_repairs, steps,
                                snapshot = session.facts.value_or(pc::Facts{}), then, target] {
        const pc::LogFn log = _poster(q);
        try {
            const std::shared_ptr<pc::Backup> b = run(steps, snapshot, log, target, _asker(q)).backup;
            if (b && b->saved()) log(backup_saved_text(pc::path_u8(*b->path)), pc::LogTag::dim);
        } catch (const pc::RepairBusy& busy) {
            log(busy.what(), pc::LogTag::err);
            return q->post(Message::ran(std::nullopt));  // nothing ran: no check of its result
        } catch (...) {
            log(REPAIR_ERROR_LOG + _what(std::current_exception()), pc::LogTag::err);
        }
        q->post(Message::ran(then));
    });
}

void CorvelinApp::_on_ran(std::optional<CheckFor> then) {
    _set_busy(false);
    if (then) check(*then);
}

void CorvelinApp::_start_restore() {
    _work = Work::restore;
    session.changed();
    _tick();
    pc::platform::run_detached([q = q, restore_latest = backend.restore_latest] {
        const pc::LogFn log = _poster(q);
        log(RESTORE_START_LOG, pc::LogTag::cmd);
        try {
            restore_latest(log);
        } catch (const pc::RepairBusy& busy) {
            log(busy.what(), pc::LogTag::err);
        } catch (...) {
            log(RESTORE_ERROR_LOG + _what(std::current_exception()), pc::LogTag::err);
        }
        q->post(Message::ran(CheckFor::report));
    });
}

// The backups folder may be slow (a network profile) or hold odd files: it is read here,
// never on the GUI thread.
void CorvelinApp::_start_undo_offer() {
    pc::platform::run_detached([q = q, latest_backup = backend.latest_backup] {
        pc::LatestBackup latest;
        try {
            latest = latest_backup();
        } catch (...) {
            latest.error = _what(std::current_exception());
        }
        q->post(Message::undo_offer(std::move(latest)));
    });
}

// "No" is the default: the question is about losing documents for good.
void CorvelinApp::_on_question(const Message& m) {
    bool yes = false;
    try {
        yes = ask_yes_no(root, FIX_TITLE, m.text, Icon::warning, false);
    } catch (...) {
        m.answer->set_value(false);
        throw;
    }
    m.answer->set_value(yes);
}

void CorvelinApp::_handle(const Message& m) {
    if (m.check_no != 0 && m.check_no != _check_no) return;  // a check the user gave up on
    switch (m.kind) {
    case Message::Kind::log:
        // A log line is one line: control characters in the names it carries are shown, never obeyed.
        if (!_progress_line(m)) _write(visible(m.text), m.tag);
        break;
    case Message::Kind::diag:
        _on_diag(m.facts, m.purpose);
        break;
    case Message::Kind::ran:
        _on_ran(m.then);
        break;
    case Message::Kind::offer:
        _on_undo_offer(m.offer);
        break;
    case Message::Kind::ask:
        _on_question(m);
        break;
    }
}

// Drains what is already queued, then comes back in PUMP_MS. The next run is scheduled
// only at the end of a pass, so a dialog opened by a handler holds the pass open and the
// pump never runs inside itself.
void CorvelinApp::_pump() {
    // Runs of log lines are written as one edit; the batch is closed before any other
    // message so the log is complete when a handler opens a dialog.
    bool batching = false;
    while (std::optional<Message> m = q->take()) {
        const bool is_log = m->kind == Message::Kind::log;
        if (is_log != batching) {
            is_log ? log->begin_batch() : log->end_batch();
            batching = is_log;
        }
        try {
            _handle(*m);
        } catch (...) {
            // A handler's own failure (an unexpected snapshot, say) must not leave the
            // window busy for good: report it and give the buttons back.
            _write("處理結果時出錯：" + _what(std::current_exception()), pc::LogTag::err);
            if (!is_log) _set_busy(false);
        }
    }
    if (batching) log->end_batch();
    if (!_pump_stopped) _pump_job->start(PUMP_MS);
}

void CorvelinApp::_stop_pump() {
    _pump_stopped = true;
    if (_pump_job) _pump_job->stop();
}

}  // namespace corvelin
