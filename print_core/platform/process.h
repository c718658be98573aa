// Child processes, threads of their own, and the program's own file and arguments.
// process_win32.cpp makes the Win32 calls (UTF-8 here, UTF-16 at each call); process_posix.cpp is
// the stand-in used on Linux with winsim.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace print_core::platform {

// What became of one child process.
struct ProcessOutcome {
    bool started = false;    // false: could not be started; `error` says why
    bool timed_out = false;  // true: ended by us after the time-out; outputs dropped
    int exit_code = 1;
    std::string out;         // raw bytes of standard output
    std::string err;         // raw bytes of standard error
    std::string error;       // the system's error text when not started
};

// Starts args[0] with the rest as its arguments, hidden (CREATE_NO_WINDOW on Windows),
// no shell involved. A bare program name is looked up on the search path (on POSIX:
// $SystemRoot/System32 first, then PATH). Both pipes are read while the child runs.
// After `timeout_seconds` the child is terminated and waited for.
ProcessOutcome run_process(const std::vector<std::string>& args, int timeout_seconds);

// Runs `work` on a new thread that nobody joins; throws std::system_error when no thread
// can be had. On Windows the thread comes straight from the C runtime: threads started
// from other threads through MinGW's pthreads now and then never ran or jumped to freed
// memory (seen under Wine, on probes that start pings). An exception escaping `work`
// ends the program, as it would from a std::thread.
void run_detached(std::function<void()> work);

// The program's own executable file as an absolute path.
std::string executable_path();

// The process's arguments as UTF-8 text, the program's name first. Windows takes them
// from GetCommandLineW, since argv there is in the ANSI code page; elsewhere argv is UTF-8
// already and is taken as it is.
std::vector<std::string> utf8_args(int argc, char** argv);

}  // namespace print_core::platform
