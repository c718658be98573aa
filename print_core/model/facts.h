// The printer-state snapshot: one plain record with everything the diagnosis needs, and its
// JSON form. gather.h reads it from Windows (one PowerShell query whose marker line carries
// it as compact JSON). Absent fields read as the defaults below; only `spooler` tells absent
// from present.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "run_as.h"

namespace print_core {

inline constexpr int CRASH_DAYS = 7;
// A crash event this close to a forced end of the spooler by the tool itself is that end,
// not a crash.
inline constexpr int OWN_KILL_WINDOW_SECS = 60;
// How long the snapshot waits, all shared printers together, for the queues of printers
// that other computers share.
inline constexpr int SHARED_WAIT_SECS = 10;
// How long the snapshot waits for this PC's own printer list, its queues and Win32_Printer.
// Win32_Printer opens every printer connection as it lists them, so it waits on a dead print
// server as the connections do: it gets the same bound.
inline constexpr int LOCAL_WAIT_SECS = 15;
// How long the quick probe of the local spooler (its port list, which opens no connection)
// may take before the spooler counts as not answering. Started first, beside the other reads.
inline constexpr int PROBE_WAIT_SECS = 5;
inline constexpr const char* MARKER = "CORVELIN_JSON=";

struct Spooler {
    std::string status;  // "Running", "Stopped", "StartPending", "StopPending", ...
    std::string start;   // "Automatic", "Manual", "Disabled", ...
};

struct Printer {
    std::string name;
    std::string status;  // flag names joined by ", "
    std::string port;
    std::string driver;
    std::string type;       // "Local" or "Connection"
    bool default_ = false;  // JSON key "default"
    bool offline = false;
    // Shared by another computer that did not answer the read of this printer's queue in
    // time (or refused it): its jobs are unknown, and nothing on this PC can mend that.
    bool unanswered = false;
    // A connection of the person the tool works for, read from their own hive (HKU\<SID>)
    // while the tool runs as another account; JSON key "person", written only when true.
    bool person = false;
};

struct Job {
    std::string printer;
    std::string doc;
    std::string status;
    std::string submitted;  // "yyyy-MM-dd HH:mm" or ""
    std::int64_t age = -1;  // whole seconds since submission; -1 when unknown
    std::int64_t id = -1;   // the job's number in its queue (its spool files carry it); -1 unknown
};

struct Port {
    std::string name;
    std::string host;
    std::int64_t number = 0;
    std::string protocol;
};

// A spooler crash in the event log, in both clocks: UTC to match it against the tool's own
// kills, local time to show it.
struct CrashEvent {
    std::string utc;    // "yyyy-MM-dd HH:mm:ss"
    std::string local;  // "yyyy-MM-dd HH:mm"
};

// A read of the snapshot that ran out of its own bound, so its part of the record is unknown.
struct SlowRead {
    enum class Kind { printers, connection, jobs, cim, spool, events };
    Kind read = Kind::printers;
    std::string name;       // the printer connection it was for, or "" for a read of the whole PC
    std::int64_t secs = 0;  // how long the snapshot waited for it
};

// "printers", ...: the snapshot's JSON carries these names.
const char* slow_read_name(SlowRead::Kind k);
std::optional<SlowRead::Kind> slow_read_from_name(std::string_view name);

// What the quick probe of the local spooler found.
enum class SpoolerProbe {
    not_probed,  // "": the spooler was not running, or an older snapshot
    answered,    // "answered": it answered within PROBE_WAIT_SECS, with data or an error
    no_answer,   // "no_answer": it did not; the spooler itself hangs
};

const char* spooler_probe_name(SpoolerProbe p);
SpoolerProbe spooler_probe_from_name(std::string_view name);

struct ReachResult {
    bool ok = false;
    std::string reason;      // empty when reachable
    bool ping_only = false;  // reachable, but only by ping: no print port opened
};

// Why the snapshot could not be read. Only a time-out and an empty answer say that the
// spooler itself hangs; the others say that the state is unknown, and why.
enum class ReadFailure {
    none,
    timed_out,     // the script ran past its time
    no_answer,     // it ended without a word
    not_started,   // PowerShell could not be started (missing, blocked by policy)
    error_output,  // PowerShell printed an error instead of the record
    unparsable,    // the marker line held no readable record
    restricted,    // PowerShell runs in a restricted language mode (App Control, AppLocker)
};

// "timed_out", ...; "" for none. The snapshot's JSON carries these names.
const char* read_failure_name(ReadFailure r);
ReadFailure read_failure_from_name(std::string_view name);

struct Facts {
    std::optional<Spooler> spooler;
    std::string printer_err;
    std::string printer_err_id;  // FullyQualifiedErrorId of that failure ("HRESULT 0x800706be,Get-Printer")
    std::string job_err;
    std::string cim_err;  // Win32_Printer could not be read: the default and work-offline flags are unknown
    std::vector<Printer> printers;
    std::vector<Job> jobs;
    std::vector<Port> ports;
    std::string spool_dir;
    std::int64_t spool_files = 0;  // the spooler's own files only (is_spool_file_name)
    std::int64_t spool_bytes = 0;
    // Of those, the files whose number is no listed job (leftovers); -1 when
    // the snapshot did not tell.
    std::int64_t spool_orphans = -1;
    std::vector<std::string> spool_others;  // other files in the folder, never touched
    std::string spool_err;                  // the folder could not be listed: why
    std::int64_t legacy_default = -1;
    std::string device;
    std::int64_t crashes = 0;
    // What the PC's administrator forbids the tool (HKLM\SOFTWARE\Policies\Corvelin; policy.h).
    std::vector<std::string> policy_disabled;  // DisabledRepairs, as written there
    bool policy_never_remove = false;          // NeverRemovePrinters = 1
    bool policy_never_default = false;         // NeverChangeDefaultPrinter = 1
    std::string crash_err;  // the event log could not be read: the crashes are unknown
    std::string crash_last;
    std::vector<CrashEvent> crash_events;       // the counted crashes, newest first
    // $ExecutionContext.SessionState.LanguageMode as PowerShell prints it ("FullLanguage",
    // "ConstrainedLanguage", ...); "" unknown.
    std::string language_mode;
    std::string read_err;                       // added by gather
    ReadFailure read_fail = ReadFailure::none;  // added by gather: what kind of failure read_err is
    std::vector<std::string> own_kills;         // added by gather: the tool's forced ends, UTC
    std::map<std::string, ReachResult> reach;   // added by gather
    RunAs run_as;                               // added by gather: whose settings these are
    std::int64_t taken_ms = -1;                 // added by gather: when it was read (real clock, ms since 1970)
    std::vector<SlowRead> slow_reads;           // the reads that ran out of their bound
    SpoolerProbe spooler_probe = SpoolerProbe::not_probed;
    // Added by gather: the SID whose hive gave the person's connections and default printer
    // when the tool runs as another account; "" when it runs as the person (or none was read).
    std::string person_sid;
};

// The record as JSON with the snapshot's key names and order (reach as
// {"name": [ok, reason]}, or [ok, reason, true] when only ping answered); `spooler`
// omitted when absent.
nlohmann::ordered_json facts_to_json(const Facts& f);

}  // namespace print_core
