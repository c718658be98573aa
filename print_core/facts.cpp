// Reading and writing the snapshot record. Reading is lenient (facts_reader.cpp): the record
// comes from another program's output, and a field of an unexpected type must cost that field only.
#include "facts.h"

#include "facts_reader.h"
#include "runner.h"
#include "text.h"

namespace print_core {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const std::string _UNREADABLE = "讀不懂印表機資料";
const std::string _NO_ANSWER = "PowerShell 沒有回應（列印服務可能卡死了）";
constexpr std::size_t _TAIL_CHARS = 300;

}  // namespace

Facts facts_from_json(const json& j) {
    // One set of lenient rules: the document goes through the same reader as the marker line.
    return _read_facts(j.dump(-1, ' ', false, json::error_handler_t::replace)).value_or(Facts{});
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
    for (const auto& [name, r] : f.reach) {
        ordered_json entry = ordered_json::array({r.ok, r.reason});
        if (r.ping_only) entry.push_back(true);
        j["reach"][name] = std::move(entry);
    }
    return j;
}

StateRead parse_state_output(const std::string& output) {
    const std::string marker = MARKER;
    for (const std::string& line : split_lines(output)) {
        if (!starts_with(line, marker)) continue;
        // The first marker line decides, even when it turns out unreadable.
        std::optional<Facts> f = _read_facts(std::string_view(line).substr(marker.size()));
        if (!f) return {std::nullopt, _UNREADABLE};
        return {std::move(f), ""};
    }
    std::string err = tail(output, _TAIL_CHARS);
    return {std::nullopt, err.empty() ? _NO_ANSWER : err};
}

StateRead read_state(int timeout) {
    // The exit code says nothing useful here: only the marker line counts.
    return parse_state_output(run_ps(GATHER_PS, timeout).out);
}

}  // namespace print_core
