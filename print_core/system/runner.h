// Runs console programs and PowerShell scripts hidden, with a time-out, and never fails
// towards the caller: the result is always an exit code and a text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace print_core {

// How a run ended: the caller may need to tell a program that never answered from one that
// could not be started at all.
enum class RunEnd { exited, timed_out, not_started };

struct RunResult {
    int code = 1;
    std::string out;  // standard output, then standard error, decoded
    RunEnd end = RunEnd::exited;
};

struct System;

using CmdRunner = std::function<RunResult(const std::vector<std::string>& args, int timeout)>;
using PsRunner = std::function<RunResult(const std::string& script, int timeout)>;

// The System's runners, with the usual time-out.
RunResult run_cmd(const System& sys, const std::vector<std::string>& args, int timeout = 60);
RunResult run_ps(const System& sys, const std::string& script, int timeout = 60);

// run_ps, with the language mode the preamble's first line named ("FullLanguage",
// "ConstrainedLanguage", ...; "" when the run never said: not started, a test's fake runner).
struct PsRun {
    RunResult result;
    std::string language_mode;
};
PsRun run_ps_in_mode(const System& sys, const std::string& script, int timeout = 60);

// The real runners, which real_system() holds: the program started hidden, its output
// decoded; the script after PS_PREAMBLE, read in the code page its language mode gives.
RunResult real_run_cmd(const std::vector<std::string>& args, int timeout);
RunResult real_run_ps(const std::string& script, int timeout);
PsRun real_run_ps_in_mode(const std::string& script, int timeout);

// The text a run that outlasts its time-out gives: "逾時（超過 N 秒沒有回應）".
std::string timeout_text(int timeout);

// A PowerShell single-quoted literal: every apostrophe and typographic single quote
// (U+2018..U+201B) doubled, the whole enclosed in apostrophes.
std::string ps_str(std::string_view s);

// The preamble put before every script run_ps sends.
extern const std::string PS_PREAMBLE;

}  // namespace print_core
