// Reading the printing state from Windows: the snapshot script and its reader, the
// reachability of network printers, and the gathering of one complete snapshot.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "print_core/model/facts.h"
#include "print_core/system/detached.h"
#include "print_core/system/system.h"

namespace print_core {

// The snapshot script, with CRASH_DAYS written in.
extern const std::string GATHER_PS;

struct StateRead {
    std::optional<Facts> facts;  // none on failure
    std::string error;           // "" on success
    ReadFailure failure = ReadFailure::none;
    std::string language_mode;  // the mode the script said it ran in; "" unknown
};

// Runs GATHER_PS through run_ps and reads its marker line.
StateRead read_state(const System& sys, int timeout = 90);

// The reading half of read_state, on the output text of the script.
StateRead parse_state_output(const std::string& output);

struct TimeoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs fn on a detached worker thread and waits at most `seconds`. fn may outlive the call:
// whatever it uses, a System above all, it holds by value. fn's exception is
// passed on; on time-out a TimeoutError is thrown and the worker's late result dropped.
// The result slot is shared with the worker, so a late worker never touches freed memory.
template <typename Fn>
auto _with_timeout(Fn fn, double seconds) -> decltype(fn()) {
    auto run = DetachedRun<decltype(fn())>::start(std::move(fn));
    if (!run.ready_within(std::chrono::duration<double>(seconds))) throw TimeoutError("timed out");
    return run.take();
}

// Can this computer get to the printer at `host`? Tries the print ports by TCP, then ping.
ReachResult reach(const System& sys, const std::string& host, std::int64_t number = 0,
                  const std::string& protocol = "", double timeout = 2.0);

// Reads the snapshot and probes every physical network printer side by side.
Facts gather(const System& sys, const std::function<void(const std::string&)>& log = {});
// A re-check: the network printers of the `previous` check are probed beside the snapshot's
// read, the others (new, or at another address now) after it as above.
Facts gather(const System& sys, const std::function<void(const std::string&)>& log, const Facts& previous);

}  // namespace print_core
