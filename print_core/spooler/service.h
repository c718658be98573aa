// The spooler service: stopping and starting it (with the services that depend on it), the
// scripts that do it, and the printers it keeps queues for.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "print_core/system/system.h"
#include "print_core/util/log.h"

namespace print_core {

extern const std::string SPOOLER_STATUS_PS;  // "(Get-Service Spooler).Status"

// Polls of one second a stop waits for "Stopped": the full wait, and the short one for a
// spooler already known to be hung, which is ended by force rather than asked for long.
inline constexpr int STOP_POLLS = 20;
inline constexpr int HUNG_STOP_POLLS = 5;
inline constexpr int START_POLLS = 15;
// The stop-and-start run waits this long for the tool's go before it starts the spooler
// anyway, so that a tool killed meanwhile never leaves printing down.
inline constexpr int GO_WAIT_SECS = 60;

// One PowerShell run per operation: the stop asks the service to stop, waits for
// "Stopped" with `polls` polls, ends spoolsv.exe by force when it is not, ends the driver
// isolation host, and reports the running dependent services it took down and the states
// on marker lines. The start starts the service, waits for "Running" and then starts the
// given dependents (by service name) again.
std::string stop_spooler_script(int polls);
std::string start_spooler_script(const std::vector<std::string>& dependents);
// Stop and start in one run, for a repair that works on the spool folder in between: the
// stop as above, its report lines written to the file `stopped`; then a wait (bounded)
// for the file `go`, and the start with the dependents the stop took down. Without the go
// the spooler is started all the same once the wait is over. With `report_printers` the
// report also names, before the stop, the printers the spooler keeps queues for (as
// spooler_printers_lines reads them).
std::string stop_start_spooler_script(int polls, const std::string& stopped, const std::string& go,
                                      bool report_printers = false);
// The printers the spooler keeps queues for, read from the registry where it keeps them
// (this PC's printers, the PC's and every loaded hive's printer connections), so that the
// read needs no answer from the spooler and works while it is stopped: a "PRINTER=" line
// for each, or one "PRINTERS_ERR=" line with the error that stopped the read. Each line is
// added to the array $lines.
std::string spooler_printers_lines();
// The same in a run of its own; none when they cannot be read (`error` then says why).
std::optional<std::set<std::string>> read_spooler_printers(const System& sys, std::string& error);

std::string spooler_status(const System& sys);
// `known_hung`: the check already saw the spooler hang (StopPending, or the snapshot timed
// out); it gets the short stop attempt before it is ended.
bool stop_spooler(const System& sys, const LogFn& log, bool known_hung = false);
// Starts the spooler, then the dependent services the last stop took down.
bool start_spooler(const System& sys, const LogFn& log);
// Stops the spooler, calls `while_stopped`, and starts it again (with its dependents),
// logging as stop_spooler and start_spooler do: one PowerShell run, which the tool lets go
// on to the start through the hand-shake files beside the backups once `while_stopped` is
// done. Returns whether the spooler runs again after `while_stopped` ran: a spooler that is
// still running after the stop (Windows refused it) gets no `while_stopped` at all, and
// the result is false. An exception of `while_stopped` is passed on after the start.
bool stop_and_start_spooler(const System& sys, const LogFn& log, bool known_hung,
                            const std::function<void()>& while_stopped);
// The same for work that goes in pieces: before each it asks `still_stopped`, which says
// false once the spooler runs again (the service control manager restarts a spooler ended
// by force, 60 s later by default). The run reports that in a file as it waits; without
// the run the state is read again now and then (every RECHECK_SECS).
using StillStopped = std::function<bool()>;
inline constexpr int RECHECK_SECS = 5;
bool stop_and_start_spooler(const System& sys, const LogFn& log, bool known_hung,
                            const std::function<void(const StillStopped&)>& while_stopped);
// What the stop-and-start run reported of its stop, for work that must see more than that
// the spooler is stopped: the spooler's state after the stop ("" when the run did not
// report it and nothing here read it) and, when asked for, the printers the spooler keeps
// queues for, read by the run before the stop (none when not read; `printers_error` then
// says why, when the run said).
struct StopSeen {
    std::string status;
    std::optional<std::set<std::string>> printers;
    std::string printers_error;
};
using WhileStopped = std::function<void(const StopSeen&, const StillStopped&)>;
bool stop_and_start_spooler(const System& sys, const LogFn& log, bool known_hung, bool read_printers,
                            const WhileStopped& while_stopped);

// On the start of the tool: a repair that stopped the spooler and never started it again
// (the tool was killed halfway) is finished by starting it. Returns whether there was one.
bool finish_interrupted_repair(const System& sys, const LogFn& log);

// "Set-Service Spooler -StartupType START -ErrorAction Stop"; START is one of the fixed words.
std::string set_start_type_script(const std::string& start);

// Sets the start type and starts the spooler (with the dependents the last stop took down)
// in one run. None when the start type could not be set (`error` then says why, and no start
// was tried); otherwise `on_type_set` is called and the start is logged as start_spooler
// logs it, and the result is whether the spooler runs.
std::string set_start_type_and_start_script(const std::string& start, const std::vector<std::string>& dependents);
std::optional<bool> set_start_type_and_start(const System& sys, const std::string& start,
                                             const std::function<void()>& on_type_set, const LogFn& log,
                                             std::string& error);

}  // namespace print_core
