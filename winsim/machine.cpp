/*
 * Turns the state of the simulated PC into machine.json and back, and answers questions about it.
 * machine_from_json fills gaps with defaults and throws a runtime_error for values the rest could
 * not work with; machine_to_json writes the same keys, so a field added to one must be added to
 * the other. Names of printers, ports and servers are compared without regard to case through
 * same_name, or name_key where a set is needed. The questions build on one another: printer_ready
 * combines the spooler, the printer's own state, its print server and the host behind its port.
 */
#include "machine.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "clock.h"
#include "print_core/util/text.h"

namespace winsim {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// note() keeps this many of the newest history lines, so that the saved machine doesn't grow
// without end.
constexpr std::size_t HISTORY_KEEP = 300;

// Flags that keep a printer from taking jobs (TonerLow, Busy, WarmingUp... do not).
const std::vector<std::string> BLOCKING_FLAGS = {
    "Error",        "PendingDeletion",  "PaperJam",      "PaperOut",     "ManualFeed",
    "PaperProblem", "Offline",          "OutputBinFull", "NotAvailable", "NoToner",
    "PagePunt",     "UserIntervention", "OutOfMemory",   "DoorOpen",     "ServerUnknown", "ServerOffline"};

// The PrinterStatus enumeration of the printer cmdlets names the PRINTER_STATUS bits up to
// PowerSave; ServerOffline and DriverUpdateNeeded (MS-RPRN 2.2.3.12,
// https://learn.microsoft.com/en-us/openspecs/windows_protocols/ms-rprn/1625e9d9-29e4-48f4-b83d-3bd0fdaea787)
// have no name there, and a [Flags] value with a bit of no name is written as its number
// (https://learn.microsoft.com/en-us/dotnet/api/system.enum.tostring, "Remarks").
constexpr std::size_t NAMED_STATUS_FLAGS = 25;

// Reads one field. A missing key and an explicit null both give the fallback, and so does a `j`
// that is not an object, since find then returns end(). A value of the wrong type is an error that
// names the field, so whoever edited the file can find it.
template <class T>
T _get(const json& j, const char* key, T fallback) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        throw std::runtime_error(std::string("machine.json: field \"") + key + "\" has the wrong type");
    }
}

// Lowers ASCII and Latin-1 capitals by adding 32: U+00C9 becomes U+00E9. U+00D7 is left out
// because it is the multiplication sign, and adding 32 would make it equal to the division sign.
// Letters of other scripts are compared exactly.
char32_t _fold(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1 capitals
    return c;
}

// Decodes UTF-8 leniently: enough for comparing names.
std::u32string _u32(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits of the first byte give the length: 110 means two bytes, 1110 three,
        // 11110 four. A byte that can't start a sequence is taken as a character by itself, so bad
        // input still moves forward.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 41 = 0xE9. The bound
        // stops a sequence that the end of the string cuts off.
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Used for the machine's printers and for the connections in user hives. Its counterpart is
// _printer.
ordered_json _printer_json(const Printer& p) {
    ordered_json j;
    j["name"] = p.name;
    j["port"] = p.port;
    j["driver"] = p.driver;
    j["type"] = p.type;
    j["flags"] = p.flags;
    j["paused"] = p.paused;
    j["work_offline"] = p.work_offline;
    // From here on a field is written just when it differs from its default. _printer falls back
    // to the same defaults, so leaving it out loses nothing.
    if (p.resume_rv != 0) j["resume_rv"] = p.resume_rv;
    if (p.pause_rv != 0) j["pause_rv"] = p.pause_rv;
    if (!p.queue_error.empty()) j["queue_error"] = p.queue_error;
    if (p.keep_printed) j["keep_printed"] = true;
    return j;
}

Printer _printer(const json& j) {
    Printer p;
    p.name = _get<std::string>(j, "name", "");
    if (p.name.empty()) throw std::runtime_error("machine.json: a printer without a name");
    p.port = _get<std::string>(j, "port", "");
    p.driver = _get<std::string>(j, "driver", "");
    p.type = _get<std::string>(j, "type", "Local");
    // Flags are stored in the spelling of STATUS_FLAGS, which lets status_text and printer_ready
    // compare them exactly. "Paused" goes to its own field and "Normal" is dropped, so neither
    // ends up in p.flags.
    for (const auto& f : _get<std::vector<std::string>>(j, "flags", {})) {
        auto c = canonical_flag(f);
        if (!c)
            throw std::runtime_error("machine.json: printer \"" + p.name + "\": unknown status flag " + f);
        if (*c == "Paused") {
            p.paused = true;
        } else if (*c != "Normal") {
            p.flags.push_back(*c);
        }
    }
    // An explicit "paused" field outranks the flag: "Paused" among the flags together with
    // "paused": false gives a printer that is not paused. Without the field, the flag decides.
    p.paused = _get<bool>(j, "paused", p.paused);
    p.work_offline = _get<bool>(j, "work_offline", false);
    p.resume_rv = _get<int>(j, "resume_rv", 0);
    p.pause_rv = _get<int>(j, "pause_rv", 0);
    p.queue_error = _get<std::string>(j, "queue_error", "");
    p.keep_printed = _get<bool>(j, "keep_printed", false);
    return p;
}

}  // namespace

// The position in this list is the bit number of the flag: Paused is 1, Error 2, PaperJam 8. An
// entry inserted or moved would change the numbers status_text prints and the meaning of
// NAMED_STATUS_FLAGS.
const std::vector<std::string>& STATUS_FLAGS() {
    static const std::vector<std::string> flags = {
        "Paused",           "Error",         "PendingDeletion", "PaperJam",      "PaperOut",
        "ManualFeed",       "PaperProblem",  "Offline",         "IOActive",      "Busy",
        "Printing",         "OutputBinFull", "NotAvailable",    "Waiting",       "Processing",
        "Initializing",     "WarmingUp",     "TonerLow",        "NoToner",       "PagePunt",
        "UserIntervention", "OutOfMemory",   "DoorOpen",        "ServerUnknown", "PowerSave",
        "ServerOffline",    "DriverUpdateNeeded"};
    return flags;
}

// Returns the listed spelling for any mix of case, "paperjam" giving "PaperJam", and nullopt for
// an unknown flag. "Normal" is handled apart because it stands for no bits at all and has no place
// in the list.
std::optional<std::string> canonical_flag(const std::string& flag) {
    if (same_name(flag, "Normal")) return std::string("Normal");
    for (const auto& f : STATUS_FLAGS())
        if (same_name(f, flag)) return f;
    return std::nullopt;
}

// Names appear in list order, whatever the order in p.flags. A paused printer with a paper jam
// reads "Paused, PaperJam". With ServerOffline, bit 25, in place of the jam, the whole value
// becomes a number: 33554432 + 1 gives "33554433".
std::string status_text(const Printer& p) {
    std::string out;
    std::uint64_t value = 0;
    bool unnamed = false;
    const auto& flags = STATUS_FLAGS();
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::string& f = flags[i];
        // Paused is kept in its own field, so it is the one flag not looked up in p.flags.
        bool on = f == "Paused" ? p.paused : std::find(p.flags.begin(), p.flags.end(), f) != p.flags.end();
        if (!on) continue;
        value |= std::uint64_t{1} << i;
        unnamed = unnamed || i >= NAMED_STATUS_FLAGS;
        if (!out.empty()) out += ", ";
        out += f;
    }
    if (unnamed) return std::to_string(value);
    return out.empty() ? "Normal" : out;
}

bool same_name(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // The comparison is made on decoded characters, because folding works on code points and not
    // on the bytes of UTF-8.
    auto x = _u32(a), y = _u32(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (_fold(x[i]) != _fold(y[i])) return false;
    return true;
}

// Two names have equal keys exactly when same_name holds for them. Each folded character adds its
// four raw bytes, so different names can't run together into one key. The key is meant for
// comparison in memory: it contains zero bytes and depends on the byte order of the host.
std::string name_key(const std::string& name) {
    std::string out;
    for (char32_t c : _u32(name)) {
        c = _fold(c);
        out.append(reinterpret_cast<const char*>(&c), sizeof c);
    }
    return out;
}

// Returns the first match or nullptr. The pointer leads into m.printers and becomes invalid when
// that vector grows or loses elements.
Printer* find_printer(Machine& m, const std::string& name) {
    for (auto& p : m.printers)
        if (same_name(p.name, name)) return &p;
    return nullptr;
}

const Printer* find_printer(const Machine& m, const std::string& name) {
    // The cast picks the other overload; without it this function would call itself without end.
    // The search doesn't modify the machine, and the result is const again.
    return find_printer(const_cast<Machine&>(m), name);
}

const Port* find_port(const Machine& m, const std::string& name) {
    for (const auto& p : m.ports)
        if (same_name(p.name, name)) return &p;
    return nullptr;
}

// Takes the printer name out of a "name,winspool,port" value by cutting at the second comma from
// the right, because the name may contain commas itself: "Office, 2nd floor,winspool,Ne01:" gives
// "Office, 2nd floor". With fewer than two commas the whole text is taken as the name.
std::string device_printer(const std::string& device) {
    // The test for position 0 keeps last - 1 from wrapping round, which would make the second
    // search cover the whole string.
    auto last = device.rfind(',');
    if (last == std::string::npos || last == 0) return device;
    auto second = device.rfind(',', last - 1);
    if (second == std::string::npos) return device;
    return device.substr(0, second);
}

// nullptr means either that no default is set or that the stored name matches none of m.printers.
// Connections in user hives are not searched.
const Printer* default_printer(const Machine& m) {
    if (!m.registry.device) return nullptr;
    return find_printer(m, device_printer(*m.registry.device));
}

// Stores the default in the form that device_printer reads; a null `p` removes it. `p` must point
// to an element of m.printers, since its position there gives the port number.
void set_default(Machine& m, const Printer* p) {
    if (!p) {
        m.registry.device.reset();
        return;
    }
    std::size_t index = 0;
    while (index < m.printers.size() && &m.printers[index] != p) ++index;
    char port[8];
    // The fourth printer, index 3, gets "Ne03:". The remainder keeps the number at two digits, so
    // the text fits the buffer; index 103 gives "Ne03:" as well.
    std::snprintf(port, sizeof port, "Ne%02u:", static_cast<unsigned>(index % 100));
    m.registry.device = p->name + ",winspool," + port;
}

// Wider than find_printer: it also counts connections of other accounts, as long as their hive is
// loaded. A hive that is not loaded contributes nothing.
bool spooler_knows(const Machine& m, const std::string& name) {
    if (find_printer(m, name)) return true;
    for (const UserHive& h : m.user_hives) {
        if (!h.loaded) continue;
        for (const Printer& p : h.connections)
            if (same_name(p.name, name)) return true;
    }
    return false;
}

// Gives "srv" for a connection named \\srv\queue, and "" for a printer of another type or a name
// without the two leading backslashes. The search for the next backslash starts at 2 to pass over
// those. Callers read "" as having no print server.
std::string share_server(const Printer& p) {
    if (p.type != "Connection" || !print_core::starts_with(p.name, "\\\\")) return "";
    const std::size_t end = p.name.find('\\', 2);
    return p.name.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

bool server_down(const Machine& m, const Printer& p) {
    const std::string server = share_server(p);
    if (server.empty()) return false;
    // The first entry with this name decides. A server that the machine doesn't list counts as
    // reachable.
    for (const auto& [name, state] : m.servers)
        if (same_name(name, server)) return state == "down";
    return false;
}

// A missing value counts as 0, so Windows manages the default printer unless the value is exactly
// 1.
bool windows_manages_default(const Machine& m) { return m.registry.legacy_default.value_or(0) != 1; }

// The wait applies just while the server is down. A reachable server, a server without an entry
// and a printer without a server all give 0.
int connection_wait_secs(const Machine& m, const Printer& p) {
    if (!server_down(m, p)) return 0;
    const std::string server = share_server(p);
    for (const auto& [name, secs] : m.server_wait_secs)
        if (same_name(name, server)) return secs;
    return 0;
}

// Weaker than spooler_answers: a spooler that is starting, stopping or hung still has a process,
// which is what taskkill needs to know.
bool spooler_alive(const Machine& m) { return m.spooler.status != "Stopped"; }

// A host in state other_device answers a ping but takes no jobs, so it is left out here.
bool takes_print_jobs(const Host& h) { return h.state == "up" || h.state == "slow"; }

// Running is not enough, because any non-empty `hung` value means that calls to the spooler go
// wrong.
bool spooler_answers(const Machine& m) { return m.spooler.status == "Running" && m.faults.hung.empty(); }

bool printer_ready(const Machine& m, const Printer& p) {
    // Conditions of the spooler, the printer and its print server come first; any one of them
    // makes the flags and the port irrelevant.
    if (!spooler_answers(m) || p.paused || p.work_offline || server_down(m, p)) return false;
    for (const auto& f : p.flags)
        if (std::find(BLOCKING_FLAGS.begin(), BLOCKING_FLAGS.end(), f) != BLOCKING_FLAGS.end()) return false;
    // The host is checked when the port is known and names one. A port without a host, or a port
    // name that is not listed, does not stand in the way.
    if (const Port* port = find_port(m, p.port); port && !port->host.empty()) {
        auto h = m.hosts.find(port->host);
        // Unlike a server missing from its list, a host missing from the table counts as not
        // reachable, the same answer ping_main gives for an unlisted address.
        if (h == m.hosts.end() || !takes_print_jobs(h->second)) return false;
    }
    return true;
}

void note(Machine& m, const std::string& what) {
    m.history.push_back(local_text(now()) + "  " + what);
    // Drops the oldest lines from the front: with 301 entries the first one goes and the newest
    // 300 stay.
    if (m.history.size() > HISTORY_KEEP) m.history.erase(m.history.begin(), m.history.end() - HISTORY_KEEP);
}

// Keys come out in the order they are set here, since ordered_json keeps insertion order. The
// nested braces build objects because each inner pair starts with a string; a list of that shape
// would not become an array.
ordered_json machine_to_json(const Machine& m) {
    ordered_json j;
    j["scenario"] = m.scenario;
    j["language_mode"] = m.language_mode;
    j["spooler"] = {
        {"status", m.spooler.status},
        {"start", m.spooler.start},
        {"display_name", m.spooler.display_name},
        {"system_display_name", m.spooler.system_display_name}};
    // The three restart fields belong together and are written just for a restart time above zero.
    // When they are absent, the reader uses 0, 1.0 and 0.
    if (m.spooler.restart_ms > 0) {
        j["spooler"]["restart_ms"] = m.spooler.restart_ms;
        j["spooler"]["restart_scale"] = m.spooler.restart_scale;
        j["spooler"]["restart_due_ms"] = m.spooler.restart_due_ms;
    }
    j["dependents"] = ordered_json::array();
    for (const auto& d : m.dependents)
        j["dependents"].push_back({{"name", d.name}, {"display_name", d.display_name}, {"status", d.status}});
    j["faults"] = {{"stop_hangs", m.faults.stop_hangs},
                   {"stop_wait_secs", m.faults.stop_wait_secs},
                   {"hung", m.faults.hung},
                   {"hung_error", m.faults.hung_error},
                   {"hung_error_id", m.faults.hung_error_id},
                   {"hang_secs", m.faults.hang_secs},
                   {"time_scale", m.faults.time_scale}};
    j["printers"] = ordered_json::array();
    for (const auto& p : m.printers) j["printers"].push_back(_printer_json(p));
    j["ports"] = ordered_json::array();
    for (const auto& p : m.ports)
        j["ports"].push_back(
            {{"name", p.name}, {"host", p.host}, {"number", p.number}, {"protocol", p.protocol}});
    j["drivers"] = m.drivers;
    // A value that is not set is written as null, which machine_from_json reads back as not set.
    // That keeps it apart from a value that is present and 0.
    j["registry"] = {
        {"LegacyDefaultPrinterMode",
         m.registry.legacy_default ? ordered_json(*m.registry.legacy_default) : ordered_json(nullptr)},
        {"Device", m.registry.device ? ordered_json(*m.registry.device) : ordered_json(nullptr)},
        {"Policies",
         {{"DisabledRepairs",
           m.registry.disabled_repairs ? ordered_json(*m.registry.disabled_repairs) : ordered_json(nullptr)},
          {"NeverRemovePrinters", m.registry.never_remove_printers ? ordered_json(*m.registry.never_remove_printers)
                                                                   : ordered_json(nullptr)},
          {"NeverChangeDefaultPrinter",
           m.registry.never_change_default ? ordered_json(*m.registry.never_change_default) : ordered_json(nullptr)}}}};
    j["crashes"] = ordered_json::array();
    for (const auto& c : m.crashes)
        j["crashes"].push_back({{"time", c.time}, {"id", c.id}, {"source", c.source}, {"service", c.service}});
    j["hosts"] = ordered_json::object();
    for (const auto& [addr, h] : m.hosts) {
        ordered_json hj = {{"state", h.state}};
        if (h.ms) hj["ms"] = h.ms;
        j["hosts"][addr] = hj;
    }
    j["servers"] = ordered_json::object();
    // Joins two maps into one object per server: the state, and the wait when one is recorded. A
    // wait whose name is not in m.servers under exactly the same spelling is not written.
    for (const auto& [name, state] : m.servers) {
        j["servers"][name] = {{"state", state}};
        if (auto w = m.server_wait_secs.find(name); w != m.server_wait_secs.end())
            j["servers"][name]["wait_secs"] = w->second;
    }
    for (const auto& h : m.user_hives) {
        ordered_json hj = {{"account", h.account}, {"sid", h.sid}, {"loaded", h.loaded}};
        hj["connections"] = ordered_json::array();
        for (const auto& p : h.connections) hj["connections"].push_back(_printer_json(p));
        hj["Device"] = h.device ? ordered_json(*h.device) : ordered_json(nullptr);
        hj["LegacyDefaultPrinterMode"] = h.legacy_default ? ordered_json(*h.legacy_default) : ordered_json(nullptr);
        // The first push_back turns the absent key into an array, so a machine without user hives
        // has no such key. The reader treats that as an empty list.
        j["user_hives"].push_back(std::move(hj));
    }
    j["next_job"] = m.next_job;
    j["next_transcript"] = m.next_transcript;
    j["history"] = m.history;
    return j;
}

// Builds the machine from parsed JSON. Where a field is missing, the default of the struct or the
// one named here applies, so a short handwritten file is enough. Errors are thrown, so a caller
// never gets a half-read machine.
Machine machine_from_json(const json& j) {
    if (!j.is_object()) throw std::runtime_error("machine.json: not a JSON object");
    Machine m;
    m.scenario = _get<std::string>(j, "scenario", "");
    m.language_mode = _get<std::string>(j, "language_mode", m.language_mode);
    if (m.language_mode != "FullLanguage" && m.language_mode != "ConstrainedLanguage")
        throw std::runtime_error("machine.json: language_mode must be FullLanguage or ConstrainedLanguage");
    // A "spooler" entry that is missing or not an object leaves the whole block at its defaults;
    // "faults" and "registry" are treated the same way.
    if (auto s = j.find("spooler"); s != j.end() && s->is_object()) {
        m.spooler.status = _get<std::string>(*s, "status", m.spooler.status);
        m.spooler.start = _get<std::string>(*s, "start", m.spooler.start);
        m.spooler.display_name = _get<std::string>(*s, "display_name", m.spooler.display_name);
        // Falls back to the display name read just before, so the order of these two reads
        // matters.
        m.spooler.system_display_name = _get<std::string>(*s, "system_display_name", m.spooler.display_name);
        m.spooler.restart_ms = _get<int>(*s, "restart_ms", 0);
        m.spooler.restart_scale = _get<double>(*s, "restart_scale", 1.0);
        m.spooler.restart_due_ms = _get<std::int64_t>(*s, "restart_due_ms", 0);
        if (m.spooler.restart_ms < 0 || m.spooler.restart_scale <= 0)
            throw std::runtime_error("machine.json: spooler.restart_ms must be >= 0 and restart_scale > 0");
    }
    for (const auto& d : _get<json>(j, "dependents", json::array())) {
        DependentService service;
        service.name = _get<std::string>(d, "name", "");
        service.display_name = _get<std::string>(d, "display_name", service.name);
        service.status = _get<std::string>(d, "status", service.status);
        if (service.name.empty()) throw std::runtime_error("machine.json: a dependent service has no name");
        // Just the two settled states are accepted for a dependent service; anything else, a
        // pending state included, is an error.
        if (service.status != "Running" && service.status != "Stopped")
            throw std::runtime_error("machine.json: dependent " + service.name + ": status must be Running or Stopped");
        m.dependents.push_back(service);
    }
    if (auto f = j.find("faults"); f != j.end() && f->is_object()) {
        m.faults.stop_hangs = _get<bool>(*f, "stop_hangs", false);
        m.faults.stop_wait_secs = _get<int>(*f, "stop_wait_secs", m.faults.stop_wait_secs);
        m.faults.hung = _get<std::string>(*f, "hung", "");
        m.faults.hung_error = _get<std::string>(*f, "hung_error", m.faults.hung_error);
        m.faults.hung_error_id = _get<std::string>(*f, "hung_error_id", m.faults.hung_error_id);
        m.faults.hang_secs = _get<int>(*f, "hang_secs", m.faults.hang_secs);
        m.faults.time_scale = _get<double>(*f, "time_scale", m.faults.time_scale);
        const std::string& h = m.faults.hung;
        // The value is checked against the known words because spooler_answers takes any non-empty
        // text as a hang, so a misspelt word would otherwise pass for one.
        if (!h.empty() && h != "printer_list" && h != "no_answer" && h != "snapshot")
            throw std::runtime_error(
                "machine.json: faults.hung must be \"\", \"printer_list\", \"no_answer\" or \"snapshot\"");
        if (m.faults.time_scale < 0) throw std::runtime_error("machine.json: faults.time_scale must not be negative");
    }
    // Names compared by key, not printer by printer: every winsim process (each ping, each
    // PowerShell run) reads the machine, and a large office has hundreds of printers.
    std::set<std::string> names;
    for (const auto& p : _get<json>(j, "printers", json::array())) {
        Printer pr = _printer(p);
        // insert reports false when the key is already there, so "Office" and "OFFICE" count as
        // the same printer and the file is refused. Connections in user hives are not part of this
        // check.
        if (!names.insert(name_key(pr.name)).second)
            throw std::runtime_error("machine.json: two printers named " + pr.name);
        m.printers.push_back(pr);
    }
    // Ports are taken as they come, with no check for duplicates; find_port returns the first of
    // several with the same name.
    for (const auto& p : _get<json>(j, "ports", json::array())) {
        Port port;
        port.name = _get<std::string>(p, "name", "");
        port.host = _get<std::string>(p, "host", "");
        port.number = _get<std::int64_t>(p, "number", 0);
        port.protocol = _get<std::string>(p, "protocol", "");
        m.ports.push_back(port);
    }
    m.drivers = _get<std::vector<std::string>>(j, "drivers", {});
    if (auto r = j.find("registry"); r != j.end() && r->is_object()) {
        // Absent and null both leave the optional empty, which is how the registry value being
        // missing is represented.
        if (auto v = r->find("LegacyDefaultPrinterMode"); v != r->end() && !v->is_null())
            m.registry.legacy_default = v->get<std::int64_t>();
        if (auto v = r->find("Device"); v != r->end() && !v->is_null())
            m.registry.device = v->get<std::string>();
        if (auto p = r->find("Policies"); p != r->end() && p->is_object()) {
            if (auto v = p->find("DisabledRepairs"); v != p->end() && !v->is_null())
                m.registry.disabled_repairs = v->get<std::vector<std::string>>();
            if (auto v = p->find("NeverRemovePrinters"); v != p->end() && !v->is_null())
                m.registry.never_remove_printers = v->get<std::int64_t>();
            if (auto v = p->find("NeverChangeDefaultPrinter"); v != p->end() && !v->is_null())
                m.registry.never_change_default = v->get<std::int64_t>();
        }
    }
    for (const auto& c : _get<json>(j, "crashes", json::array())) {
        CrashEvent e;
        e.time = _get<std::string>(c, "time", "");
        e.id = _get<int>(c, "id", 7031);
        e.source = _get<std::string>(c, "source", e.source);
        e.service = _get<std::string>(c, "service", e.service);
        m.crashes.push_back(e);
    }
    // Kept in a named variable because items() refers to the object it is called on. Called on the
    // temporary inside the loop header, it would be left pointing at a destroyed object before
    // C++23. The loop over the servers follows the same rule.
    const json hosts = _get<json>(j, "hosts", json::object());
    for (const auto& [addr, h] : hosts.items()) {
        Host host;
        host.state = _get<std::string>(h, "state", "up");
        host.ms = _get<int>(h, "ms", 0);
        // ping_main, takes_print_jobs and printer_ready compare these words exactly, so an unknown
        // or differently cased state is refused here instead of silently counting as unreachable.
        if (host.state != "up" && host.state != "slow" && host.state != "down" && host.state != "other_device")
            throw std::runtime_error("machine.json: host " + addr +
                                     ": state must be up, slow, down or other_device");
        m.hosts[addr] = host;
    }
    const json servers = _get<json>(j, "servers", json::object());
    for (const auto& [name, s] : servers.items()) {
        const std::string state = _get<std::string>(s, "state", "up");
        if (state != "up" && state != "down")
            throw std::runtime_error("machine.json: server " + name + ": state must be up or down");
        m.servers[name] = state;
        // The wait is recorded when the key is present, with negative values raised to 0. An
        // explicit 0 is kept, and so it is written out again.
        if (s.contains("wait_secs")) m.server_wait_secs[name] = std::max(0, _get<int>(s, "wait_secs", 0));
    }
    for (const auto& h : _get<json>(j, "user_hives", json::array())) {
        UserHive hive;
        hive.account = _get<std::string>(h, "account", "");
        hive.sid = _get<std::string>(h, "sid", "");
        // The account and the sid are the two required fields of a hive; a missing one reads as ""
        // and is refused.
        if (hive.account.empty() || hive.sid.empty())
            throw std::runtime_error("machine.json: a user hive needs an account and a sid");
        hive.loaded = _get<bool>(h, "loaded", true);
        for (const auto& p : _get<json>(h, "connections", json::array())) {
            Printer pr = _printer(p);
            // The type is set before the check because share_server returns "" for any other type.
            // Whatever type the file gives, an entry in this list is a connection.
            pr.type = "Connection";
            if (share_server(pr).empty())
                throw std::runtime_error("machine.json: connection " + pr.name + " is not \\\\server\\queue");
            hive.connections.push_back(pr);
        }
        if (auto v = h.find("Device"); v != h.end() && !v->is_null()) hive.device = v->get<std::string>();
        if (auto v = h.find("LegacyDefaultPrinterMode"); v != h.end() && !v->is_null())
            hive.legacy_default = v->get<std::int64_t>();
        m.user_hives.push_back(std::move(hive));
    }
    // Both counters start at 1 on a machine that has not stored them yet.
    m.next_job = _get<int>(j, "next_job", 1);
    m.next_transcript = _get<int>(j, "next_transcript", 1);
    m.history = _get<std::vector<std::string>>(j, "history", {});
    return m;
}

}  // namespace winsim
