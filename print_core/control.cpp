#include "control.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "clock.h"
#include "platform.h"
#include "runner.h"
#include "text.h"

namespace print_core {

const std::string SPOOLER_STATUS_PS = "(Get-Service Spooler).Status";
const std::string STOP_SPOOLER_PS = "Stop-Service Spooler -Force -ErrorAction SilentlyContinue";
const std::string START_SPOOLER_PS = "Start-Service Spooler -ErrorAction Stop";

namespace {

constexpr int STATUS_TIMEOUT = 20;
constexpr int STOP_TIMEOUT = 40;
constexpr int START_TIMEOUT = 60;
constexpr int TASKKILL_TIMEOUT = 20;
constexpr int PRINTER_SCRIPT_TIMEOUT = 40;
constexpr int STOP_POLLS = 20;
constexpr int START_POLLS = 15;
constexpr double POLL_PAUSE = 1.0;
// Time for the killed spooler's handles to be released before the isolation host goes.
constexpr double AFTER_KILL_PAUSE = 2.0;
constexpr std::size_t OUTPUT_TAIL = 200;

const std::string IDSP = "\u3000";

void _taskkill(const std::string& image) { run_cmd({"taskkill", "/F", "/IM", image}, TASKKILL_TIMEOUT); }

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

std::string spooler_status() {
    RunResult r = run_ps(SPOOLER_STATUS_PS, STATUS_TIMEOUT);
    std::string text = trim(r.out);
    if (text.empty()) return "";
    return trim(split_lines(text).back());
}

bool stop_spooler(const LogFn& log) {
    run_ps(STOP_SPOOLER_PS, STOP_TIMEOUT);
    bool stopped = false;
    for (int i = 0; i < STOP_POLLS && !stopped; ++i) {
        stopped = spooler_status() == "Stopped";
        if (!stopped) sleep_for_seconds(POLL_PAUSE);
    }
    if (!stopped) {
        log(IDSP + "列印服務停不下來，強制結束…", "warn");
        _taskkill("spoolsv.exe");
        sleep_for_seconds(AFTER_KILL_PAUSE);
    }
    // A driver hung inside the isolation host keeps the queue files locked.
    _taskkill("PrintIsolationHost.exe");
    std::string status = spooler_status();
    std::string shown = status == "Stopped" ? "已停止" : status.empty() ? "?" : status;
    log(IDSP + "列印服務：" + shown, "dim");
    return status == "Stopped";
}

bool start_spooler(const LogFn& log) {
    RunResult start = run_ps(START_SPOOLER_PS, START_TIMEOUT);
    for (int i = 0; i < START_POLLS; ++i) {
        if (spooler_status() == "Running") {
            log(IDSP + "✔ 列印服務已啟動", "ok");
            return true;
        }
        sleep_for_seconds(POLL_PAUSE);
    }
    log(IDSP + "✘ 列印服務啟動失敗：" + tail(start.out, OUTPUT_TAIL), "err");
    return false;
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
