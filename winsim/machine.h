// The simulated machine: what Windows would know about printing on this PC. Kept in
// ROOT/winsim/machine.json; print jobs are not in here but in the spool folder (spool.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace winsim {

struct Spooler {
    std::string status = "Running";   // Running, Stopped, StartPending, StopPending
    std::string start = "Automatic";  // Automatic, Manual, Disabled
    std::string display_name = "Print Spooler";  // as Get-Service gives it: the user's display language
    // As the service control manager writes it into events: the system's display language.
    std::string system_display_name = "Print Spooler";
    // The service's failure action: the service control manager restarts it this many
    // milliseconds after it ended without reporting SERVICE_STOPPED (taskkill); 0 for none.
    // Windows' own Spooler has "Restart the service" after 60000 ms (`sc.exe qfailure Spooler`).
    int restart_ms = 0;
    double restart_scale = 1.0;      // winsim's clock: real seconds per second of Windows
    std::int64_t restart_due_ms = 0;  // when the queued restart comes (ms since the epoch), 0 none
};

// A service that depends on the spooler (a maker's status monitor, say): stopping the
// spooler with -Force stops it too, and nothing starts it again by itself.
struct DependentService {
    std::string name;
    std::string display_name;
    std::string status = "Running";  // Running or Stopped
};

// Faults of the spooler process. They belong to the running process, so they end when it
// ends (a stop that completes, or taskkill).
struct SpoolerFaults {
    bool stop_hangs = false;  // Stop-Service leaves it StopPending until taskkill
    // Real seconds a wait on the hung stop may take here (Stop-Service's warnings, the stop
    // script's polls and its pause after the kill); the rest of such a wait passes at once.
    // Tests keep it small; a benchmark raises it to see the time a real PC would take.
    int stop_wait_secs = 3;
    // "", "printer_list" (reads fail at once), "no_answer" (no call to the spooler returns:
    // the snapshot's own bounds end its reads) or "snapshot" (the whole query sleeps, as a
    // PowerShell stuck before its first read would)
    std::string hung;
    std::string hung_error = "The remote procedure call failed.";
    std::string hung_error_id = "HRESULT 0x800706be,Get-Printer";  // its FullyQualifiedErrorId
    int hang_secs = 600;  // how long the snapshot query sleeps when hung = "snapshot"
    // Real seconds per second of the waits the snapshot plays (its reads' bounds, a dead print
    // server's RPC time-out): tests make them short, 1 plays them as a real PC would.
    double time_scale = 1.0;
};

struct Printer {
    std::string name;
    std::string port;
    std::string driver;
    std::string type = "Local";      // "Local" or "Connection"
    std::vector<std::string> flags;  // hardware status: PaperJam, Offline, TonerLow, ...
    bool paused = false;
    bool work_offline = false;
    int resume_rv = 0;  // fault: ReturnValue of Resume (5 = access denied)
    int pause_rv = 0;
    std::string queue_error;  // fault: Get-PrintJob fails with this text
    // "Keep printed documents" on: a printed job stays in the queue as "Printed, Retained".
    // https://learn.microsoft.com/en-us/dotnet/api/system.printing.printsystemjobinfo.isretained
    bool keep_printed = false;
};

struct Port {
    std::string name;
    std::string host;
    std::int64_t number = 0;
    std::string protocol;
};

// How an address answers ping (and, for `serve`, whether its printer ports listen).
struct Host {
    // up, slow, down, or other_device: another device now has the address, so it answers
    // ping but no print port opens there (`serve` leaves it alone).
    std::string state = "up";
    int ms = 0;                // reply time of a slow host
};

// The service control manager's event: the service's display name in the system's display
// language as its first string, the service's key name (UTF-16) as its binary data.
// https://learn.microsoft.com/en-us/previous-versions/windows/it-pro/windows-server-2008-R2-and-2008/cc756337(v=ws.10)
// (event 7031, EVENT_SERVICE_CRASH: "The %1 service terminated unexpectedly")
struct CrashEvent {
    std::string time;  // local "yyyy-MM-dd HH:mm:ss"
    int id = 7031;     // 7031 / 7034: a service ended unexpectedly
    std::string source = "Print Spooler";  // %1, the display name
    std::string service = "Spooler";       // the key name in the binary data; "" when it has none
};

// HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows. The default printer is the
// one the Device value names, as on Windows.
struct Registry {
    // LegacyDefaultPrinterMode: 1 keeps the default fixed; 0, or no value (Windows 10 and 11
    // until the person turns it off), lets Windows make the printer used last the default.
    // Group Policy "Do not let Windows manage default printer" (Printing.admx): "If you disable
    // or do not configure this setting, Windows automatically manages the default printer".
    std::optional<std::int64_t> legacy_default;
    std::optional<std::string> device;           // "NAME,winspool,PORT"
    // HKLM\SOFTWARE\Policies\Corvelin as Group Policy's administrative template writes it: a
    // multiText element gives a REG_MULTI_SZ, an enabled/disabled value a REG_DWORD of 1 or 0
    // (learn.microsoft.com/previous-versions/windows/desktop/policy/elements-element).
    std::optional<std::vector<std::string>> disabled_repairs;  // DisabledRepairs
    std::optional<std::int64_t> never_remove_printers;         // NeverRemovePrinters
    std::optional<std::int64_t> never_change_default;          // NeverChangeDefaultPrinter
};

// Another person's hive. Printer connections and the default printer are per user
// (HKEY_CURRENT_USER\Printers and ...\Windows\Device, "Registry entries for printing",
// https://support.microsoft.com/kb/102966); a logged-on user's hive is loaded under
// HKEY_USERS\<SID>. The machine's own `printers` are this PC's printers and the connections
// of the account PowerShell runs as (the administrator the tool was elevated to, or
// SYSTEM): Get-Printer lists those and none of the connections kept here.
struct UserHive {
    std::string account;  // "DOMAIN\name", as Win32_UserAccount's Domain and Name give it
    std::string sid;
    bool loaded = true;                 // logged on: the hive is under HKEY_USERS
    std::vector<Printer> connections;   // Printers\Connections, as their servers share them
    std::optional<std::string> device;  // Software\Microsoft\Windows NT\CurrentVersion\Windows
    std::optional<std::int64_t> legacy_default;
};

struct Machine {
    std::string scenario;
    // $ExecutionContext.SessionState.LanguageMode: "FullLanguage", or "ConstrainedLanguage"
    // as App Control (WDAC) or AppLocker script enforcement makes it (clm.h).
    std::string language_mode = "FullLanguage";
    Spooler spooler;
    std::vector<DependentService> dependents;  // of the spooler
    SpoolerFaults faults;
    std::vector<Printer> printers;
    std::vector<Port> ports;
    std::vector<std::string> drivers;
    Registry registry;
    std::vector<CrashEvent> crashes;
    std::map<std::string, Host> hosts;  // by IPv4 address
    // Computers that share printers, by name as in \\NAME\printer: "up" or "down". A
    // server not listed answers. Never contacted: only the snapshot asks about them.
    std::map<std::string, std::string> servers;
    std::vector<UserHive> user_hives;  // other accounts' hives (JSON "user_hives")
    // Seconds an open of a connection to a server that is down takes before RPC gives up
    // (0: it fails at once, as for a name that does not resolve), by server name.
    std::map<std::string, int> server_wait_secs;
    int next_job = 1;
    int next_transcript = 1;
    std::vector<std::string> history;  // what was done, newest last
};

nlohmann::ordered_json machine_to_json(const Machine& m);
// Throws std::runtime_error naming the field on a malformed document.
Machine machine_from_json(const nlohmann::json& j);

// Printer status flags in the order Windows' PrinterStatus enumeration gives them.
const std::vector<std::string>& STATUS_FLAGS();
// The canonical spelling of a flag (case ignored), or nullopt for an unknown one.
std::optional<std::string> canonical_flag(const std::string& flag);

// PrinterStatus as text: "Paused" when paused, then the flags in enumeration order joined
// by ", "; "Normal" when there is none.
std::string status_text(const Printer& p);

// Case-insensitive name comparison as Windows does for printer, driver and service names
// (ASCII and Latin-1 letters fold; other characters compare exactly).
bool same_name(const std::string& a, const std::string& b);
// The form same_name compares: equal keys for names that are the same to Windows.
std::string name_key(const std::string& name);

Printer* find_printer(Machine& m, const std::string& name);
const Printer* find_printer(const Machine& m, const std::string& name);
const Port* find_port(const Machine& m, const std::string& name);
// A printer the spooler keeps queues for: one of `printers`, or a connection in the hive of
// a logged-on user (the spooler serves every logged-on user's connections, not only those
// of the account PowerShell runs as).
bool spooler_knows(const Machine& m, const std::string& name);

// The default printer: the printer named by the Device value, or nullptr.
const Printer* default_printer(const Machine& m);
// The printer name in a Device value ("NAME,winspool,PORT"; the name may hold commas).
std::string device_printer(const std::string& device);
// Makes `p` the default (or none when nullptr) by writing the Device value.
void set_default(Machine& m, const Printer* p);

// The computer that shares a printer connection (SRV of \\SRV\HP), or "" for a printer
// of this PC.
std::string share_server(const Printer& p);
// A printer connection whose server is down: its queue cannot be read, its jobs wait.
bool server_down(const Machine& m, const Printer& p);
// The seconds an open of that connection waits before it fails (0 when its server is up).
int connection_wait_secs(const Machine& m, const Printer& p);

// The spooler process exists (spoolsv.exe): Running or on its way.
bool spooler_alive(const Machine& m);
// The spooler answers printer and queue reads.
bool spooler_answers(const Machine& m);
// A network printer at this host is on and its print port listens (under `serve`).
bool takes_print_jobs(const Host& h);

// A printer that is paused, offline in any way, or reports a fault keeps its jobs.
bool printer_ready(const Machine& m, const Printer& p);
// Windows picks the default printer itself (LegacyDefaultPrinterMode 0 or absent).
bool windows_manages_default(const Machine& m);

// Appends a line to the history with the current time (keeps the last 300).
void note(Machine& m, const std::string& what);

}  // namespace winsim
