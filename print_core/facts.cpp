// The snapshot record's JSON form and the names of the read failures. The reader of that
// form is facts_reader.cpp.
#include "facts.h"

namespace print_core {

using nlohmann::ordered_json;

namespace {

// Writes a snapshot as ordered JSON and translates read failures to names and back. Both
// translations search one table, and facts_to_json uses it to store the failure as text. Most keys
// are written even when empty; the spooler entry and the ping-only mark appear only when they
// apply.
struct FailureName {
    ReadFailure failure;
    const char* name;
};
// Names must be unique, since the reverse search takes the first match. Changing one changes what
// records already written mean.
constexpr FailureName FAILURE_NAMES[] = {
    {ReadFailure::none, ""},
    {ReadFailure::timed_out, "timed_out"},
    {ReadFailure::no_answer, "no_answer"},
    {ReadFailure::not_started, "not_started"},
    {ReadFailure::error_output, "error_output"},
    {ReadFailure::unparsable, "unparsable"},
    {ReadFailure::restricted, "restricted"},
};

}  // namespace

// A failure lacking from the table gives the same empty text as none, so a new enum value needs
// its row.
const char* read_failure_name(ReadFailure r) {
    for (const FailureName& n : FAILURE_NAMES)
        if (n.failure == r) return n.name;
    return "";
}

// An unknown name is read as none, just like an empty one, and raises no error.
ReadFailure read_failure_from_name(std::string_view name) {
    for (const FailureName& n : FAILURE_NAMES)
        if (name == n.name) return n.failure;
    return ReadFailure::none;
}

ordered_json facts_to_json(const Facts& f) {
    ordered_json j = ordered_json::object();
    // Left out when the service state was not read, which keeps that apart from a service with
    // empty fields.
    if (f.spooler) j["spooler"] = {{"status", f.spooler->status}, {"start", f.spooler->start}};
    j["printer_err"] = f.printer_err;
    j["printer_err_id"] = f.printer_err_id;
    j["job_err"] = f.job_err;
    j["cim_err"] = f.cim_err;
    // Set to an empty array first, so that a snapshot without printers gives [] and not a missing
    // key or null.
    j["printers"] = ordered_json::array();
    for (const Printer& p : f.printers)
        j["printers"].push_back({{"name", p.name},
                                 {"status", p.status},
                                 {"port", p.port},
                                 {"driver", p.driver},
                                 {"type", p.type},
                                 {"default", p.default_},
                                 {"offline", p.offline},
                                 {"unanswered", p.unanswered}});
    j["jobs"] = ordered_json::array();
    for (const Job& b : f.jobs)
        j["jobs"].push_back({{"printer", b.printer},
                             {"doc", b.doc},
                             {"status", b.status},
                             {"submitted", b.submitted},
                             {"age", b.age},
                             {"id", b.id}});
    j["ports"] = ordered_json::array();
    for (const Port& p : f.ports)
        j["ports"].push_back(
            {{"name", p.name}, {"host", p.host}, {"number", p.number}, {"protocol", p.protocol}});
    j["spool_dir"] = f.spool_dir;
    j["spool_files"] = f.spool_files;
    j["spool_bytes"] = f.spool_bytes;
    j["spool_orphans"] = f.spool_orphans;
    j["spool_others"] = f.spool_others;
    j["spool_err"] = f.spool_err;
    j["legacy_default"] = f.legacy_default;
    j["device"] = f.device;
    j["policy_disabled"] = f.policy_disabled;
    j["policy_never_remove"] = f.policy_never_remove;
    j["policy_never_default"] = f.policy_never_default;
    j["crashes"] = f.crashes;
    j["crash_err"] = f.crash_err;
    j["crash_last"] = f.crash_last;
    j["crash_events"] = ordered_json::array();
    for (const CrashEvent& e : f.crash_events) j["crash_events"].push_back({{"utc", e.utc}, {"local", e.local}});
    j["language_mode"] = f.language_mode;
    j["read_err"] = f.read_err;
    // Stored by name, so reordering the enum does not change the meaning of a record.
    j["read_fail"] = read_failure_name(f.read_fail);
    j["own_kills"] = f.own_kills;
    j["reach"] = ordered_json::object();
    for (const auto& [name, r] : f.reach) {
        // An ordinary entry has two elements, such as [true, ""]. A third, true, is added only for
        // an address that answered nothing but ping, so a reader must take its absence as false.
        ordered_json entry = ordered_json::array({r.ok, r.reason});
        if (r.ping_only) entry.push_back(true);
        j["reach"][name] = std::move(entry);
    }
    return j;
}

}  // namespace print_core
