/*
 * Works out, from facts already collected about printers, ports and jobs, what sort of printer a
 * record describes, which jobs are stuck and what words a person sees for a state. Results depend
 * only on the arguments and the constant tables. Ports are compared in ASCII upper case, and
 * drivers, printer names and job states in lower case, so a new table entry must be written in the
 * matching case. A caller builds its map with port_map and hands it to port_kind;
 * physical_printers and stuck_jobs filter a Facts through is_virtual and stuck_sign, keeping its
 * order.
 */
#include "classify.h"

#include <algorithm>

#include "text.h"

namespace print_core {

const std::vector<std::string> VIRTUAL_PORTS = {"PORTPROMPT:", "NUL:", "FILE:", "XPSPORT:", "SHRFAX:"};
const std::vector<std::string> VIRTUAL_PORT_PREFIX = {"FOXIT",   "PDF",   "CUTEPDF",
                                                      "BULLZIP", "DOPDF", "ONENOTE"};
// "xps document writer", not "xps": office copiers ship XPS drivers of their own ("... PCL6
// XPS", "XPS Class Driver"); only the document writer saves to a file.
const std::vector<std::string> VIRTUAL_DRIVER_WORDS = {"pdf",      "xps document writer", "onenote", "fax",
                                                       "evernote", "microsoft print to",  "send to"};

const std::map<std::string, std::string> KIND_TEXT = {
    {"usb", "USB"},          {"network", "網路"},
    {"wsd", "網路（WSD）"},  {"shared", "共用（別台電腦分享的）"},
    {"local", "本機連接埠"},
};

namespace {

// Job states in which Windows will not move the job on by itself.
const std::vector<std::string> STUCK_WORDS = {"error",    "blocked",          "offline",
                                               "paperout", "userintervention", "restart"};

// A job being deleted gets this long before it counts as stuck.
constexpr std::int64_t DELETING_SECS = 60;

// A word counts wherever it occurs in `s`, even inside a longer word, so a short entry in a table
// can match more than intended.
bool _any_of_in(const std::vector<std::string>& words, std::string_view s) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return contains(s, w); });
}

// An absent age (-1) or an age of 0 never counts as old, whatever the limit.
bool _at_least(std::int64_t age, std::int64_t secs) { return age > 0 && age >= secs; }

}  // namespace

PortMap port_map(const std::vector<Port>& ports) {
    PortMap m;
    for (const Port& p : ports) m.insert_or_assign(p.name, p);
    return m;
}

std::vector<std::string> status_flags(std::string_view status) {
    std::vector<std::string> flags;
    std::size_t start = 0;
    // `<=` lets an empty tail have its pass; the last piece sets start to size + 1, which ends the
    // loop. "Paused,,Error" gives "Paused" and "Error", and an empty status gives no flags.
    while (start <= status.size()) {
        std::size_t comma = status.find(',', start);
        if (comma == std::string_view::npos) comma = status.size();
        std::string piece = trim(status.substr(start, comma - start));
        if (!piece.empty()) flags.push_back(std::move(piece));
        start = comma + 1;
    }
    return flags;
}

// Compares whole flags, case included, unlike the substring search that stuck_sign makes.
bool has_flag(const Printer& p, std::string_view flag) {
    const auto flags = status_flags(p.status);
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

namespace {

std::string _words_of(const std::map<std::string, std::string>& words, const std::string& name) {
    if (name.empty()) return "?";
    auto it = words.find(name);
    return it == words.end() ? name : it->second;
}

}  // namespace

// https://learn.microsoft.com/dotnet/api/system.serviceprocess.servicecontrollerstatus
std::string service_state_text(const std::string& status) {
    static const std::map<std::string, std::string> words = {
        {"Running", "執行中"},      {"Stopped", "已停止"},        {"StartPending", "啟動中"},
        {"StopPending", "停止中"},  {"Paused", "已暫停"},         {"PausePending", "暫停中"},
        {"ContinuePending", "繼續中"}};
    return _words_of(words, status);
}

// https://learn.microsoft.com/dotnet/api/system.serviceprocess.servicestartmode
std::string start_type_text(const std::string& start) {
    static const std::map<std::string, std::string> words = {
        {"Automatic", "自動"}, {"Manual", "手動"}, {"Disabled", "停用"}, {"Boot", "開機"}, {"System", "系統"}};
    return _words_of(words, start);
}

bool is_virtual(const Printer& p) {
    const std::string port = ascii_upper(p.port);
    // These ports must match in full, while the prefixes below also accept what follows: "PDF1:"
    // is virtual through "PDF".
    if (std::find(VIRTUAL_PORTS.begin(), VIRTUAL_PORTS.end(), port) != VIRTUAL_PORTS.end()) return true;
    for (const std::string& prefix : VIRTUAL_PORT_PREFIX)
        if (starts_with(port, prefix)) return true;
    return _any_of_in(VIRTUAL_DRIVER_WORDS, ascii_lower(p.driver)) ||
           _any_of_in(VIRTUAL_DRIVER_WORDS, ascii_lower(p.name));
}

std::string port_kind(const Printer& p, const PortMap& ports) {
    // Tested before the port names, so a connection whose port reads "USB001" is still "shared".
    if (ascii_lower(p.type) == "connection" || starts_with(p.port, "\\\\")) return "shared";
    const std::string port = ascii_upper(p.port);
    if (starts_with(port, "USB") || starts_with(port, "DOT4")) return "usb";
    if (starts_with(port, "WSD")) return "wsd";
    // Looks up the port as written, not the upper-case copy, because port_map keys keep the
    // spelling of their records. A record with an empty host falls through to "local".
    auto it = ports.find(p.port);
    if (it != ports.end() && !it->second.host.empty()) return "network";
    return "local";
}

std::vector<Printer> physical_printers(const Facts& f) {
    std::vector<Printer> out;
    for (const Printer& p : f.printers)
        if (!is_virtual(p)) out.push_back(p);
    return out;
}

StuckSign stuck_sign(const Job& j) {
    const std::string status = ascii_lower(j.status);
    // Status is judged before age, so a failed job gives `status` however old it is. A "deleting"
    // job aged 60 gives `status` too; at 59 it gives `none`.
    if (_any_of_in(STUCK_WORDS, status) ||
        (contains(status, "deleting") && _at_least(j.age, DELETING_SECS)))
        return StuckSign::status;
    return _at_least(j.age, STUCK_SECS) ? StuckSign::age : StuckSign::none;
}

std::vector<Job> stuck_jobs(const Facts& f) {
    std::vector<Job> out;
    for (const Job& j : f.jobs)
        if (stuck_sign(j) != StuckSign::none) out.push_back(j);
    return out;
}

std::optional<Printer> default_printer(const Facts& f) {
    for (const Printer& p : f.printers)
        if (p.default_) return p;
    return std::nullopt;
}

bool printer_list_unread(const Facts& f) {
    if (!f.spooler || !f.printer_err.empty()) return true;
    // Reading f.spooler is possible here only because the line above has returned when it is
    // absent. Printers that were listed count as read even if the spooler is stopped.
    return f.printers.empty() && f.spooler->status != "Running";
}

std::string share_server(const Printer& p) {
    // The name goes first; the port is consulted only when the name has no leading "\\".
    for (const std::string* s : {&p.name, &p.port}) {
        if (!starts_with(*s, "\\\\")) continue;
        // The search starts past the two leading backslashes: in "\\SRV\HP" it finds index 5, and
        // substr(2, 3) is "SRV". Without a further backslash, the whole remainder is the server.
        const std::size_t end = s->find('\\', 2);
        return s->substr(2, end == std::string::npos ? std::string::npos : end - 2);
    }
    return "";
}

}  // namespace print_core
