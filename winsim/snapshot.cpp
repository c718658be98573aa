#include "snapshot.h"

#include <algorithm>
#include <map>
#include <set>

#include "print_core/control.h"
#include "print_core/facts.h"
#include "print_core/spooler_marks.h"
#include "print_core/text.h"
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
        bool ours = same_name(e.source, m.spooler.display_name);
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

}  // namespace

ordered_json snapshot_record(const Machine& m, const SimRoot& r, TimePoint at) {
    ordered_json o;
    o["spooler"] = {{"status", m.spooler.status}, {"start", m.spooler.start}};
    const ReadError read = _read_failure(m);
    const std::string& failure = read.message;
    o["printer_err"] = failure;
    o["printer_err_id"] = read.id;
    o["job_err"] = "";
    o["cim_err"] = "";
    o["printers"] = ordered_json::array();
    o["jobs"] = ordered_json::array();
    SpoolListing spool = list_spool(r.spool_dir());
    std::set<std::int64_t> listed;  // numbers of the jobs read from this PC's queues
    if (failure.empty()) {
        std::map<std::string, std::vector<const SpoolJob*>> queues;
        for (const auto& j : spool.jobs) queues[name_key(j.printer)].push_back(&j);
        const Printer* def = default_printer(m);
        for (const auto& p : m.printers) {
            o["printers"].push_back({{"name", p.name},
                                     {"status", status_text(p)},
                                     {"port", p.port},
                                     {"driver", p.driver},
                                     {"type", p.type},
                                     {"default", &p == def},
                                     {"offline", p.work_offline},
                                     {"unanswered", false}});
            // A connection's queue is asked of its server; one that is down, or a read that
            // fails, leaves the printer unanswered within the snapshot's bound.
            if (!share_server(p).empty() && (server_down(m, p) || !p.queue_error.empty())) {
                o["printers"].back()["unanswered"] = true;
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
    if (failure.empty()) {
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
