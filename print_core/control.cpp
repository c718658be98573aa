#include "control.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "clock.h"
#include "detached.h"
#include "log_indent.h"
#include "platform/platform.h"
#include "printer_marks.h"
#include "runner.h"
#include "spooler_marks.h"
#include "text.h"

namespace print_core {

const std::string SPOOLER_STATUS_PS = "(Get-Service Spooler).Status";

namespace {

constexpr int STATUS_TIMEOUT = 20;
// Stop-Service may wait up to 30 s for a hung service to take the request, then come the
// polls, the forced end and its pause.
constexpr int STOP_RUN_TIMEOUT = 90;
// Start-Service waits while the service is starting (60 s before), then the polls and the
// dependent services.
constexpr int START_RUN_TIMEOUT = 120;
constexpr int GO_CHECKS_PER_SEC = 10;
// Beside the stop's report: the run found the spooler running again while it waited.
const std::string BACK_SUFFIX = ".back";
constexpr int STOP_START_RUN_TIMEOUT = STOP_RUN_TIMEOUT + GO_WAIT_SECS + START_RUN_TIMEOUT;
constexpr int TASKKILL_TIMEOUT = 20;
constexpr int PRINTER_SCRIPT_TIMEOUT = 40;
// Time for the killed spooler's handles to be released before the isolation host goes.
constexpr double AFTER_KILL_PAUSE = 2.0;
constexpr std::size_t OUTPUT_TAIL = 200;
// A long wait on the service says now and then that the tool is still at it.
constexpr int HEARTBEAT_SECS = 10;
// How often a wait looks at the run and the hand-shake file.
constexpr std::chrono::milliseconds WAIT_CHECK{50};

// Marker lines of the service scripts.
const std::string STATE_MARK = "STATE=";  // the state the wait ended in
const std::string FINAL_MARK = "FINAL=";  // the stop script's last reading, after a forced end
const std::string DEPENDENT_MARK = "DEPENDENT=";
const std::string STARTED_MARK = "STARTED=";
const std::string NOT_STARTED_MARK = "NOTSTARTED=";
const std::string PRINTER_MARK = "PRINTER=";
const std::string PRINTERS_ERROR_MARK = "PRINTERS_ERR=";
// The stop's report with a printer list: a line for each printer the spooler keeps, so
// larger than the other markers.
constexpr std::uintmax_t MAX_STOP_REPORT_BYTES = 4 * 1024 * 1024;

struct ServiceReport {
    std::optional<std::string> state;
    std::optional<std::string> final;
    std::vector<DependentService> dependents;  // running before the stop
    std::vector<std::string> started;
    std::vector<std::pair<std::string, std::string>> not_started;  // name, why
    std::set<std::string> printers;
    std::optional<std::string> printers_error;
    std::string rest;  // every other line
};

// Splits "NAME<tab>TEXT".
std::pair<std::string, std::string> _tab_pair(const std::string& s) {
    std::size_t tab = s.find('\t');
    if (tab == std::string::npos) return {s, ""};
    return {s.substr(0, tab), s.substr(tab + 1)};
}

ServiceReport _read_report(const std::string& out) {
    ServiceReport r;
    std::vector<std::string> rest;
    for (const std::string& line : split_lines(out)) {
        auto value = [&](const std::string& mark) { return line.substr(mark.size()); };
        if (starts_with(line, STATE_MARK)) {
            r.state = trim(value(STATE_MARK));
        } else if (starts_with(line, FINAL_MARK)) {
            r.final = trim(value(FINAL_MARK));
        } else if (starts_with(line, DEPENDENT_MARK)) {
            auto [name, display] = _tab_pair(value(DEPENDENT_MARK));
            if (!name.empty()) r.dependents.push_back({name, display.empty() ? name : trim(display)});
        } else if (starts_with(line, STARTED_MARK)) {
            r.started.push_back(value(STARTED_MARK));
        } else if (starts_with(line, NOT_STARTED_MARK)) {
            r.not_started.push_back(_tab_pair(value(NOT_STARTED_MARK)));
        } else if (starts_with(line, PRINTER_MARK)) {
            r.printers.insert(trim(value(PRINTER_MARK)));
        } else if (starts_with(line, PRINTERS_ERROR_MARK)) {
            r.printers_error = trim(value(PRINTERS_ERROR_MARK));
        } else {
            rest.push_back(line);
        }
    }
    r.rest = join(rest, "\n");
    return r;
}

// Waits for the run to end or `done()` to hold, at most `limit` seconds when one is given,
// telling the log every HEARTBEAT_SECS that the wait goes on ("停止" or "啟動" for
// `waiting_for`). The log is called on this thread only. Returns whether the wait ended
// before the limit.
bool _wait_reporting(DetachedRun<RunResult>& run, const std::function<bool()>& done, std::optional<long> limit,
                     const std::string& waiting_for, const LogFn& log) {
    const Clock::time_point start = now();
    long next = HEARTBEAT_SECS;
    while (!run.ready_within(WAIT_CHECK)) {
        if (done && done()) return true;
        const long waited = std::chrono::duration_cast<std::chrono::seconds>(now() - start).count();
        if (limit && waited >= *limit) return false;
        if (waited < next) continue;
        const long shown = waited / HEARTBEAT_SECS * HEARTBEAT_SECS;
        log(IDSP + "仍在等列印服務" + waiting_for + "… 已 " + std::to_string(shown) + " 秒", LogTag::dim);
        next = shown + HEARTBEAT_SECS;
    }
    return true;
}

// The run on a thread of its own that nobody waits to join: a caller that gives up on it
// may return while the run goes on to its own time-out. None when no thread can be had.
std::optional<DetachedRun<RunResult>> _run_ps_detached(const std::string& script, int timeout) {
    try {
        return DetachedRun<RunResult>::start([script, timeout] { return run_ps(script, timeout); });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Runs a service script while the log hears now and then that the wait goes on.
RunResult _run_ps_reporting(const std::string& script, int timeout, const std::string& waiting_for,
                            const LogFn& log) {
    auto run = DetachedRun<RunResult>::start([script, timeout] { return run_ps(script, timeout); });
    _wait_reporting(run, {}, std::nullopt, waiting_for, log);
    return run.take();
}

void _taskkill(const std::string& image) { run_cmd({"taskkill", "/F", "/IM", image}, TASKKILL_TIMEOUT); }

// What the tool keeps between stopping the spooler and starting it again: the record on
// disk (for a later start of the tool, should this one die) and the same here (for when
// the disk refuses it).
std::mutex _hold_lock;
std::optional<RepairInProgress> _hold;

// The error text when the record could not be written: a safety net only, the repair goes
// on without it.
std::optional<std::string> _begin_hold(RepairInProgress record) {
    std::optional<std::string> error = write_in_progress(record);
    std::lock_guard lock(_hold_lock);
    _hold = std::move(record);
    return error;
}

std::vector<DependentService> _held_dependents() {
    {
        std::lock_guard lock(_hold_lock);
        if (_hold) return _hold->dependents;
    }
    std::optional<RepairInProgress> on_disk = read_in_progress();
    return on_disk ? on_disk->dependents : std::vector<DependentService>{};
}

void _end_hold() {
    clear_in_progress();
    std::lock_guard lock(_hold_lock);
    _hold.reset();
}

// Ends spoolsv.exe and then the driver isolation host, noting the kill; whether taskkill
// said it ended the spooler.
bool _force_end_spooler() {
    const RunResult r = run_cmd({"taskkill", "/F", "/IM", "spoolsv.exe"}, TASKKILL_TIMEOUT);
    // Only a kill that happened is noted: a refused one leaves no event to explain.
    if (r.code == 0) note_spooler_kill(now());
    sleep_for_seconds(AFTER_KILL_PAUSE);
    _taskkill("PrintIsolationHost.exe");
    return r.code == 0;
}

// The script itself hung: end the spooler from here. Its state afterwards.
std::string _end_spooler_from_here(const LogFn& log) {
    log(IDSP + "列印服務停不下來，強制結束…", LogTag::warn);
    _force_end_spooler();
    return spooler_status();
}

// The stop script did not report its end: decide from its output what became of the spooler.
std::string _unfinished_stop(const RunResult& r, const ServiceReport& report, const LogFn& log) {
    if (r.end == RunEnd::timed_out) return _end_spooler_from_here(log);
    // PowerShell never ran the script (it could not start, or policy refused it), so
    // nothing was stopped; ending the spooler now would leave printing down with no way to
    // start it again.
    std::string text = trim(report.rest);
    return text.empty() ? "" : trim(split_lines(text).back());
}

// The dependents the stop took down go into the record, to be started again.
void _hold_dependents(RepairInProgress& record, const ServiceReport& report) {
    if (report.dependents.empty()) return;
    record.dependents = report.dependents;
    _begin_hold(record);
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
std::string _reported_stop(const ServiceReport& report, const LogFn& log) {
    if (report.state != "Stopped") {
        if (_refused(report.rest))
            log(IDSP + "✘ Windows 拒絕停止列印服務：這個帳號沒有權限", LogTag::err);
        else
            log(IDSP + "列印服務停不下來，強制結束…", LogTag::warn);
        // A refused stop is followed by a refused kill: there is no kill to explain later. (A
        // spooler running again after a kill may be the service manager's restart.)
        if (!_refused(report.rest)) note_spooler_kill(now());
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

bool _log_started(const ServiceReport& report, const std::vector<DependentService>& dependents, const LogFn& log) {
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
    _end_hold();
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

// The first lines of every script that acts on one Win32_Printer instance by name.
std::string _find_printer_lines(const std::string& name) {
    return "$w = Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq " + ps_str(name) +
           " } | Select-Object -First 1\n"
           "if(-not $w){ throw '" + PRINTER_NOT_FOUND + "' }\n";
}

OpResult _run_rv_script(const std::string& script) {
    RunResult r = run_ps(script, PRINTER_SCRIPT_TIMEOUT);
    return {r.code == 0 && contains(r.out, "RV=0"), tail(r.out, OUTPUT_TAIL)};
}

bool _is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

namespace {

// The lines of the stop, given the wait and what becomes of each report line ("'STATE='
// + $s.Status" printed, or kept in a list).
std::string _stop_lines(int polls, const std::string& dependent_lines, const std::string& state_prefix) {
    return "$s = Get-Service Spooler -ErrorAction Stop\n" + dependent_lines +
           "Stop-Service Spooler -Force -NoWait -ErrorAction SilentlyContinue\n"
           "for($i = 0; $i -lt " +
           std::to_string(polls) +
           "; $i++){ $s = Get-Service Spooler; if($s.Status -eq 'Stopped'){ break }; Start-Sleep -Seconds 1 }\n" +
           state_prefix + "'STATE=' + $s.Status\n"
           "if($s.Status -ne 'Stopped'){ taskkill.exe /F /IM spoolsv.exe 2>&1 | Out-Null; Start-Sleep -Seconds 2 }\n"
           "taskkill.exe /F /IM PrintIsolationHost.exe 2>&1 | Out-Null\n"
           "$s = Get-Service Spooler\n" +
           state_prefix + "'FINAL=' + $s.Status";
}

const std::string START_LINES = "Start-Service Spooler -ErrorAction Continue\n"
                                 "$s = Get-Service Spooler\n"
                                 "for($i = 0; $i -lt " +
                                 std::to_string(START_POLLS) +
                                 "; $i++){ $s = Get-Service Spooler; if($s.Status -eq 'Running'){ break }; Start-Sleep -Seconds 1 }\n"
                                 "'STATE=' + $s.Status";

// Start-Service reads -Name as a wildcard pattern: the service is found by its exact name
// and given as the object. (WildcardPattern is no core type, so Constrained Language Mode
// refuses its Escape.)
std::string _start_dependents(const std::string& names) {
    return "if($s.Status -eq 'Running'){ foreach($n in " + names +
           "){ try { $sv = @(Get-Service -ErrorAction SilentlyContinue | Where-Object { $_.Name -eq $n }); "
           "if($sv.Count -eq 0){ throw 'NoServiceFoundForGivenName' }; "
           "Start-Service -InputObject $sv[0] -ErrorAction Stop; 'STARTED=' + $n } "
           "catch { 'NOTSTARTED=' + $n + \"`t\" + $_.Exception.Message } } }";
}

}  // namespace

std::string stop_spooler_script(int polls) {
    return _stop_lines(polls,
                       "$s.DependentServices | Where-Object { $_.Status -eq 'Running' } | "
                       "ForEach-Object { 'DEPENDENT=' + $_.Name + \"`t\" + $_.DisplayName }\n",
                       "");
}

std::string spooler_printers_lines() {
    // The spooler builds its printers from these keys when it starts, and drops a job whose
    // printer is not among them (PRINTER_INFO_4 remarks,
    // learn.microsoft.com/windows/win32/printdocs/printer-info-4): a connection's key is
    // ",,SERVER,NAME" for \\SERVER\NAME. HKEY_USERS holds the hive of every person logged
    // on, whose connections the spooler serves too.
    return "$pk = 'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Print'\n"
           "try {\n"
           "  foreach($k in @(Get-ChildItem -LiteralPath ($pk + '\\Printers') -ErrorAction Stop)){ $lines += 'PRINTER=' + "
           "[string]$k.PSChildName }\n"
           "  $ck = @(Get-ChildItem -LiteralPath ($pk + '\\Connections') -ErrorAction SilentlyContinue)\n"
           "  foreach($h in @(Get-ChildItem -LiteralPath 'Registry::HKEY_USERS' -ErrorAction Stop)){ $ck += "
           "@(Get-ChildItem -LiteralPath ($h.PSPath + '\\Printers\\Connections') -ErrorAction SilentlyContinue) }\n"
           "  foreach($c in $ck){ $p = ([string]$c.PSChildName) -split ','; if($p.Count -ge 4 -and $p[2]){ "
           "$lines += 'PRINTER=\\\\' + $p[2] + '\\' + ($p[3..($p.Count - 1)] -join ',') } }\n"
           "} catch { $lines += 'PRINTERS_ERR=' + ($_.Exception.Message -replace '\\s+', ' ') }\n";
}

std::string stop_start_spooler_script(int polls, const std::string& stopped, const std::string& go,
                                      bool report_printers) {
    return _stop_lines(polls,
                       "$deps = @($s.DependentServices | Where-Object { $_.Status -eq 'Running' })\n"
                       "$lines = @($deps | ForEach-Object { 'DEPENDENT=' + $_.Name + \"`t\" + $_.DisplayName })\n" +
                           (report_printers ? spooler_printers_lines() : ""),
                       "$lines += ") +
           "\n$stopped = " + ps_str(stopped) + "\n$go = " + ps_str(go) +
           "\n"
           "Set-Content -LiteralPath ($stopped + '.tmp') -Value ([string[]]$lines) -Encoding UTF8\n"
           "Move-Item -LiteralPath ($stopped + '.tmp') -Destination $stopped -Force\n"
           "for($i = 0; $i -lt " +
           std::to_string(GO_WAIT_SECS * GO_CHECKS_PER_SEC) +
           "; $i++){ if(Test-Path -LiteralPath $go){ break }; "
           "if((Get-Service Spooler).Status -ne 'Stopped' -and -not (Test-Path -LiteralPath ($stopped + '" +
           BACK_SUFFIX + "'))){ Set-Content -LiteralPath ($stopped + '" + BACK_SUFFIX +
           "') -Value 'back' }; Start-Sleep -Milliseconds " +
           std::to_string(1000 / GO_CHECKS_PER_SEC) +
           " }\n"
           "[array]::Reverse($deps)\n" +
           START_LINES + "\n" + _start_dependents("($deps | ForEach-Object { $_.Name })");
}

std::string start_spooler_script(const std::vector<std::string>& dependents) {
    std::string script = START_LINES;
    if (dependents.empty()) return script;
    std::vector<std::string> names;
    for (const std::string& d : dependents) names.push_back(ps_str(d));
    return script + "\n" + _start_dependents("@(" + join(names, ", ") + ")");
}

std::optional<std::set<std::string>> read_spooler_printers(std::string& error) {
    const RunResult r = run_ps("$lines = @()\n" + spooler_printers_lines() + "$lines", STATUS_TIMEOUT);
    ServiceReport report = _read_report(r.out);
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

std::string spooler_status() {
    RunResult r = run_ps(SPOOLER_STATUS_PS, STATUS_TIMEOUT);
    std::string text = trim(r.out);
    if (text.empty()) return "";
    return trim(split_lines(text).back());
}

bool stop_spooler(const LogFn& log, bool known_hung) {
    // Noted first, so that a later start of the tool finishes the job should this one die
    // before the spooler runs again.
    RepairInProgress record{utc_text(now()), {}, ""};
    _begin_hold(record);
    RunResult r = _run_ps_reporting(stop_spooler_script(known_hung ? HUNG_STOP_POLLS : STOP_POLLS),
                                    STOP_RUN_TIMEOUT, "停止", log);
    ServiceReport report = _read_report(r.out);
    _hold_dependents(record, report);
    return _log_stopped(report.final ? _reported_stop(report, log) : _unfinished_stop(r, report, log), log);
}

bool start_spooler(const LogFn& log) {
    const std::vector<DependentService> dependents = _held_dependents();
    // Dependents come in the order they are stopped; they start the other way round.
    std::vector<std::string> names;
    for (auto it = dependents.rbegin(); it != dependents.rend(); ++it) names.push_back(it->name);
    RunResult r = _run_ps_reporting(start_spooler_script(names), START_RUN_TIMEOUT, "啟動", log);
    return _log_started(_read_report(r.out), dependents, log);
}

namespace {

// The stop half of the stop-and-start run: waits for the stop's report file (or the end of
// the run, or the stop's limit) and logs the stop as stop_spooler does. Returns whether the
// run is still there to start the spooler once it gets its go.
bool _handshake_stop(DetachedRun<RunResult>& run, const std::filesystem::path& stopped, RepairInProgress& record,
                     std::string& status, StopSeen& seen, const LogFn& log) {
    auto reported = [&] {
        std::error_code ec;
        return std::filesystem::is_regular_file(stopped, ec);
    };
    _wait_reporting(run, reported, STOP_RUN_TIMEOUT, "停止", log);
    bool script_waits = true;
    if (std::optional<std::string> text = reported() ? read_marker(stopped, MAX_STOP_REPORT_BYTES).text : std::nullopt) {
        if (starts_with(*text, "\xEF\xBB\xBF")) text->erase(0, 3);  // Set-Content's UTF8 starts with a BOM
        ServiceReport report = _read_report(*text);
        _hold_dependents(record, report);
        status = report.final ? _reported_stop(report, log) : "";
        // Read by the run itself: no run of its own is needed to see what it saw.
        seen.status = status;
        if (report.printers_error)
            seen.printers_error = *report.printers_error;
        else
            seen.printers = std::move(report.printers);
    } else if (run.ready_within(std::chrono::seconds(0))) {
        RunResult r = run.take();
        status = _unfinished_stop(r, _read_report(r.out), log);
        script_waits = false;
    } else {
        status = _end_spooler_from_here(log);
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
bool _handshake_start(DetachedRun<RunResult>& run, const std::filesystem::path& stopped,
                      const std::filesystem::path& go, const RepairInProgress& record, const LogFn& log) {
    const std::string target = path_u8(go);
    (void)platform::write_file_atomic(target, target + ".tmp", "go");  // else the run starts after its wait
    if (!_wait_reporting(run, {}, START_RUN_TIMEOUT, "啟動", log)) return start_spooler(log);
    const ServiceReport report = _read_report(run.take().out);
    (void)_remove_handshake(stopped, go);
    if (!report.state) return start_spooler(log);
    return _log_started(report, record.dependents, log);
}

}  // namespace

bool stop_and_start_spooler(const LogFn& log, bool known_hung, const std::function<void()>& while_stopped) {
    return stop_and_start_spooler(log, known_hung, [&](const StillStopped&) { while_stopped(); });
}

namespace {

// Without the run's watch: the spooler's state read again once RECHECK_SECS have passed
// since it was last seen stopped.
StillStopped _status_watch() {
    auto seen = std::make_shared<Clock::time_point>(now());
    return [seen] {
        if (now() - *seen < std::chrono::seconds(RECHECK_SECS)) return true;
        if (spooler_status() != "Stopped") return false;
        *seen = now();
        return true;
    };
}

}  // namespace

bool stop_and_start_spooler(const LogFn& log, bool known_hung,
                            const std::function<void(const StillStopped&)>& while_stopped) {
    return stop_and_start_spooler(log, known_hung, false,
                                  [&](const StopSeen&, const StillStopped& still) { while_stopped(still); });
}

bool stop_and_start_spooler(const LogFn& log, bool known_hung, bool read_printers, const WhileStopped& while_stopped) {
    namespace fs = std::filesystem;
    const fs::path folder = backup_dir();
    const fs::path stopped = folder / STOPPED_FILE;
    const fs::path go = folder / GO_FILE;
    fs::path back = stopped;
    back += BACK_SUFFIX;
    // A killed run's files must not hurry this one; whatever stands in their place is set aside.
    for (const std::string& said : _remove_handshake(stopped, go)) log(IDSP + "⚠ " + said, LogTag::warn);
    auto separately = [&] {
        const bool running = !stop_spooler(log, known_hung) && _still_running(spooler_status(), log);
        if (!running) while_stopped(StopSeen{}, _status_watch());
        return start_spooler(log) && !running;
    };
    // Noted first, as by stop_spooler. The hand-shake needs the same folder: where it
    // cannot be written, stop and start run one after the other.
    RepairInProgress record{utc_text(now()), {}, ""};
    if (_begin_hold(record) || _any_there(stopped, go)) return separately();
    const std::string script = stop_start_spooler_script(known_hung ? HUNG_STOP_POLLS : STOP_POLLS, path_u8(stopped),
                                                         path_u8(go), read_printers);
    std::optional<DetachedRun<RunResult>> run = _run_ps_detached(script, STOP_START_RUN_TIMEOUT);
    if (!run) return separately();

    std::string status;
    StopSeen seen;
    const bool script_waits = _handshake_stop(*run, stopped, record, status, seen, log);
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
        if (!running) while_stopped(script_waits ? seen : StopSeen{}, script_waits ? watch : _status_watch());
    } catch (...) {
        failed = std::current_exception();
    }
    const bool started = script_waits ? _handshake_start(*run, stopped, go, record, log) : start_spooler(log);
    if (failed) std::rethrow_exception(failed);
    return started && !running;
}

bool finish_interrupted_repair(const LogFn& log) {
    const std::optional<RepairInProgress> record = read_in_progress();
    if (!record) return false;
    log("▶ 完成上次被中斷的修復：啟動列印服務", LogTag::cmd);
    if (!record->found_instead.empty()) log(IDSP + "⚠ " + record->found_instead, LogTag::warn);
    // A stop killed halfway can leave the service stuck stopping: no start gets past that
    // until the process is ended, as the repair itself would have done.
    if (spooler_status() == "StopPending") {
        log(IDSP + "列印服務卡在「停止中」，先強制結束它…", LogTag::warn);
        _force_end_spooler();
    }
    start_spooler(log);
    return true;
}

std::optional<std::int64_t> spool_job_number(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string ext = ascii_upper(name.substr(dot + 1));
    if (ext != "SHD" && ext != "SPL" && ext != "TMP") return std::nullopt;
    std::string stem = ascii_upper(name.substr(0, dot));
    if (stem.rfind("FP", 0) == 0) stem.erase(0, 2);
    if (stem.empty() || stem.size() > 8) return std::nullopt;
    std::int64_t number = 0;
    for (char c : stem) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

bool is_spool_file_name(const std::string& name) { return spool_job_number(name).has_value(); }

SpoolScan scan_spool_dir(const std::string& folder) {
    namespace fs = std::filesystem;
    SpoolScan scan;
    std::error_code ec;
    fs::directory_iterator it(u8path(folder), ec);
    if (ec) {
        scan.error = ec.message();
        return scan;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;  // subfolders and their contents are never touched
        std::string name = path_u8(it->path().filename());
        if (!is_spool_file_name(name)) {
            scan.others.push_back(name);
            continue;
        }
        std::error_code size_ec;
        std::uintmax_t size = it->file_size(size_ec);
        if (!size_ec) scan.bytes += size;
        scan.spool_files.push_back(it->path());
    }
    std::sort(scan.spool_files.begin(), scan.spool_files.end());
    std::sort(scan.others.begin(), scan.others.end());
    return scan;
}

namespace {

constexpr std::size_t NAMES_SHOWN = 3;

std::string _some_names(const std::vector<std::string>& names) {
    std::vector<std::string> shown(names.begin(), names.begin() + std::min(names.size(), NAMES_SHOWN));
    return join(shown, "、") + (names.size() > NAMES_SHOWN ? "…" : "");
}

}  // namespace

ClearCounts clear_spool_files(const std::string& folder, const SpoolScan& scan,
                              const std::optional<std::filesystem::path>& quarantine, const LogFn& log,
                              const std::function<bool()>& still_stopped) {
    namespace fs = std::filesystem;
    if (!scan.error.empty()) {
        log(IDSP + "讀不到 " + folder + "：" + scan.error, LogTag::err);
        return {};
    }
    // Job by job: a spooler that comes back finds each job whole, either still queued or kept.
    std::map<std::int64_t, std::vector<fs::path>> jobs;
    for (const fs::path& file : scan.spool_files)
        jobs[spool_job_number(path_u8(file.filename())).value_or(-1)].push_back(file);
    ClearCounts counts;
    for (const auto& [number, files] : jobs) {
        if (counts.spooler_back || (still_stopped && !still_stopped())) {
            counts.spooler_back = true;
            counts.left += static_cast<int>(files.size());
            continue;
        }
        for (const fs::path& file : files) {
            std::error_code ec;
            if (quarantine)
                ec = move_file(file, *quarantine / file.filename());
            else if (!fs::remove(file, ec) && !ec)
                ec = std::make_error_code(std::errc::no_such_file_or_directory);
            ++(ec ? counts.failed : counts.deleted);
        }
    }
    // A mistyped or foreign folder is never emptied of what is not the spooler's.
    if (!scan.others.empty() && scan.spool_files.empty())
        log(IDSP + folder + " 裡沒有列印檔，只有 " + std::to_string(scan.others.size()) +
                " 個別的檔案（" + _some_names(scan.others) + "），整個資料夾都沒有動",
            LogTag::warn);
    else if (!scan.others.empty())
        log(IDSP + "資料夾裡另有 " + std::to_string(scan.others.size()) + " 個不是列印檔的檔案，沒有動（" +
                _some_names(scan.others) + "）",
            LogTag::dim);
    return counts;
}

ClearCounts clear_spool_dir(const std::string& folder, const LogFn& log) {
    return clear_spool_files(folder, scan_spool_dir(folder), std::nullopt, log);
}

std::error_code copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(to, ec) || ec) return ec ? ec : std::make_error_code(std::errc::file_exists);
    // A whole copy under a temporary name first, so `to` is never half a file.
    fs::path part = to;
    part += ".part";
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
    }
    return ec;
}

std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(to, ec) || ec) return ec ? ec : std::make_error_code(std::errc::file_exists);
    fs::rename(from, to, ec);
    if (ec != std::errc::cross_device_link) return ec;
    // Another volume: a copy, then the original goes.
    ec = copy_file_new(from, to);
    if (ec) return ec;
    fs::remove(from, ec);
    if (ec) {
        // Still in its first place: take the copy back rather than keep the file twice.
        std::error_code ignored;
        fs::remove(to, ignored);
    }
    return ec;
}

std::string expand_env_refs(const std::string& s) {
    std::string out;
    std::size_t i = 0;
    auto lookup = [](const std::string& name, const std::string& as_written) {
        std::optional<std::string> v = platform::get_env(name);
        return v ? *v : as_written;
    };
    while (i < s.size()) {
        char c = s[i];
        if (c == '%') {
            std::size_t end = s.find('%', i + 1);
            if (end != std::string::npos && end > i + 1) {
                out += lookup(s.substr(i + 1, end - i - 1), s.substr(i, end - i + 1));
                i = end + 1;
                continue;
            }
        } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '{') {
            std::size_t end = s.find('}', i + 2);
            if (end != std::string::npos && end > i + 2) {
                out += lookup(s.substr(i + 2, end - i - 2), s.substr(i, end - i + 1));
                i = end + 1;
                continue;
            }
        } else if (c == '$') {
            std::size_t end = i + 1;
            while (end < s.size() && _is_name_char(s[end])) ++end;
            if (end > i + 1) {
                out += lookup(s.substr(i + 1, end - i - 1), s.substr(i, end - i));
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::string default_spool_dir() {
    std::optional<std::string> value = platform::read_default_spool_directory();
    if (value && !value->empty()) return expand_env_refs(*value);
    std::optional<std::string> root = platform::get_env("SystemRoot");
    std::string base = root && !root->empty() ? *root : "C:\\Windows";
    return path_u8(u8path(base) / "System32" / "spool" / "PRINTERS");
}

std::string set_printer_state_script(const std::string& name, bool paused, bool offline) {
    return _find_printer_lines(name) + "Set-CimInstance -InputObject $w -Property @{ WorkOffline = $" +
           (offline ? "true" : "false") +
           " } -ErrorAction Stop\n"
           "$r = Invoke-CimMethod -InputObject $w -MethodName " +
           (paused ? "Pause" : "Resume") +
           " -ErrorAction Stop\n"
           "'RV=' + $r.ReturnValue";
}

std::string set_default_printer_script(const std::string& name, int legacy) {
    std::string script = "$k = 'HKCU:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows'\n";
    if (legacy == 0 || legacy == 1)
        script += "Set-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -Value " +
                  std::to_string(legacy) + " -Type DWord -ErrorAction Stop\n";
    else
        script +=
            "Remove-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -ErrorAction SilentlyContinue\n";
    if (name.empty()) return script + "'RV=0'";
    return script + _find_printer_lines(name) +
           "$r = Invoke-CimMethod -InputObject $w -MethodName SetDefaultPrinter -ErrorAction Stop\n"
           "'RV=' + $r.ReturnValue";
}

std::string set_start_type_script(const std::string& start) {
    return "Set-Service Spooler -StartupType " + start + " -ErrorAction Stop";
}

OpResult set_printer_state(const std::string& name, bool paused, bool offline) {
    return _run_rv_script(set_printer_state_script(name, paused, offline));
}

OpResult set_default_printer(const std::string& name, int legacy) {
    return _run_rv_script(set_default_printer_script(name, legacy));
}

namespace {

const std::string ITEM_MARK = "ITEM=";
const std::string ERROR_MARK = "ERR=";
// The message of an item's error on one line: a later line of it can never pass for a marker.
const std::string BATCH_CATCH = "} catch { 'ERR=' + ($_.Exception.Message -replace '\\s+', ' ') }";
// Each item may take as long as a script of its own.
constexpr int BATCH_ITEM_TIMEOUT = PRINTER_SCRIPT_TIMEOUT;

// The output lines of each item, by the item's marker line; none for an item never reached.
std::vector<std::optional<std::vector<std::string>>> _item_lines(const std::string& out, std::size_t count) {
    std::vector<std::optional<std::vector<std::string>>> items(count);
    std::optional<std::size_t> current;
    for (const std::string& line : split_lines(out)) {
        const std::string text = trim(line);
        if (starts_with(text, ITEM_MARK)) {
            const std::string number = text.substr(ITEM_MARK.size());
            current.reset();
            if (number.empty() || number.size() > 6 ||
                !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const std::size_t n = std::stoul(number);
            if (n < count) {
                current = n;
                items[n] = std::vector<std::string>{};
            }
            continue;
        }
        if (current) items[*current]->push_back(text);
    }
    return items;
}

OpResult _item_result(const std::vector<std::string>& lines) {
    bool ok = true;
    for (const std::string& line : lines)
        if (starts_with(line, ERROR_MARK) || (starts_with(line, "RV=") && line != "RV=0")) ok = false;
    std::vector<std::string> shown;
    for (const std::string& line : lines)
        shown.push_back(starts_with(line, ERROR_MARK) ? line.substr(ERROR_MARK.size()) : line);
    return {ok, tail(trim(join(shown, "\n")), OUTPUT_TAIL)};
}

}  // namespace

std::string batch_script(const std::vector<std::string>& items) {
    std::vector<std::string> blocks;
    for (std::size_t i = 0; i < items.size(); ++i)
        blocks.push_back("'" + ITEM_MARK + std::to_string(i) + "'\ntry {\n" + items[i] + "\n" + BATCH_CATCH);
    return join(blocks, "\n");
}

std::vector<OpResult> run_batch(const std::vector<std::string>& items) {
    if (items.empty()) return {};
    const int timeout = BATCH_ITEM_TIMEOUT * static_cast<int>(std::min<std::size_t>(items.size(), 10));
    const RunResult r = run_ps(batch_script(items), timeout);
    std::vector<OpResult> results;
    for (const auto& lines : _item_lines(r.out, items.size())) {
        if (lines)
            results.push_back(_item_result(*lines));
        else
            results.push_back({false, tail(trim(r.out), OUTPUT_TAIL)});
    }
    return results;
}

std::string set_start_type_and_start_script(const std::string& start, const std::vector<std::string>& dependents) {
    return set_start_type_script(start) + "\n" + start_spooler_script(dependents);
}

std::optional<bool> set_start_type_and_start(const std::string& start, const std::function<void()>& on_type_set,
                                             const LogFn& log, std::string& error) {
    const std::vector<DependentService> dependents = _held_dependents();
    std::vector<std::string> names;
    for (auto it = dependents.rbegin(); it != dependents.rend(); ++it) names.push_back(it->name);
    const RunResult r =
        _run_ps_reporting(set_start_type_and_start_script(start, names), START_RUN_TIMEOUT, "啟動", log);
    const ServiceReport report = _read_report(r.out);
    // Set-Service stops the script when it fails: no start was tried, so no state was read.
    if (!report.state) {
        error = tail(trim(r.out), OUTPUT_TAIL);
        return std::nullopt;
    }
    if (on_type_set) on_type_set();
    return _log_started(report, dependents, log);
}

std::string device_name(const std::optional<std::string>& device) {
    if (!device) return "";
    const std::string& v = *device;
    std::size_t last = v.rfind(',');
    if (last == std::string::npos || last == 0) return v;
    std::size_t second = v.rfind(',', last - 1);
    if (second == std::string::npos) return v;
    return v.substr(0, second);
}

}  // namespace print_core
