#include "service.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "marks.h"
#include "print_core/platform/files.h"
#include "print_core/system/detached.h"
#include "print_core/system/runner.h"
#include "print_core/system/system.h"
#include "print_core/util/clock.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/text.h"
#include "report.h"

namespace print_core {

namespace {

constexpr int STATUS_TIMEOUT = 20;
// Stop-Service may wait up to 30 s for a hung service to take the request, then come the
// polls, the forced end and its pause.
constexpr int STOP_RUN_TIMEOUT = 90;
// Start-Service waits while the service is starting (60 s before), then the polls and the
// dependent services.
constexpr int START_RUN_TIMEOUT = 120;
constexpr int STOP_START_RUN_TIMEOUT = STOP_RUN_TIMEOUT + GO_WAIT_SECS + START_RUN_TIMEOUT;
constexpr int TASKKILL_TIMEOUT = 20;
// Time for the killed spooler's handles to be released before the isolation host goes.
constexpr double AFTER_KILL_PAUSE = 2.0;
constexpr std::size_t OUTPUT_TAIL = 200;
// A long wait on the service says now and then that the tool is still at it.
constexpr int HEARTBEAT_SECS = 10;
// How often a wait looks at the run and the hand-shake file.
constexpr std::chrono::milliseconds WAIT_CHECK{50};

// The stop's report with a printer list: a line for each printer the spooler keeps, so
// larger than the other markers.
constexpr std::uintmax_t MAX_STOP_REPORT_BYTES = 4 * 1024 * 1024;

// Waits for the run to end or `done()` to hold, at most `limit` seconds when one is given,
// telling the log every HEARTBEAT_SECS that the wait goes on ("停止" or "啟動" for
// `waiting_for`). The log is called on this thread only. Returns whether the wait ended
// before the limit.
bool _wait_reporting(const System& sys, DetachedRun<RunResult>& run, const std::function<bool()>& done,
                     std::optional<long> limit, const std::string& waiting_for, const LogFn& log) {
    const Clock::time_point start = sys.now();
    long next = HEARTBEAT_SECS;
    while (!run.ready_within(WAIT_CHECK)) {
        if (done && done()) return true;
        const long waited = std::chrono::duration_cast<std::chrono::seconds>(sys.now() - start).count();
        if (limit && waited >= *limit) return false;
        if (waited < next) continue;
        const long shown = waited / HEARTBEAT_SECS * HEARTBEAT_SECS;
        log(IDSP + "仍在等列印服務" + waiting_for + "… 已 " + std::to_string(shown) + " 秒", LogTag::dim);
        next = shown + HEARTBEAT_SECS;
    }
    return true;
}

// The run on a thread of its own that nobody waits to join: a caller that gives up on it
// may return while the run goes on to its own time-out, so it runs on its own copy of the
// System. None when no thread can be had.
std::optional<DetachedRun<RunResult>> _run_ps_detached(const System& sys, const std::string& script,
                                                       int timeout) {
    try {
        return DetachedRun<RunResult>::start([sys, script, timeout] { return run_ps(sys, script, timeout); });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Runs a service script while the log hears now and then that the wait goes on.
RunResult _run_ps_reporting(const System& sys, const std::string& script, int timeout,
                            const std::string& waiting_for, const LogFn& log) {
    auto run = DetachedRun<RunResult>::start([sys, script, timeout] { return run_ps(sys, script, timeout); });
    _wait_reporting(sys, run, {}, std::nullopt, waiting_for, log);
    return run.take();
}

void _taskkill(const System& sys, const std::string& image) {
    run_cmd(sys, {"taskkill", "/F", "/IM", image}, TASKKILL_TIMEOUT);
}

// What the tool keeps between stopping the spooler and starting it again: the record on
// disk (for a later start of the tool, should this one die) and the same here (for when
// the disk refuses it).
std::mutex _hold_lock;
std::optional<RepairInProgress> _hold;

// Failed when the record could not be written: a safety net only, the repair goes on
// without it.
Outcome _begin_hold(const System& sys, RepairInProgress record) {
    Outcome written = write_in_progress(record, sys.backup_dir);
    std::lock_guard lock(_hold_lock);
    _hold = std::move(record);
    return written;
}

std::vector<DependentService> _held_dependents(const System& sys) {
    {
        std::lock_guard lock(_hold_lock);
        if (_hold) return _hold->dependents;
    }
    std::optional<RepairInProgress> on_disk = read_in_progress(sys.backup_dir);
    return on_disk ? on_disk->dependents : std::vector<DependentService>{};
}

void _end_hold(const System& sys) {
    clear_in_progress(sys.backup_dir);
    std::lock_guard lock(_hold_lock);
    _hold.reset();
}

// Ends spoolsv.exe and then the driver isolation host, noting the kill; whether taskkill
// said it ended the spooler.
bool _force_end_spooler(const System& sys) {
    const RunResult r = run_cmd(sys, {"taskkill", "/F", "/IM", "spoolsv.exe"}, TASKKILL_TIMEOUT);
    // Only a kill that happened is noted: a refused one leaves no event to explain.
    if (r.code == 0) note_spooler_kill(sys.now(), sys.records_dir);
    sys.sleep(AFTER_KILL_PAUSE);
    _taskkill(sys, "PrintIsolationHost.exe");
    return r.code == 0;
}

// The script itself hung: end the spooler from here. Its state afterwards.
std::string _end_spooler_from_here(const System& sys, const LogFn& log) {
    log(IDSP + "列印服務停不下來，強制結束…", LogTag::warn);
    _force_end_spooler(sys);
    return spooler_status(sys);
}

// The stop script did not report its end: decide from its output what became of the spooler.
std::string _unfinished_stop(const System& sys, const RunResult& r, const ServiceReport& report,
                             const LogFn& log) {
    if (r.end == RunEnd::timed_out) return _end_spooler_from_here(sys, log);
    // PowerShell never ran the script (it could not start, or policy refused it), so
    // nothing was stopped; ending the spooler now would leave printing down with no way to
    // start it again.
    std::string text = trim(report.rest);
    return text.empty() ? "" : trim(split_lines(text).back());
}

// The dependents the stop took down go into the record, to be started again.
void _hold_dependents(const System& sys, RepairInProgress& record, const ServiceReport& report) {
    if (report.dependents.empty()) return;
    record.dependents = report.dependents;
    _begin_hold(sys, record);
}

std::string _state_words(const std::string& state) {
    if (state == "Stopped") return "已停止";
    if (state == "StopPending") return "卡在停止中";
    if (state == "StartPending") return "還在啟動中";
    if (state.empty()) return "讀不到";
    return state;
}

bool _refused(const std::string& text) {
    const std::string lower = ascii_lower(text);
    return contains(lower, "access is denied") || contains(lower, "permissiondenied") || contains(text, "存取被拒") ||
           contains(lower, "unauthorizedaccess");
}

// The state a stop that reported its end left the spooler in, with the forced end logged
// (the script has ended the process already; the log says so in the usual order).
std::string _reported_stop(const System& sys, const ServiceReport& report, const LogFn& log) {
    if (report.state != "Stopped") {
        if (_refused(report.rest))
            log(IDSP + "✘ Windows 拒絕停止列印服務：這個帳號沒有權限", LogTag::err);
        else
            log(IDSP + "列印服務停不下來，強制結束…", LogTag::warn);
        // A refused stop is followed by a refused kill: there is no kill to explain later. (A
        // spooler running again after a kill may be the service manager's restart.)
        if (!_refused(report.rest)) note_spooler_kill(sys.now(), sys.records_dir);
    }
    return *report.final;
}

bool _log_stopped(const std::string& status, const LogFn& log) {
    std::string shown = status == "Stopped" ? "已停止" : status.empty() ? "?" : status;
    log(IDSP + "列印服務：" + shown, LogTag::dim);
    return status == "Stopped";
}

// Logs what the start reported, the dependents (by their display names) included; clears
// the record once the spooler runs.
// The tool's own sentence for a start that did not reach Running: the state it stayed in
// and, where the output tells, why. PowerShell's own text is not passed on.
std::string _start_failure_text(const ServiceReport& report) {
    std::string text = "✘ 列印服務沒有啟動（狀態：" + _state_words(report.state.value_or("")) + "）";
    if (_refused(report.rest)) return text + "：Windows 拒絕了，這個帳號沒有權限啟動服務；請用系統管理員身分再試";
    if (report.state == "StopPending") return text + "：它卡在停止中，請重新開機後再試";
    if (contains(ascii_lower(report.rest), "couldnotstartservice"))
        return text + "：Windows 不讓它啟動，它可能被設成「停用」；按「一鍵修復」會把它改回自動再啟動";
    return text;
}

bool _log_started(const System& sys, const ServiceReport& report,
                  const std::vector<DependentService>& dependents, const LogFn& log) {
    if (report.state != "Running") {
        log(IDSP + _start_failure_text(report), LogTag::err);
        return false;
    }
    log(IDSP + "✔ 列印服務已啟動", LogTag::ok);
    auto display = [&](const std::string& name) {
        for (const DependentService& d : dependents)
            if (d.name == name) return d.display_name;
        return name;
    };
    for (const std::string& name : report.started)
        log(IDSP + "✔ 跟著停下的「" + display(name) + "」也重新啟動了", LogTag::ok);
    for (const auto& [name, why] : report.not_started)
        log(IDSP + "✘ 跟著停下的「" + display(name) + "」沒有啟動" +
                (_refused(why) ? "：Windows 拒絕了，這個帳號沒有權限啟動它" : "，請到「服務」裡手動啟動它"),
            LogTag::err);
    _end_hold(sys);
    return true;
}

// Removes the hand-shake files (and their temporary names); what stands there and cannot
// be removed, a folder say, is set aside. The log lines for those, "" for none.
std::vector<std::string> _remove_handshake(const std::filesystem::path& stopped, const std::filesystem::path& go) {
    std::vector<std::string> set_aside;
    std::filesystem::path back = stopped;
    back += BACK_SUFFIX;
    for (const auto& f : {stopped, go, back}) {
        std::filesystem::path tmp = f;
        tmp += ".tmp";
        for (const auto& p : {f, tmp})
            if (std::string said = remove_marker(p); !said.empty()) set_aside.push_back(said);
    }
    return set_aside;
}

bool _any_there(const std::filesystem::path& stopped, const std::filesystem::path& go) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(stopped, ec)) ||
           std::filesystem::exists(std::filesystem::symlink_status(go, ec));
}

}  // namespace

std::optional<std::set<std::string>> read_spooler_printers(const System& sys, std::string& error) {
    const RunResult r = run_ps(sys, "$lines = @()\n" + spooler_printers_lines() + "$lines", STATUS_TIMEOUT);
    ServiceReport report = read_service_report(r.out);
    if (report.printers_error) {
        error = *report.printers_error;
        return std::nullopt;
    }
    // A run that did not end well may have stopped before its read (PowerShell refused it,
    // or it ran out of time): no list, rather than a short one.
    if (r.code != 0 || r.end != RunEnd::exited) {
        error = tail(trim(r.out), OUTPUT_TAIL);
        return std::nullopt;
    }
    return std::move(report.printers);
}

std::string spooler_status(const System& sys) {
    RunResult r = run_ps(sys, SPOOLER_STATUS_PS, STATUS_TIMEOUT);
    std::string text = trim(r.out);
    if (text.empty()) return "";
    return trim(split_lines(text).back());
}

bool stop_spooler(const System& sys, const LogFn& log, bool known_hung) {
    // Noted first, so that a later start of the tool finishes the job should this one die
    // before the spooler runs again.
    RepairInProgress record{utc_text(sys.now()), {}, ""};
    _begin_hold(sys, record);
    RunResult r = _run_ps_reporting(sys, stop_spooler_script(known_hung ? HUNG_STOP_POLLS : STOP_POLLS),
                                    STOP_RUN_TIMEOUT, "停止", log);
    ServiceReport report = read_service_report(r.out);
    _hold_dependents(sys, record, report);
    return _log_stopped(
        report.final ? _reported_stop(sys, report, log) : _unfinished_stop(sys, r, report, log), log);
}

bool start_spooler(const System& sys, const LogFn& log) {
    const std::vector<DependentService> dependents = _held_dependents(sys);
    // Dependents come in the order they are stopped; they start the other way round.
    std::vector<std::string> names;
    for (auto it = dependents.rbegin(); it != dependents.rend(); ++it) names.push_back(it->name);
    RunResult r = _run_ps_reporting(sys, start_spooler_script(names), START_RUN_TIMEOUT, "啟動", log);
    return _log_started(sys, read_service_report(r.out), dependents, log);
}

namespace {

// The stop half of the stop-and-start run: waits for the stop's report file (or the end of
// the run, or the stop's limit) and logs the stop as stop_spooler does. Returns whether the
// run is still there to start the spooler once it gets its go.
bool _handshake_stop(const System& sys, DetachedRun<RunResult>& run, const std::filesystem::path& stopped,
                     RepairInProgress& record, std::string& status, StopSeen& seen, const LogFn& log) {
    auto reported = [&] {
        std::error_code ec;
        return std::filesystem::is_regular_file(stopped, ec);
    };
    _wait_reporting(sys, run, reported, STOP_RUN_TIMEOUT, "停止", log);
    bool script_waits = true;
    if (std::optional<std::string> text = reported() ? read_marker(stopped, MAX_STOP_REPORT_BYTES).text : std::nullopt) {
        if (starts_with(*text, "\xEF\xBB\xBF")) text->erase(0, 3);  // Set-Content's UTF8 starts with a BOM
        ServiceReport report = read_service_report(*text);
        _hold_dependents(sys, record, report);
        status = report.final ? _reported_stop(sys, report, log) : "";
        // Read by the run itself: no run of its own is needed to see what it saw.
        seen.status = status;
        if (report.printers_error)
            seen.printers_error = *report.printers_error;
        else
            seen.printers = std::move(report.printers);
    } else if (run.ready_within(std::chrono::seconds(0))) {
        RunResult r = run.take();
        status = _unfinished_stop(sys, r, read_service_report(r.out), log);
        script_waits = false;
    } else {
        status = _end_spooler_from_here(sys, log);
    }
    _log_stopped(status, log);
    return script_waits;
}

// Whether the spooler is still running after a stop (refused, or not ended): then nothing
// in the spool folder may move, and the log says so.
bool _still_running(const std::string& status, const LogFn& log) {
    if (status != "Running") return false;
    log(IDSP + "✘ 列印服務還在執行，佇列裡的檔案一個都沒有動（動了會弄壞列印工作）", LogTag::err);
    return true;
}

// The start half: gives the run its go and logs the start it reports; a run that never
// gets to its start (or is stuck before it) is replaced by a start from here.
bool _handshake_start(const System& sys, DetachedRun<RunResult>& run, const std::filesystem::path& stopped,
                      const std::filesystem::path& go, const RepairInProgress& record, const LogFn& log) {
    const std::string target = path_u8(go);
    (void)platform::write_file_atomic(target, target + ".tmp", "go");  // else the run starts after its wait
    if (!_wait_reporting(sys, run, {}, START_RUN_TIMEOUT, "啟動", log)) return start_spooler(sys, log);
    const ServiceReport report = read_service_report(run.take().out);
    (void)_remove_handshake(stopped, go);
    if (!report.state) return start_spooler(sys, log);
    return _log_started(sys, report, record.dependents, log);
}

}  // namespace

bool stop_and_start_spooler(const System& sys, const LogFn& log, bool known_hung,
                            const std::function<void()>& while_stopped) {
    return stop_and_start_spooler(sys, log, known_hung, [&](const StillStopped&) { while_stopped(); });
}

namespace {

// Without the run's watch: the spooler's state read again once RECHECK_SECS have passed
// since it was last seen stopped.
StillStopped _status_watch(const System& sys) {
    auto seen = std::make_shared<Clock::time_point>(sys.now());
    return [sys, seen] {
        if (sys.now() - *seen < std::chrono::seconds(RECHECK_SECS)) return true;
        if (spooler_status(sys) != "Stopped") return false;
        *seen = sys.now();
        return true;
    };
}

}  // namespace

bool stop_and_start_spooler(const System& sys, const LogFn& log, bool known_hung,
                            const std::function<void(const StillStopped&)>& while_stopped) {
    return stop_and_start_spooler(sys, log, known_hung, false,
                                  [&](const StopSeen&, const StillStopped& still) { while_stopped(still); });
}

bool stop_and_start_spooler(const System& sys, const LogFn& log, bool known_hung, bool read_printers,
                            const WhileStopped& while_stopped) {
    namespace fs = std::filesystem;
    const fs::path folder = sys.backup_dir;
    const fs::path stopped = folder / STOPPED_FILE;
    const fs::path go = folder / GO_FILE;
    fs::path back = stopped;
    back += BACK_SUFFIX;
    // A killed run's files must not hurry this one; whatever stands in their place is set aside.
    for (const std::string& said : _remove_handshake(stopped, go)) log(IDSP + "⚠ " + said, LogTag::warn);
    auto separately = [&] {
        const bool running = !stop_spooler(sys, log, known_hung) && _still_running(spooler_status(sys), log);
        if (!running) while_stopped(StopSeen{}, _status_watch(sys));
        return start_spooler(sys, log) && !running;
    };
    // Noted first, as by stop_spooler. The hand-shake needs the same folder: where it
    // cannot be written, stop and start run one after the other.
    RepairInProgress record{utc_text(sys.now()), {}, ""};
    if (!_begin_hold(sys, record).ok() || _any_there(stopped, go)) return separately();
    const std::string script = stop_start_spooler_script(known_hung ? HUNG_STOP_POLLS : STOP_POLLS, path_u8(stopped),
                                                         path_u8(go), read_printers);
    std::optional<DetachedRun<RunResult>> run = _run_ps_detached(sys, script, STOP_START_RUN_TIMEOUT);
    if (!run) return separately();

    std::string status;
    StopSeen seen;
    const bool script_waits = _handshake_stop(sys, *run, stopped, record, status, seen, log);
    if (!read_printers) seen.printers.reset();  // not asked for: none, rather than an empty list
    // The spooler is started whatever the work in between does; a spooler that still runs
    // (the stop was refused) holds its files, so then there is no work in between at all.
    std::exception_ptr failed;
    const bool running = _still_running(status, log);
    // The run watches the service while it waits: its report of a spooler running again
    // (the service manager restarts one that was ended by force) is one file away.
    const StillStopped watch = [back] {
        std::error_code ec;
        return !fs::exists(fs::symlink_status(back, ec));
    };
    try {
        if (!running)
            while_stopped(script_waits ? seen : StopSeen{}, script_waits ? watch : _status_watch(sys));
    } catch (...) {
        failed = std::current_exception();
    }
    const bool started =
        script_waits ? _handshake_start(sys, *run, stopped, go, record, log) : start_spooler(sys, log);
    if (failed) std::rethrow_exception(failed);
    return started && !running;
}

bool finish_interrupted_repair(const System& sys, const LogFn& log) {
    const std::optional<RepairInProgress> record = read_in_progress(sys.backup_dir);
    if (!record) return false;
    log("▶ 完成上次被中斷的修復：啟動列印服務", LogTag::cmd);
    if (!record->found_instead.empty()) log(IDSP + "⚠ " + record->found_instead, LogTag::warn);
    // A stop killed halfway can leave the service stuck stopping: no start gets past that
    // until the process is ended, as the repair itself would have done.
    if (spooler_status(sys) == "StopPending") {
        log(IDSP + "列印服務卡在「停止中」，先強制結束它…", LogTag::warn);
        _force_end_spooler(sys);
    }
    start_spooler(sys, log);
    return true;
}

std::optional<bool> set_start_type_and_start(const System& sys, const std::string& start,
                                             const std::function<void()>& on_type_set, const LogFn& log,
                                             std::string& error) {
    const std::vector<DependentService> dependents = _held_dependents(sys);
    std::vector<std::string> names;
    for (auto it = dependents.rbegin(); it != dependents.rend(); ++it) names.push_back(it->name);
    const RunResult r =
        _run_ps_reporting(sys, set_start_type_and_start_script(start, names), START_RUN_TIMEOUT, "啟動", log);
    const ServiceReport report = read_service_report(r.out);
    // Set-Service stops the script when it fails: no start was tried, so no state was read.
    if (!report.state) {
        error = tail(trim(r.out), OUTPUT_TAIL);
        return std::nullopt;
    }
    if (on_type_set) on_type_set();
    return _log_started(sys, report, dependents, log);
}

}  // namespace print_core
