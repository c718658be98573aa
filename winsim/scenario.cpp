/*
 * Turns a scenario's JSON into a sim root on disk. init_root loads the JSON, lets _generate append
 * made-up printers, ports, hosts and jobs to it, and has _machine check it and build the Machine.
 * After that it clears the old root, lays out folders and programs, and fills the spool folder.
 * Ages of jobs and crashes are counted back from one shared moment. machine.json is written last,
 * since its presence is what marks a folder as a sim root.
 */
#include "scenario.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "actions.h"
#include "clock.h"
#include "os.h"
#include "print_core/util/text.h"
#include "spool.h"

namespace winsim {

namespace fs = std::filesystem;
using nlohmann::json;

// Generated from scenarios/*.json by CMake (scenarios_embedded.cpp).
extern const std::vector<std::pair<std::string, std::string>> EMBEDDED_SCENARIOS;

namespace {

std::string _num(const char* fmt, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// The "generate" section: a large office made up from counts.
void _generate(json& s, const json& g) {
    int printers = g.value("printers", 0), network = g.value("network_printers", 0),
        jobs = g.value("jobs", 0);
    int down_every = g.value("network_down_every", 0);
    // Network printers are the first `network` of the `printers` made, so they cannot outnumber
    // them. The address scheme below has 250 * 250 = 62500 places before its third part would pass
    // 250.
    if (network > printers || network > 250 * 250)
        throw std::runtime_error("generate: too many network printers");
    const char* drivers[] = {"HP Universal Printing PCL 6", "Brother HL-L3270CDW series",
                             "EPSON L4160 Series",          "Canon Generic Plus UFR II",
                             "Kyocera TASKalfa 3554ci KX",  "Xerox Global Print Driver PCL6"};
    for (int i = 1; i <= printers; ++i) {
        // The remainder picks the driver in turn: i = 1 takes the second entry, i = 6 the first.
        json p = {{"driver", drivers[i % 6]}};
        if (i <= network) {
            std::string addr =
                "127.0." + std::to_string(1 + (i - 1) / 250) + "." + std::to_string(1 + (i - 1) % 250);
            p["name"] = "Floor " + std::to_string(1 + i % 8) + " Network " + _num("%03d", i);
            p["port"] = "IP_" + addr;
            // push_back turns a missing "ports" into an array, and appends to the one the scenario
            // wrote itself. The same holds for "printers" and "jobs" below.
            s["ports"].push_back(
                {{"name", p["port"]}, {"host", addr}, {"number", 9100}, {"protocol", "RAW"}});
            // With network_down_every = 10, printers 10, 20, 30 and so on are down; 0 or a missing
            // value leaves them up. The zero test also keeps the remainder from dividing by zero.
            bool down = down_every > 0 && i % down_every == 0;
            s["hosts"][addr] = {{"state", down ? "down" : "up"}};
        } else if (i % 3 == 0) {
            // A shared printer uses its own \\server\name as the port name and gets no entry in
            // "ports".
            p["name"] = "\\\\PRINTSRV\\Shared " + _num("%03d", i);
            p["port"] = p["name"];
            p["type"] = "Connection";
        } else {
            p["name"] = "Desk " + _num("%03d", i);
            p["port"] = "USB" + _num("%03d", i);
            s["ports"].push_back({{"name", p["port"]}, {"host", ""}, {"number", 0}, {"protocol", ""}});
        }
        if (i % 41 == 0) p["flags"] = json::array({"TonerLow"});
        s["printers"].push_back(p);
    }
    for (int k = 0; k < jobs && printers > 0; ++k) {
        // Jobs are dealt out in turn over the first `printers` entries of the list, which start
        // with those the scenario wrote itself. The loop above appended that many, so the index is
        // in range.
        const json& p = s["printers"][static_cast<std::size_t>(k % printers)];
        json j = {{"printer", p["name"]},
                  {"doc", "Report " + _num("%04d", k + 1) + ".pdf"},
                  {"age", (k * 37) % 280},
                  {"bytes", 1024}};
        // One job in 500 is stuck: k = 499 becomes an error job with an age of 2299 seconds, well
        // above the other jobs, which stay below 280. Those carry no status here, so init_root
        // picks one.
        if (k % 500 == 499) {
            j["status"] = "Error, Printing";
            j["age"] = 1800 + k;
        }
        s["jobs"].push_back(j);
    }
}

Machine _machine(const json& s, const std::string& name, TimePoint at) {
    json m = json::object();
    m["scenario"] = name;
    // These sections go to machine_from_json as they stand. "default", "policy" and the like are
    // applied to the finished Machine further down, and "jobs" and "leftovers" become spool files
    // in init_root.
    for (const char* key : {"spooler", "dependents", "faults", "printers", "ports", "hosts", "servers", "user_hives", "language_mode"})
        if (s.contains(key)) m[key] = s[key];
    if (!m.contains("hosts")) m["hosts"] = json::object();
    for (const auto& port : s.value("ports", json::array())) {
        std::string host = port.value("host", "");
        if (host.empty()) continue;
        if (!is_loopback_v4(host))
            throw std::runtime_error("port " + port.value("name", "?") + ": host " + host +
                                     " is not a 127.x.y.z address (winsim never sends traffic elsewhere)");
        // A port's host that the scenario does not describe counts as up, so each port with an
        // address has an entry in the host table.
        if (!m["hosts"].contains(host)) m["hosts"][host] = {{"state", "up"}};
    }
    // Covers hosts listed without a port, which the loop above does not see.
    for (const auto& [addr, h] : m["hosts"].items())
        if (!is_loopback_v4(addr)) throw std::runtime_error("host " + addr + " is not a 127.x.y.z address");
    m["crashes"] = json::array();
    for (const auto& c : s.value("crashes", json::array())) {
        double days = c.value("days_ago", 0.0);
        // Fractions of a day are allowed: days_ago = 0.5 gives 43200 seconds.
        auto t = at - std::chrono::seconds(static_cast<long long>(std::llround(days * 86400)));
        m["crashes"].push_back({{"time", local_text(t)},
                                {"id", c.value("id", 7031)},
                                {"source", c.value("source", "Print Spooler")},
                                // Another service's event names that service; one without a
                                // key name stands for an event that carries no binary data.
                                {"service", c.value("service", c.contains("source") ? "" : "Spooler")}});
    }
    Machine machine = machine_from_json(m);
    std::set<std::string> seen;
    // Drivers are listed once, in order of first use by a printer. The same `seen` set then keeps
    // an extra driver that a printer already uses from being listed twice.
    for (const auto& p : machine.printers)
        if (!p.driver.empty() && seen.insert(p.driver).second) machine.drivers.push_back(p.driver);
    for (const auto& d : s.value("extra_drivers", json::array()))
        if (seen.insert(d.get<std::string>()).second) machine.drivers.push_back(d.get<std::string>());
    if (s.contains("legacy_default") && !s["legacy_default"].is_null())
        machine.registry.legacy_default = s["legacy_default"].get<std::int64_t>();
    if (s.contains("default") && !s["default"].is_null()) {
        const Printer* p = find_printer(machine, s["default"].get<std::string>());
        if (!p)
            throw std::runtime_error("default printer " + s["default"].get<std::string>() +
                                     " is not in the list");
        set_default(machine, p);
    }
    // Comes after set_default, so a Device text given by the scenario is the one that stands.
    if (s.contains("device") && !s["device"].is_null())
        machine.registry.device = s["device"].get<std::string>();
    // "policy": {"disabled_repairs": [...], "never_remove_printers": 1, "never_change_default": 1}
    if (auto p = s.find("policy"); p != s.end() && p->is_object()) {
        if (p->contains("disabled_repairs"))
            machine.registry.disabled_repairs = (*p)["disabled_repairs"].get<std::vector<std::string>>();
        if (p->contains("never_remove_printers"))
            machine.registry.never_remove_printers = (*p)["never_remove_printers"].get<std::int64_t>();
        if (p->contains("never_change_default"))
            machine.registry.never_change_default = (*p)["never_change_default"].get<std::int64_t>();
    }
    return machine;
}

// Empties a folder for a new sim root. Only winsim and System32 are deleted from an old root;
// other files beside them stay. A folder that does not exist or is empty needs no work, and one
// with other content throws, so a mistyped path does not cost a person their files.
void _clear_old_root(const fs::path& root) {
    std::error_code ec;
    if (!fs::exists(root, ec)) return;
    if (!fs::is_directory(root, ec)) throw std::runtime_error(print_core::path_u8(root) + " is not a folder");
    if (fs::is_regular_file(root / "winsim" / "machine.json", ec)) {
        fs::remove_all(root / "winsim");
        fs::remove_all(root / "System32");
        return;
    }
    if (!fs::is_empty(root, ec))
        throw std::runtime_error(print_core::path_u8(root) +
                                 " is not empty and is no sim root; pick another folder");
}

}  // namespace

bool is_ipv4(const std::string& s) {
    int parts = 0, digits = 0, value = 0;
    for (char c : s + ".") {
        if (c == '.') {
            if (digits == 0 || value > 255) return false;
            ++parts;
            digits = value = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            value = value * 10 + (c - '0');
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 4;
}

bool is_loopback_v4(const std::string& a) { return print_core::starts_with(a, "127.") && is_ipv4(a); }

std::vector<ScenarioInfo> list_scenarios() {
    std::vector<ScenarioInfo> out;
    for (const auto& [name, text] : EMBEDDED_SCENARIOS) {
        // With exceptions off, bad JSON yields a discarded value that is no object, so one broken
        // scenario does not stop the list.
        auto j = json::parse(text, nullptr, false);
        out.push_back({name, j.is_object() ? j.value("summary", "") : "(broken JSON)"});
    }
    return out;
}

json load_scenario(const std::string& name_or_path) {
    // Built-in names win over files; a file of the same name can be reached with a path such as
    // ./NAME.
    for (const auto& [name, text] : EMBEDDED_SCENARIOS) {
        if (name == name_or_path) return json::parse(text);
    }
    fs::path p = print_core::u8path(name_or_path);
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("no scenario " + name_or_path + " (winsim scenarios lists them)");
    std::stringstream ss;
    ss << in.rdbuf();
    return json::parse(ss.str());
}

SimRoot init_root(const fs::path& root_path, const std::string& scenario, const fs::path& program) {
    json s = load_scenario(scenario);
    if (!s.is_object()) throw std::runtime_error("scenario " + scenario + " is not a JSON object");
    // The second argument refers into `s` while _generate adds members to `s`. That works because
    // json keeps its members in a std::map, whose elements do not move on insertion; ordered_json
    // keeps them in a vector and would break this.
    if (s.contains("generate")) _generate(s, s["generate"]);
    TimePoint at = now();
    std::string name = fs::path(print_core::u8path(scenario)).stem().string();
    // Built before the old root is cleared, so a scenario that _machine refuses leaves the folder
    // on disk as it was.
    Machine m = _machine(s, name, at);

    SimRoot r{fs::absolute(root_path)};
    _clear_old_root(r.root);
    fs::create_directories(r.powershell().parent_path());
    fs::create_directories(r.spool_dir());
    fs::create_directories(r.transcript_dir());
    os::place_program(program, r.powershell());
    for (const char* prog : {"ping", "taskkill", "xdg-open"})
        os::place_program(program, r.system32() / os::program_file_name(prog));

    for (const auto& j : s.value("jobs", json::array())) {
        SpoolJob job;
        job.printer = j.value("printer", "");
        job.document = j.value("doc", "");
        // A job given no status gets the one its printer's state gives a new job.
        const Printer* printer = find_printer(m, job.printer);
        job.status = j.contains("status") || !printer ? j.value("status", "") : new_job_status(m, *printer);
        if (j.contains("age") && !j["age"].is_null())
            job.submitted = local_text(at - std::chrono::seconds(j["age"].get<long long>()));
        job.bytes = j.value("bytes", 24576);
        add_job(m, r.spool_dir(), job);
    }
    for (const auto& f : s.value("leftovers", json::array()))
        add_leftover(r.spool_dir(), f.value("name", "FP00000.TMP"), f.value("bytes", 4096));
    note(m, "laid out from scenario " + name);
    write_machine(r, m);
    return r;
}

}  // namespace winsim
