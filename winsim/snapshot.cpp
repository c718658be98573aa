#include "snapshot.h"

#include <algorithm>
#include <map>
#include <set>

#include "print_core/model/facts.h"
#include "print_core/spool/folder.h"
#include "print_core/spooler/marks.h"
#include "print_core/util/text.h"
#include "spool.h"

namespace winsim {

using nlohmann::ordered_json;

const std::string SPOOLER_NOT_REACHABLE =
    "The spooler service is not reachable.  Ensure the spooler service is running.";
const std::string SPOOLER_NOT_REACHABLE_ID = "HRESULT 0x800706ba,Get-Printer";

namespace {

const std::vector<std::string> CRASH_SOURCES = {"Print Spooler", "Spooler"};

struct ReadError {
    std::string message;  // "" when reads work
    std::string id;       // its FullyQualifiedErrorId
};

// Why printer and queue reads fail.
ReadError _read_failure(const Machine& m) {
    if (m.spooler.status != "Running") return {SPOOLER_NOT_REACHABLE, SPOOLER_NOT_REACHABLE_ID};
    if (!m.faults.hung.empty()) return {m.faults.hung_error, m.faults.hung_error_id};
    return {};
}

void _crashes(const Machine& m, TimePoint at, ordered_json& o) {
    TimePoint since = at - std::chrono::hours(24) * print_core::CRASH_DAYS;
    std::vector<TimePoint> hits;
    for (const auto& e : m.crashes) {
        if (e.id != 7031 && e.id != 7034) continue;
        // The query takes the spooler's by the key name in the binary data, whatever the
        // language of the display name; else by the names it knows.
        bool ours = same_name(e.service, "Spooler") || same_name(e.source, m.spooler.display_name);
        for (const auto& s : CRASH_SOURCES) ours = ours || same_name(e.source, s);
        auto t = parse_local(e.time);
        if (!ours || !t || *t < since || *t > at) continue;
        hits.push_back(*t);
    }
    std::sort(hits.begin(), hits.end(), std::greater<>());
    o["crashes"] = hits.size();
    o["crash_err"] = "";
    o["crash_last"] = hits.empty() ? "" : local_text(hits.front(), true);
    o["crash_events"] = ordered_json::array();
    for (TimePoint t : hits)
        o["crash_events"].push_back({{"utc", print_core::utc_text(t)}, {"local", local_text(t, true)}});
}

ordered_json _slow(const char* read, const std::string& name, int secs) {
    return {{"read", read}, {"name", name}, {"secs", secs}};
}

}  // namespace

// The query starts its reads together and waits for each up to its bound.
// - A spooler that answers no call: the probe runs out, the query stops the other reads.
// - A connection to a server that is down: its printer read and its queue read each open it
//   and wait for RPC to time out; Win32_Printer opens every connection in turn for its list
//   (level-2 printer data; PRINTER_INFO_4 remarks,
//   https://learn.microsoft.com/en-us/windows/win32/printdocs/printer-info-4).
// - This PC's own printers and queues need no connection.
SnapshotWaits snapshot_waits(const Machine& m) {
    SnapshotWaits w;
    if (m.spooler.status != "Running") return w;
    w.probed = true;
    if (m.faults.hung == "no_answer") {
        w.no_answer = true;
        w.secs = print_core::PROBE_WAIT_SECS;
        for (const char* read : {"printers", "jobs", "cim"}) w.slow_reads.push_back(_slow(read, "", print_core::PROBE_WAIT_SECS));
        for (const auto& p : m.printers)
            if (!share_server(p).empty()) w.slow_reads.push_back(_slow("connection", p.name, print_core::PROBE_WAIT_SECS));
        return w;
    }
    if (!m.faults.hung.empty()) return w;
    std::map<std::string, int> per_server;  // seconds each server's read takes
    int cim = 0;
    for (const auto& p : m.printers) {
        const int open = connection_wait_secs(m, p);
        if (open == 0) continue;
        per_server[name_key(share_server(p))] += 2 * open;  // the printer, then its queue
        cim += open;
    }
    const int bound = print_core::SHARED_WAIT_SECS;
    for (const auto& [server, secs] : per_server) {
        w.secs = std::max<double>(w.secs, std::min(secs, bound));
        if (secs > bound) w.slow_servers.insert(server);
    }
    if (cim > bound) {
        w.cim_slow = true;
        w.slow_reads.push_back(_slow("cim", "", bound));
    }
    w.secs = std::max<double>(w.secs, std::min(cim, bound));
    for (const auto& p : m.printers)
        if (!share_server(p).empty() && w.slow_servers.count(name_key(share_server(p))))
            w.slow_reads.push_back(_slow("connection", p.name, bound));
    return w;
}

ordered_json snapshot_record(const Machine& m, const SimRoot& r, TimePoint at) {
    ordered_json o;
    o["spooler"] = {{"status", m.spooler.status}, {"start", m.spooler.start}};
    const SnapshotWaits waits = snapshot_waits(m);
    // No answer to the probe: every read of the spooler was stopped, so nothing failed.
    const ReadError read = waits.no_answer ? ReadError{} : _read_failure(m);
    const std::string& failure = read.message;
    const bool lists = failure.empty() && !waits.no_answer;
    o["printer_err"] = failure;
    o["printer_err_id"] = read.id;
    o["job_err"] = "";
    o["cim_err"] = "";
    o["printers"] = ordered_json::array();
    o["jobs"] = ordered_json::array();
    SpoolListing spool = list_spool(r.spool_dir());
    std::set<std::int64_t> listed;  // numbers of the jobs read from this PC's queues
    if (lists) {
        std::map<std::string, std::vector<const SpoolJob*>> queues;
        for (const auto& j : spool.jobs) queues[name_key(j.printer)].push_back(&j);
        const Printer* def = default_printer(m);
        for (const auto& p : m.printers) {
            // Win32_Printer out of its bound: which one is the default, and which work
            // offline, is not known.
            const bool cim = !waits.cim_slow;
            o["printers"].push_back({{"name", p.name},
                                     {"status", status_text(p)},
                                     {"port", p.port},
                                     {"driver", p.driver},
                                     {"type", p.type},
                                     {"default", cim && &p == def},
                                     {"offline", cim && p.work_offline},
                                     {"unanswered", false}});
            // A connection is read from its server; one that is down fails the reads (the
            // printer's own data too), one that fails its queue read leaves it unanswered.
            if (!share_server(p).empty() && (server_down(m, p) || !p.queue_error.empty())) {
                auto& rec = o["printers"].back();
                rec["unanswered"] = true;
                if (server_down(m, p)) {
                    rec["status"] = "";
                    rec["port"] = "";
                    rec["driver"] = "";
                }
                continue;
            }
            if (!p.queue_error.empty()) {
                o["job_err"] = p.queue_error;
                continue;
            }
            for (const SpoolJob* j : queues[name_key(p.name)]) {
                auto t = parse_local(j->submitted);
                o["jobs"].push_back({{"printer", p.name},
                                     {"doc", j->document},
                                     {"status", j->status},
                                     {"submitted", t ? local_text(*t, true) : ""},
                                     {"age", t ? seconds_between(*t, at) : -1},
                                     {"id", j->id}});
                listed.insert(j->id);
            }
        }
    }
    o["ports"] = ordered_json::array();
    if (lists) {
        for (const auto& p : m.ports)
            o["ports"].push_back(
                {{"name", p.name}, {"host", p.host}, {"number", p.number}, {"protocol", p.protocol}});
    }
    // Get-ChildItem lists every file; the snapshot counts the spooler's own ones.
    std::int64_t bytes = 0, count = 0, orphans = 0;
    ordered_json others = ordered_json::array();
    for (const auto& f : spool.files) {
        const std::optional<std::int64_t> number = print_core::spool_job_number(f.name);
        if (!number) {
            others.push_back(f.name);
            continue;
        }
        ++count;
        bytes += f.bytes;
        if (!listed.count(*number)) ++orphans;
    }
    o["spool_dir"] = print_core::path_u8(r.spool_dir().make_preferred());
    o["spool_files"] = count;
    o["spool_bytes"] = bytes;
    o["spool_orphans"] = spool.readable ? orphans : -1;
    o["spool_others"] = others;
    // Get-ChildItem -ErrorAction Stop on a folder it may not list:
    // https://learn.microsoft.com/en-us/dotnet/api/system.unauthorizedaccessexception
    o["spool_err"] =
        spool.readable ? "" : "Access to the path '" + print_core::path_u8(r.spool_dir()) + "' is denied.";
    o["legacy_default"] = m.registry.legacy_default.value_or(-1);
    o["device"] = m.registry.device.value_or("");
    o["policy_disabled"] = m.registry.disabled_repairs.value_or(std::vector<std::string>{});
    o["policy_never_remove"] = m.registry.never_remove_printers.value_or(0) == 1;
    o["policy_never_default"] = m.registry.never_change_default.value_or(0) == 1;
    _crashes(m, at, o);
    o["slow_reads"] = waits.slow_reads;
    o["spooler_probe"] = !waits.probed ? "" : waits.no_answer ? "no_answer" : "answered";
    return o;
}

std::string ps_compact_json(const ordered_json& j) {
    std::string s = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // These characters only occur inside strings in JSON text.
        switch (c) {
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            case '\'':
                out += "\\u0027";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string snapshot_line(const Machine& m, const SimRoot& r, TimePoint at) {
    return std::string(print_core::MARKER) + ps_compact_json(snapshot_record(m, r, at)) + "\r\n";
}

}  // namespace winsim
