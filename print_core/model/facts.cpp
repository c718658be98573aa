// The snapshot record's JSON form and the names of the read failures. The reader of that
// form is facts_reader.cpp.
#include "facts.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace print_core {

using nlohmann::ordered_json;

namespace {

// Pairs a value with its text so that one table serves both directions; a new enumerator needs its
// own row, or it is written as "" and reads back as `none`.
struct FailureName {
    ReadFailure failure;
    const char* name;
};
constexpr FailureName FAILURE_NAMES[] = {
    {ReadFailure::none, ""},
    {ReadFailure::timed_out, "timed_out"},
    {ReadFailure::no_answer, "no_answer"},
    {ReadFailure::not_started, "not_started"},
    {ReadFailure::error_output, "error_output"},
    {ReadFailure::unparsable, "unparsable"},
    {ReadFailure::restricted, "restricted"},
};

// No row has an empty name, so "" never maps to a kind, unlike in the other two tables, where ""
// is the name of the default value.
constexpr std::pair<SlowRead::Kind, const char*> SLOW_READ_NAMES[] = {
    {SlowRead::Kind::printers, "printers"}, {SlowRead::Kind::connection, "connection"},
    {SlowRead::Kind::jobs, "jobs"},         {SlowRead::Kind::cim, "cim"},
    {SlowRead::Kind::spool, "spool"},       {SlowRead::Kind::events, "events"},
};

constexpr std::pair<SpoolerProbe, const char*> PROBE_NAMES[] = {
    {SpoolerProbe::not_probed, ""},
    {SpoolerProbe::answered, "answered"},
    {SpoolerProbe::no_answer, "no_answer"},
};

}  // namespace

// The pointer refers to a string literal, so it stays valid for the whole run and the caller must
// not free it.
const char* slow_read_name(SlowRead::Kind k) {
    for (const auto& [kind, name] : SLOW_READ_NAMES)
        if (kind == k) return name;
    return "";
}

// The match is exact and case-sensitive: "cim" gives `Kind::cim`, while "CIM" gives nullopt. There
// is no neutral kind to fall back on, hence the optional.
std::optional<SlowRead::Kind> slow_read_from_name(std::string_view name) {
    for (const auto& [kind, n] : SLOW_READ_NAMES)
        if (name == n) return kind;
    return std::nullopt;
}

const char* spooler_probe_name(SpoolerProbe p) {
    for (const auto& [probe, name] : PROBE_NAMES)
        if (probe == p) return name;
    return "";
}

SpoolerProbe spooler_probe_from_name(std::string_view name) {
    for (const auto& [probe, n] : PROBE_NAMES)
        if (name == n) return probe;
    // An unknown name ends up the same as "", so the caller cannot tell the two apart.
    return SpoolerProbe::not_probed;
}

const char* read_failure_name(ReadFailure r) {
    for (const FailureName& n : FAILURE_NAMES)
        if (n.failure == r) return n.name;
    return "";
}

ReadFailure read_failure_from_name(std::string_view name) {
    for (const FailureName& n : FAILURE_NAMES)
        if (name == n.name) return n.failure;
    // An unknown name counts as no failure, just as "" does through the table's first row.
    return ReadFailure::none;
}

// `ordered_json` keeps insertion order, so the order of the assignments below is the order of the
// keys in the output. Strings are copied in unchecked; nlohmann's default `dump()` throws on text
// that is not valid UTF-8.
ordered_json facts_to_json(const Facts& f) {
    ordered_json j = ordered_json::object();
    // The key is left out when there is no spooler record, which keeps "not known" apart from a
    // record with empty texts.
    if (f.spooler) j["spooler"] = {{"status", f.spooler->status}, {"start", f.spooler->start}};
    j["printer_err"] = f.printer_err;
    j["printer_err_id"] = f.printer_err_id;
    j["job_err"] = f.job_err;
    j["cim_err"] = f.cim_err;
    // Set before the loop so that an empty list is written as [] instead of the key being missing;
    // the other lists do the same.
    j["printers"] = ordered_json::array();
    for (const Printer& p : f.printers) {
        j["printers"].push_back({{"name", p.name},
                                 {"status", p.status},
                                 {"port", p.port},
                                 {"driver", p.driver},
                                 {"type", p.type},
                                 {"default", p.default_},
                                 {"offline", p.offline},
                                 {"unanswered", p.unanswered}});
        // Written only when true, so a missing key means false; `back()` is the printer just
        // pushed.
        if (p.person) j["printers"].back()["person"] = true;
    }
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
    // The script leaves -1 when the registry value is absent; `windows_manages_default` treats
    // everything but 1 as managed.
    j["legacy_default"] = f.legacy_default;
    j["device"] = f.device;
    j["policy_disabled"] = f.policy_disabled;
    j["policy_never_remove"] = f.policy_never_remove;
    j["policy_never_default"] = f.policy_never_default;
    j["crashes"] = f.crashes;
    j["crash_err"] = f.crash_err;
    j["crash_last"] = f.crash_last;
    j["crash_events"] = ordered_json::array();
    // nlohmann turns a braced list of pairs that each start with a string into an object, here
    // {"utc":…,"local":…}, not nested arrays.
    for (const CrashEvent& e : f.crash_events) j["crash_events"].push_back({{"utc", e.utc}, {"local", e.local}});
    j["language_mode"] = f.language_mode;
    j["read_err"] = f.read_err;
    j["read_fail"] = read_failure_name(f.read_fail);
    j["own_kills"] = f.own_kills;
    j["reach"] = ordered_json::object();
    for (const auto& [name, r] : f.reach) {
        // Fields go by position: [false,"reason"] normally, [true,"",true] when only a ping
        // answered, so a two-element entry means `ping_only` is false.
        ordered_json entry = ordered_json::array({r.ok, r.reason});
        if (r.ping_only) entry.push_back(true);
        j["reach"][name] = std::move(entry);
    }
    j["slow_reads"] = ordered_json::array();
    for (const SlowRead& r : f.slow_reads)
        j["slow_reads"].push_back({{"read", slow_read_name(r.read)}, {"name", r.name}, {"secs", r.secs}});
    j["spooler_probe"] = spooler_probe_name(f.spooler_probe);
    j["person_sid"] = f.person_sid;
    return j;
}

}  // namespace print_core
