#include "control.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>

#include "clock.h"
#include "platform.h"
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
constexpr int TASKKILL_TIMEOUT = 20;
constexpr int PRINTER_SCRIPT_TIMEOUT = 40;
// Time for the killed spooler's handles to be released before the isolation host goes.
constexpr double AFTER_KILL_PAUSE = 2.0;
constexpr std::size_t OUTPUT_TAIL = 200;
constexpr std::size_t DEPENDENT_TAIL = 150;
// A long wait on the service says now and then that the tool is still at it.
constexpr int HEARTBEAT_SECS = 10;
constexpr std::chrono::milliseconds HEARTBEAT_CHECK{200};

const std::string IDSP = "\u3000";

// Marker lines of the service scripts.
const std::string STATE_MARK = "STATE=";  // the state the wait ended in
const std::string FINAL_MARK = "FINAL=";  // the stop script's last reading, after a forced end
const std::string DEPENDENT_MARK = "DEPENDENT=";
const std::string STARTED_MARK = "STARTED=";
const std::string NOT_STARTED_MARK = "NOTSTARTED=";

struct ServiceReport {
    std::optional<std::string> state;
    std::optional<std::string> final;
    std::vector<DependentService> dependents;  // running before the stop
    std::vector<std::string> started;
    std::vector<std::pair<std::string, std::string>> not_started;  // name, why
    std::string rest;                                              // every other line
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
        } else {
            rest.push_back(line);
        }
    }
    r.rest = join(rest, "\n");
    return r;
}

// Runs a service script while telling the log every HEARTBEAT_SECS that the wait goes on
// ("停止" or "啟動" for `waiting_for`). The log is called on this thread only.
RunResult _run_ps_reporting(const std::string& script, int timeout, const std::string& waiting_for,
                            const LogFn& log) {
    std::future<RunResult> run = std::async(std::launch::async, [script, timeout] { return run_ps(script, timeout); });
    const Clock::time_point start = now();
    long next = HEARTBEAT_SECS;
    while (run.wait_for(HEARTBEAT_CHECK) != std::future_status::ready) {
        const long waited = std::chrono::duration_cast<std::chrono::seconds>(now() - start).count();
        if (waited < next) continue;
        const long shown = waited / HEARTBEAT_SECS * HEARTBEAT_SECS;
        log(IDSP + "仍在等列印服務" + waiting_for + "… 已 " + std::to_string(shown) + " 秒", "dim");
        next = shown + HEARTBEAT_SECS;
    }
    return run.get();
}

void _taskkill(const std::string& image) { run_cmd({"taskkill", "/F", "/IM", image}, TASKKILL_TIMEOUT); }

// What the tool keeps between stopping the spooler and starting it again: the record on
// disk (for a later start of the tool, should this one die) and the same here (for when
// the disk refuses it).
std::mutex _hold_lock;
std::optional<RepairInProgress> _hold;

void _begin_hold(RepairInProgress record) {
    (void)write_in_progress(record);  // a safety net only: the repair goes on without it
    std::lock_guard lock(_hold_lock);
    _hold = std::move(record);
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

// The stop script did not report its end: decide from its output what became of the spooler.
std::string _unfinished_stop(const RunResult& r, const ServiceReport& report, const LogFn& log) {
    if (r.end != RunEnd::timed_out) {
        // PowerShell never ran the script (it could not start, or policy refused it), so
        // nothing was stopped; ending the spooler now would leave printing down with no
        // way to start it again.
        std::string text = trim(report.rest);
        return text.empty() ? "" : trim(split_lines(text).back());
    }
    // The script itself hung: end the spooler from here.
    log(IDSP + "列印服務停不下來，強制結束…", "warn");
    _taskkill("spoolsv.exe");
    note_spooler_kill(now());
    sleep_for_seconds(AFTER_KILL_PAUSE);
    _taskkill("PrintIsolationHost.exe");
    return spooler_status();
}

// The first lines of every script that acts on one Win32_Printer instance by name.
std::string _find_printer_lines(const std::string& name) {
    return "$w = Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq " + ps_str(name) +
           " } | Select-Object -First 1\n"
           "if(-not $w){ throw '找不到這台印表機' }\n";
}

OpResult _run_rv_script(const std::string& script) {
    RunResult r = run_ps(script, PRINTER_SCRIPT_TIMEOUT);
    return {r.code == 0 && contains(r.out, "RV=0"), tail(r.out, OUTPUT_TAIL)};
}

bool _is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string stop_spooler_script(int polls) {
    return "$s = Get-Service Spooler -ErrorAction Stop\n"
           "$s.DependentServices | Where-Object { $_.Status -eq 'Running' } | "
           "ForEach-Object { 'DEPENDENT=' + $_.Name + \"`t\" + $_.DisplayName }\n"
           "Stop-Service Spooler -Force -NoWait -ErrorAction SilentlyContinue\n"
           "for($i = 0; $i -lt " +
           std::to_string(polls) +
           "; $i++){ $s.Refresh(); if($s.Status -eq 'Stopped'){ break }; Start-Sleep -Seconds 1 }\n"
           "'STATE=' + $s.Status\n"
           "if($s.Status -ne 'Stopped'){ taskkill.exe /F /IM spoolsv.exe 2>&1 | Out-Null; Start-Sleep -Seconds 2 }\n"
           "taskkill.exe /F /IM PrintIsolationHost.exe 2>&1 | Out-Null\n"
           "$s.Refresh()\n"
           "'FINAL=' + $s.Status";
}

std::string start_spooler_script(const std::vector<std::string>& dependents) {
    std::string script =
        "Start-Service Spooler -ErrorAction Continue\n"
        "$s = Get-Service Spooler\n"
        "for($i = 0; $i -lt " +
        std::to_string(START_POLLS) +
        "; $i++){ $s.Refresh(); if($s.Status -eq 'Running'){ break }; Start-Sleep -Seconds 1 }\n"
        "'STATE=' + $s.Status";
    if (dependents.empty()) return script;
    std::vector<std::string> names;
    for (const std::string& d : dependents) names.push_back(ps_str(d));
    // Start-Service reads -Name as a wildcard pattern: escaped, it matches that one service.
    return script +
           "\nif($s.Status -eq 'Running'){ foreach($n in @(" + join(names, ", ") +
           ")){ try { Start-Service -Name ([WildcardPattern]::Escape($n)) -ErrorAction Stop; 'STARTED=' + $n } "
           "catch { 'NOTSTARTED=' + $n + \"`t\" + $_.Exception.Message } } }";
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
    RepairInProgress record{utc_text(now()), {}};
    _begin_hold(record);
    RunResult r = _run_ps_reporting(stop_spooler_script(known_hung ? HUNG_STOP_POLLS : STOP_POLLS),
                                    STOP_RUN_TIMEOUT, "停止", log);
    ServiceReport report = _read_report(r.out);
    if (!report.dependents.empty()) {
        record.dependents = report.dependents;
        _begin_hold(record);
    }
    std::string status;
    if (report.final) {
        if (report.state != "Stopped") {
            // The script has ended it by force already; the log says so in the usual order.
            log(IDSP + "列印服務停不下來，強制結束…", "warn");
            note_spooler_kill(now());
        }
        status = *report.final;
    } else {
        status = _unfinished_stop(r, report, log);
    }
    std::string shown = status == "Stopped" ? "已停止" : status.empty() ? "?" : status;
    log(IDSP + "列印服務：" + shown, "dim");
    return status == "Stopped";
}

bool start_spooler(const LogFn& log) {
    const std::vector<DependentService> dependents = _held_dependents();
    // Dependents come in the order they are stopped; they start the other way round.
    std::vector<std::string> names;
    for (auto it = dependents.rbegin(); it != dependents.rend(); ++it) names.push_back(it->name);
    RunResult r = _run_ps_reporting(start_spooler_script(names), START_RUN_TIMEOUT, "啟動", log);
    ServiceReport report = _read_report(r.out);
    if (report.state != "Running") {
        log(IDSP + "✘ 列印服務啟動失敗：" + tail(report.rest, OUTPUT_TAIL), "err");
        return false;
    }
    log(IDSP + "✔ 列印服務已啟動", "ok");
    auto display = [&](const std::string& name) {
        for (const DependentService& d : dependents)
            if (d.name == name) return d.display_name;
        return name;
    };
    for (const std::string& name : report.started)
        log(IDSP + "✔ 跟著停下的「" + display(name) + "」也重新啟動了", "ok");
    for (const auto& [name, why] : report.not_started)
        log(IDSP + "✘ 跟著停下的「" + display(name) + "」沒有啟動：" + tail(why, DEPENDENT_TAIL), "err");
    _end_hold();
    return true;
}

bool finish_interrupted_repair(const LogFn& log) {
    if (!read_in_progress()) return false;
    log("▶ 完成上次被中斷的修復：啟動列印服務", "cmd");
    start_spooler(log);
    return true;
}

bool is_spool_file_name(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = ascii_upper(name.substr(dot + 1));
    if (ext != "SHD" && ext != "SPL" && ext != "TMP") return false;
    std::string stem = ascii_upper(name.substr(0, dot));
    if (stem.rfind("FP", 0) == 0) stem.erase(0, 2);
    if (stem.empty() || stem.size() > 8) return false;
    for (char c : stem)
        if (c < '0' || c > '9') return false;
    return true;
}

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
                              const std::optional<std::filesystem::path>& quarantine, const LogFn& log) {
    namespace fs = std::filesystem;
    if (!scan.error.empty()) {
        log(IDSP + "讀不到 " + folder + "：" + scan.error, "err");
        return {};
    }
    ClearCounts counts;
    for (const fs::path& file : scan.spool_files) {
        std::error_code ec;
        if (quarantine)
            ec = move_file(file, *quarantine / file.filename());
        else if (!fs::remove(file, ec) && !ec)
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
        ++(ec ? counts.failed : counts.deleted);
    }
    // A mistyped or foreign folder is never emptied of what is not the spooler's.
    if (!scan.others.empty() && scan.spool_files.empty())
        log(IDSP + folder + " 裡沒有列印檔，只有 " + std::to_string(scan.others.size()) +
                " 個別的檔案（" + _some_names(scan.others) + "），整個資料夾都沒有動",
            "warn");
    else if (!scan.others.empty())
        log(IDSP + "資料夾裡另有 " + std::to_string(scan.others.size()) + " 個不是列印檔的檔案，沒有動（" +
                _some_names(scan.others) + "）",
            "dim");
    return counts;
}

ClearCounts clear_spool_dir(const std::string& folder, const LogFn& log) {
    return clear_spool_files(folder, scan_spool_dir(folder), std::nullopt, log);
}

std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(to, ec) || ec) return ec ? ec : std::make_error_code(std::errc::file_exists);
    fs::rename(from, to, ec);
    if (ec != std::errc::cross_device_link) return ec;
    // Another volume: a whole copy under a temporary name first, so `to` is never half a file.
    fs::path part = to;
    part += ".part";
    ec.clear();
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return ec;
    }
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
