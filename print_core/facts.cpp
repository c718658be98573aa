// Reading and writing the snapshot record. Reading is lenient: the record comes from another
// program's output, and a field of an unexpected JSON type must cost that field only.
#include "facts.h"

#include <cmath>
#include <limits>

#include "runner.h"
#include "text.h"

namespace print_core {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const std::string _UNREADABLE = "讀不懂印表機資料";
const std::string _NO_ANSWER = "PowerShell 沒有回應（列印服務可能卡死了）";
constexpr std::size_t _TAIL_CHARS = 300;

const json* _field(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::string _str(const json& j, const char* key) {
    const json* v = _field(j, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool _bool(const json& j, const char* key) {
    const json* v = _field(j, key);
    return v && v->is_boolean() ? v->get<bool>() : false;
}

std::int64_t _int(const json& j, const char* key, std::int64_t fallback) {
    const json* v = _field(j, key);
    if (!v) return fallback;
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(u)
                   : fallback;
    }
    if (v->is_number_float()) {
        // Whole numbers written with a fraction ("3.0") still count; anything out of range does not.
        const double d = v->get<double>();
        const bool in_range = std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18;
        return in_range ? static_cast<std::int64_t>(d) : fallback;
    }
    return fallback;
}

// The records of a list field. A single record stands for a list of one (PowerShell writes
// a one-element list that way); values that are no record of this kind, identified by its
// key field as text, are left out.
std::vector<json> _records(const json& j, const char* key, const char* id) {
    const json* v = _field(j, key);
    std::vector<json> out;
    if (!v) return out;
    for (const json& r : _as_list(*v))
        if (r.is_object() && r.contains(id) && r[id].is_string()) out.push_back(r);
    return out;
}

Printer _printer(const json& j) {
    return {_str(j, "name"), _str(j, "status"),   _str(j, "port"),    _str(j, "driver"),
            _str(j, "type"), _bool(j, "default"), _bool(j, "offline")};
}

Job _job(const json& j) {
    return {_str(j, "printer"), _str(j, "doc"), _str(j, "status"), _str(j, "submitted"), _int(j, "age", -1)};
}

Port _port(const json& j) {
    return {_str(j, "name"), _str(j, "host"), _int(j, "number", 0), _str(j, "protocol")};
}

std::map<std::string, ReachResult> _reach(const json& j) {
    std::map<std::string, ReachResult> out;
    const json* v = _field(j, "reach");
    if (!v || !v->is_object()) return out;
    for (const auto& [name, r] : v->items()) {
        if (!r.is_array() || r.size() != 2 || !r[0].is_boolean() || !r[1].is_string()) continue;
        out[name] = {r[0].get<bool>(), r[1].get<std::string>()};
    }
    return out;
}

}  // namespace

Facts facts_from_json(const json& j) {
    Facts f;
    if (const json* s = _field(j, "spooler"); s && s->is_object())
        f.spooler = Spooler{_str(*s, "status"), _str(*s, "start")};
    f.printer_err = _str(j, "printer_err");
    f.job_err = _str(j, "job_err");
    for (const json& r : _records(j, "printers", "name")) f.printers.push_back(_printer(r));
    for (const json& r : _records(j, "jobs", "printer")) f.jobs.push_back(_job(r));
    for (const json& r : _records(j, "ports", "name")) f.ports.push_back(_port(r));
    f.spool_dir = _str(j, "spool_dir");
    f.spool_files = _int(j, "spool_files", 0);
    f.spool_bytes = _int(j, "spool_bytes", 0);
    f.legacy_default = _int(j, "legacy_default", -1);
    f.device = _str(j, "device");
    f.crashes = _int(j, "crashes", 0);
    f.crash_last = _str(j, "crash_last");
    f.read_err = _str(j, "read_err");
    f.reach = _reach(j);
    return f;
}

ordered_json facts_to_json(const Facts& f) {
    ordered_json j = ordered_json::object();
    if (f.spooler) j["spooler"] = {{"status", f.spooler->status}, {"start", f.spooler->start}};
    j["printer_err"] = f.printer_err;
    j["job_err"] = f.job_err;
    j["printers"] = ordered_json::array();
    for (const Printer& p : f.printers)
        j["printers"].push_back({{"name", p.name},
                                 {"status", p.status},
                                 {"port", p.port},
                                 {"driver", p.driver},
                                 {"type", p.type},
                                 {"default", p.default_},
                                 {"offline", p.offline}});
    j["jobs"] = ordered_json::array();
    for (const Job& b : f.jobs)
        j["jobs"].push_back({{"printer", b.printer},
                             {"doc", b.doc},
                             {"status", b.status},
                             {"submitted", b.submitted},
                             {"age", b.age}});
    j["ports"] = ordered_json::array();
    for (const Port& p : f.ports)
        j["ports"].push_back(
            {{"name", p.name}, {"host", p.host}, {"number", p.number}, {"protocol", p.protocol}});
    j["spool_dir"] = f.spool_dir;
    j["spool_files"] = f.spool_files;
    j["spool_bytes"] = f.spool_bytes;
    j["legacy_default"] = f.legacy_default;
    j["device"] = f.device;
    j["crashes"] = f.crashes;
    j["crash_last"] = f.crash_last;
    j["read_err"] = f.read_err;
    j["reach"] = ordered_json::object();
    for (const auto& [name, r] : f.reach) j["reach"][name] = ordered_json::array({r.ok, r.reason});
    return j;
}

StateRead parse_state_output(const std::string& output) {
    const std::string marker = MARKER;
    for (const std::string& line : split_lines(output)) {
        if (!starts_with(line, marker)) continue;
        // The first marker line decides, even when it turns out unreadable.
        json j = json::parse(line.substr(marker.size()), nullptr, false);
        if (j.is_discarded() || !j.is_object()) return {std::nullopt, _UNREADABLE};
        return {facts_from_json(j), ""};
    }
    std::string err = tail(output, _TAIL_CHARS);
    return {std::nullopt, err.empty() ? _NO_ANSWER : err};
}

StateRead read_state(int timeout) {
    // The exit code says nothing useful here: only the marker line counts.
    return parse_state_output(run_ps(GATHER_PS, timeout).out);
}

}  // namespace print_core
