// The small operations every repair and restore stands on: the spooler service, the
// spool folder, a printer's paused / work-offline state and the default printer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <system_error>
#include <vector>
#include <string>
#include <utility>
#include <vector>

#include "log.h"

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
std::optional<std::set<std::string>> read_spooler_printers(std::string& error);

std::string spooler_status();
// `known_hung`: the check already saw the spooler hang (StopPending, or the snapshot timed
// out); it gets the short stop attempt before it is ended.
bool stop_spooler(const LogFn& log, bool known_hung = false);
// Starts the spooler, then the dependent services the last stop took down.
bool start_spooler(const LogFn& log);
// Stops the spooler, calls `while_stopped`, and starts it again (with its dependents),
// logging as stop_spooler and start_spooler do: one PowerShell run, which the tool lets go
// on to the start through the hand-shake files beside the backups once `while_stopped` is
// done. Returns whether the spooler runs again after `while_stopped` ran: a spooler that is
// still running after the stop (Windows refused it) gets no `while_stopped` at all, and
// the result is false. An exception of `while_stopped` is passed on after the start.
bool stop_and_start_spooler(const LogFn& log, bool known_hung, const std::function<void()>& while_stopped);
// The same for work that goes in pieces: before each it asks `still_stopped`, which says
// false once the spooler runs again (the service control manager restarts a spooler ended
// by force, 60 s later by default). The run reports that in a file as it waits; without
// the run the state is read again now and then (every RECHECK_SECS).
using StillStopped = std::function<bool()>;
inline constexpr int RECHECK_SECS = 5;
bool stop_and_start_spooler(const LogFn& log, bool known_hung,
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
bool stop_and_start_spooler(const LogFn& log, bool known_hung, bool read_printers, const WhileStopped& while_stopped);

// On the start of the tool: a repair that stopped the spooler and never started it again
// (the tool was killed halfway) is finished by starting it. Returns whether there was one.
bool finish_interrupted_repair(const LogFn& log);

struct ClearCounts {
    int deleted = 0;  // deleted, or moved to the quarantine
    int failed = 0;
    int left = 0;               // not touched: the spooler ran again before their turn
    bool spooler_back = false;  // the clear stopped there
};

// The spooler's own files: the NNNNN.SHD / NNNNN.SPL pair of each job (also with the "FP"
// of pooled names) and its temporary NNNNN.TMP files. Nothing else in the folder is ours.
bool is_spool_file_name(const std::string& name);
// The job number a spool file carries ("00012.SPL", "FP00012.SHD" -> 12); nullopt for a
// name that is not a spool file.
std::optional<std::int64_t> spool_job_number(const std::string& name);

struct SpoolScan {
    std::string error;                            // the folder cannot be listed: the system's text
    std::vector<std::filesystem::path> spool_files;  // by name
    std::vector<std::string> others;              // regular files that are not spool files
    std::uintmax_t bytes = 0;                     // of the spool files
};
SpoolScan scan_spool_dir(const std::string& folder);

// Deletes the spool files of the folder; anything else there is left and named in the log.
ClearCounts clear_spool_dir(const std::string& folder, const LogFn& log);
// The same for a folder already scanned; with a quarantine folder the files are moved there
// instead of deleted.
// Goes job by job (the files of one job number together); before each job it asks
// `still_stopped`, when given, and stops there when the spooler runs again.
ClearCounts clear_spool_files(const std::string& folder, const SpoolScan& scan,
                              const std::optional<std::filesystem::path>& quarantine, const LogFn& log,
                              const std::function<bool()>& still_stopped = {});

// Moves a file without ever replacing one: a rename, or on another volume a copy (under a
// temporary name, then renamed) followed by deleting the source.
std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies a file without ever replacing one, under a temporary name first.
std::error_code copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to);

std::string default_spool_dir();

// Expands %NAME%, $NAME and ${NAME}; names that are not set stay as written.
std::string expand_env_refs(const std::string& s);

struct OpResult {
    bool ok = false;
    std::string text;  // the last 200 characters of the trimmed script output
};

// The script texts, exposed so that tests and the simulator can see exactly what is sent.
std::string set_printer_state_script(const std::string& name, bool paused, bool offline);
std::string set_default_printer_script(const std::string& name, int legacy);
// "Set-Service Spooler -StartupType START -ErrorAction Stop"; START is one of the fixed words.
std::string set_start_type_script(const std::string& start);

OpResult set_printer_state(const std::string& name, bool paused = false, bool offline = false);
OpResult set_default_printer(const std::string& name, int legacy = 1);

// Several of the settings scripts above in one PowerShell run, for a repair or an undo that
// changes several things: each item runs in a try of its own, so one that fails does not
// stop the next, and reports under its own "ITEM=N" line (an error as "ERR=" and its message).
std::string batch_script(const std::vector<std::string>& items);
// The outcome of each item in order: ok when it raised no error and, where it prints a
// ReturnValue, that is 0. A run that never reached an item (PowerShell refused, or the run
// ran out of time) fails that item with what the run said.
std::vector<OpResult> run_batch(const std::vector<std::string>& items);

// Sets the start type and starts the spooler (with the dependents the last stop took down)
// in one run. None when the start type could not be set (`error` then says why, and no start
// was tried); otherwise `on_type_set` is called and the start is logged as start_spooler
// logs it, and the result is whether the spooler runs.
std::string set_start_type_and_start_script(const std::string& start, const std::vector<std::string>& dependents);
std::optional<bool> set_start_type_and_start(const std::string& start, const std::function<void()>& on_type_set,
                                             const LogFn& log, std::string& error);

// The printer name in a "NAME,winspool,PORT" value (the name may hold commas).
std::string device_name(const std::optional<std::string>& device);

}  // namespace print_core
