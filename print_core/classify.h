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
std::vector<Job> stuck_jobs(const Facts& f);

// What makes a job count as stuck: its status (an error, or a deletion that hangs), or
// only its age. A job that is merely old may just be waiting for its printer.
enum class StuckSign { none, status, age };
StuckSign stuck_sign(const Job& j);
std::optional<Printer> default_printer(const Facts& f);

// The printer list could not be read: no snapshot, a failed list read, or a spooler that
// is not running and gave no printers. An empty list then means "unknown", not "none".
bool printer_list_unread(const Facts& f);

// The computer that shares a printer: "SRV" of "\\SRV\HP" in its name or port, else "".
std::string share_server(const Printer& p);

}  // namespace print_core
