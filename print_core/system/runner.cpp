#include "runner.h"
#include "runner_testing.h"

#include <filesystem>

#include "print_core/platform/console.h"
#include "print_core/platform/env.h"
#include "print_core/platform/process.h"
#include "print_core/util/text.h"
#include "system.h"

namespace print_core {

// The output encoding can be set only in FullLanguage: Console is no core type, and
// Constrained Language Mode refuses property setters on those (about_Language_Modes,
// learn.microsoft.com/powershell/module/microsoft.powershell.core/about/about_language_modes?view=powershell-5.1).
// Every script first says which mode it runs in, so that the output is read in the code page
// it comes in and a script that cannot run in that mode is known for what it is.
const std::string PS_PREAMBLE =
    "if ([string]$ExecutionContext.SessionState.LanguageMode -eq 'FullLanguage') { [Console]::OutputEncoding=[Text.Encoding]::UTF8 }\n"
    "$ProgressPreference='SilentlyContinue'\n"
    "'LANGUAGE_MODE=' + $ExecutionContext.SessionState.LanguageMode\n";

const std::string LANGUAGE_MODE_MARK = "LANGUAGE_MODE=";

namespace {

// Maps what became of the child to the runner's pair; `decode` turns the joined output
// bytes into text.
template <typename Decode>
RunResult _result(const platform::ProcessOutcome& o, const std::string& start_failure, int timeout,
                  Decode decode) {
    if (!o.started) return {1, start_failure + o.error, RunEnd::not_started};
    if (o.timed_out) return {1, timeout_text(timeout), RunEnd::timed_out};
    return {o.exit_code, decode(o.out + o.err), RunEnd::exited};
}

}  // namespace

std::string timeout_text(int timeout) { return "逾時（超過 " + std::to_string(timeout) + " 秒沒有回應）"; }

RunResult run_cmd(const System& sys, const std::vector<std::string>& args, int timeout) {
    return sys.run_cmd(args, timeout);
}

RunResult run_ps(const System& sys, const std::string& script, int timeout) {
    return sys.run_ps(script, timeout);
}

PsRun run_ps_in_mode(const System& sys, const std::string& script, int timeout) {
    // Only the real runner reads the mode line; any other says nothing of it.
    using PsFn = RunResult (*)(const std::string&, int);
    const PsFn* fn = sys.run_ps.target<PsFn>();
    if (fn && *fn == &real_run_ps) return real_run_ps_in_mode(script, timeout);
    return {sys.run_ps(script, timeout), ""};
}

RunResult real_run_cmd(const std::vector<std::string>& args, int timeout) {
    const auto outcome = platform::run_process(args, timeout);
    return _result(outcome, "執行失敗：", timeout, platform::decode_console);
}

RunResult real_run_ps(const std::string& script, int timeout) {
    return real_run_ps_in_mode(script, timeout).result;
}

PsRun real_run_ps_in_mode(const std::string& script, int timeout) {
    const std::vector<std::string> args = {_powershell(),       "-NoProfile", "-NonInteractive",
                                           "-ExecutionPolicy",  "Bypass",     "-Command",
                                           PS_PREAMBLE + script};
    const auto outcome = platform::run_process(args, timeout);
    // The mode line is ASCII in any code page. Outside FullLanguage the encoding stayed the
    // console's, so the rest is read in that.
    std::string mode;
    std::string out = outcome.out;
    if (starts_with(out, LANGUAGE_MODE_MARK)) {
        std::size_t end = out.find('\n');
        mode = trim(out.substr(LANGUAGE_MODE_MARK.size(), end == std::string::npos ? std::string::npos
                                                                                   : end - LANGUAGE_MODE_MARK.size()));
        out.erase(0, end == std::string::npos ? out.size() : end + 1);
    }
    platform::ProcessOutcome rest = outcome;
    rest.out = out;
    const bool full = mode.empty() || mode == "FullLanguage";
    RunResult r = _result(rest, "執行 PowerShell 失敗：", timeout, [full](const std::string& bytes) {
        return full ? utf8_sanitize(bytes) : platform::decode_console(bytes);
    });
    return {r, mode};
}

std::string ps_str(std::string_view s) {
    // Checked on valid text, so that what is doubled is what PowerShell will read.
    const std::string text = utf8_sanitize(s);
    std::string out = "'";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\'') {
            out += '\'';
            continue;
        }
        // U+2018..U+201B are E2 80 98..9B in UTF-8.
        const bool typographic = text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() &&
                                 static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
                                 static_cast<unsigned char>(text[i + 2]) <= 0x9B;
        if (typographic) {
            out.append(text, i + 1, 2);
            out.append(text, i, 3);
            i += 2;
        }
    }
    out += '\'';
    return out;
}

std::string _oem() { return "cp" + std::to_string(platform::oem_codepage()); }

std::string _powershell_path() {
    // An empty SystemRoot is treated as unset: it would otherwise make a relative path, and
    // PowerShell would be taken from whatever folder happens to be current.
    auto root = platform::get_env("SystemRoot");
    if (!root || root->empty()) root = "C:\\Windows";
    return path_u8(u8path(*root) / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe");
}

std::string _powershell() {
    const std::string path = _powershell_path();
    std::error_code ec;
    if (std::filesystem::is_regular_file(u8path(path), ec)) return path;
    return "powershell.exe";
}

}  // namespace print_core
