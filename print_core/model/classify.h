// Pure functions that every part of the tool uses to talk about printers the same way.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facts.h"

namespace print_core {

inline constexpr std::int64_t STUCK_SECS = 300;

extern const std::vector<std::string> VIRTUAL_PORTS;
extern const std::vector<std::string> VIRTUAL_PORT_PREFIX;
extern const std::vector<std::string> VIRTUAL_DRIVER_WORDS;

// Port kind -> display text ("usb" -> "USB", "network" -> "網路", ...).
extern const std::map<std::string, std::string> KIND_TEXT;

using PortMap = std::map<std::string, Port>;

// Port name -> record; of two records with the same name the later one counts.
PortMap port_map(const std::vector<Port>& ports);

// The flag names of a PrinterStatus text ("Paused, PaperJam"). A value the cmdlet's enumeration
// has no name for comes as its number ("33554560"): its bits are named here.
std::vector<std::string> status_flags(std::string_view status);
bool has_flag(const Printer& p, std::string_view flag);
bool is_virtual(const Printer& p);
// A service's state and start type as a person reads them ("Stopped" -> "已停止",
// "Disabled" -> "停用"); an unknown name as it is, an empty one as "?". JSON keeps Windows' names.
std::string service_state_text(const std::string& status);
std::string start_type_text(const std::string& start);
// "usb", "network", "wsd", "shared" or "local".
std::string port_kind(const Printer& p, const PortMap& ports);
std::vector<Printer> physical_printers(const Facts& f);

// Run as another account, the person's documents to printers that other computers share
// are spooled on this PC too (client-side rendering), under numbers the snapshot cannot tie
// to their jobs, which the servers number; and with their hive unread, their connections
// are unknown altogether. No spool file can then be called a leftover.
bool person_spool_unknown(const Facts& f);

// Where a job stands. The one rule every part of the tool uses: only a stuck job is ever
// planned for removal; a waiting one prints once its printer is back.
enum class JobState {
    queued,   // moving on by itself: just sent, or its printer is printing
    waiting,  // held by its printer (paused, offline, a fault at the printer, out of reach)
              // or paused by its owner
    done,     // printed and kept, complete or deleted: nothing left to print
    stuck,    // in error on a ready printer, deleting for a minute, or old with no reason
};

// A printer that keeps its jobs by its own state: paused, offline or work-offline, a fault
// at the printer, a server offline or unknown, or out of reach (a network printer that
// does not answer, a shared one whose computer did not answer).
bool printer_holds_jobs(const Facts& f, const Printer& p, const PortMap& ports);
// The printer reports that it is at work on a job (printing, busy, warming up, ...).
bool printer_at_work(const Printer& p);

// The state of each job of `f.jobs`, in the same order.
std::vector<JobState> job_states(const Facts& f);
std::vector<Job> stuck_jobs(const Facts& f);

// "「報價單.pdf」（EPSON L4160 Series）等 6 份": the first `shown` documents of `jobs` with
// their printers, and how many there are when some are left out.
std::string describe_documents(const std::vector<Job>& jobs, std::size_t shown = 2);
// "A、B 等 5 台": the first `shown` of `names`, and how many there are when some are left out.
std::string describe_names(const std::vector<std::string>& names, std::size_t shown = 3);
// The printers of `jobs`, each once, in order.
std::vector<std::string> printers_of(const std::vector<Job>& jobs);
std::optional<Printer> default_printer(const Facts& f);

// The printer list could not be read: no snapshot, a failed list read or one that ran out of
// its bound, or a spooler that is not running and gave no printers. An empty list then means "unknown", not "none".
bool printer_list_unread(const Facts& f);
// Windows makes the printer used last the default: LegacyDefaultPrinterMode 0, or absent
// (Windows 10 and 11 manage the default until the person turns it off; Group Policy "Do not
// let Windows manage default printer", Printing.admx: "If you disable or do not configure this
// setting, Windows automatically manages the default printer"). Only 1 keeps it fixed.
bool windows_manages_default(const Facts& f);
// The read of `kind` that ran out of its bound (of a connection: the one for printer `name`),
// or nullptr.
const SlowRead* slow_read(const Facts& f, SlowRead::Kind kind, const std::string& name = "");

// The computer that shares a printer: "SRV" of "\\SRV\HP" in its name or port, else "".
std::string share_server(const Printer& p);

}  // namespace print_core
