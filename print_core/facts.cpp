// Reading and writing the snapshot record. Reading is lenient (facts_reader.cpp): the record
// comes from another program's output, and a field of an unexpected type must cost that field only.
#include "facts.h"

#include <algorithm>

#include "facts_reader.h"
#include "runner.h"
#include "text.h"

namespace print_core {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const std::string UNREADABLE = "讀不懂印表機資料";
const std::string NO_ANSWER = "PowerShell 沒有回應（列印服務可能卡死了）";
constexpr std::size_t TAIL_CHARS = 300;

// Lines of a PowerShell error record that only say where the error happened; the line that
// says what happened comes before them. Warnings come before the error too.
const std::vector<const char*> RECORD_TRIMMINGS = {
    "At line:", "+ ", "~", "位於 ", "所在位置 ", "WARNING:", "警告:",
};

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
};

bool _trimming(const std::string& line) {
    if (starts_with(line, "At ") && contains(line, " char:")) return true;  // "At C:\x.ps1:3 char:5"
    return std::any_of(RECORD_TRIMMINGS.begin(), RECORD_TRIMMINGS.end(),
                       [&](const char* t) { return starts_with(line, t); });
}

// The line of an error output that says what went wrong, cut to the tail's length; the
// tail itself when every line is trimming.
std::string _error_line(const std::string& output) {
    for (const std::string& raw : split_lines(output)) {
        const std::string line = trim(raw);
        if (line.empty()) continue;
        if (!_trimming(line)) return first_chars(line, TAIL_CHARS);
    }
    return tail(output, TAIL_CHARS);
}

}  // namespace

const char* read_failure_name(ReadFailure r) {
    for (const FailureName& n : FAILURE_NAMES)
        if (n.failure == r) return n.name;
    return "";
}

ReadFailure read_failure_from_name(std::string_view name) {
    for (const FailureName& n : FAILURE_NAMES)
        if (name == n.name) return n.failure;
    return ReadFailure::none;
}

Facts facts_from_json(const json& j) {
    // One set of lenient rules: the document goes through the same reader as the marker line.
    return _read_facts(j.dump(-1, ' ', false, json::error_handler_t::replace)).value_or(Facts{});
}

ordered_json facts_to_json(const Facts& f) {
    ordered_json j = ordered_json::object();
    if (f.spooler) j["spooler"] = {{"status", f.spooler->status}, {"start", f.spooler->start}};
    j["printer_err"] = f.printer_err;
    j["printer_err_id"] = f.printer_err_id;
    j["job_err"] = f.job_err;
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
    j["crash_events"] = ordered_json::array();
    for (const CrashEvent& e : f.crash_events) j["crash_events"].push_back({{"utc", e.utc}, {"local", e.local}});
    j["read_err"] = f.read_err;
    j["read_fail"] = read_failure_name(f.read_fail);
    j["own_kills"] = f.own_kills;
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
        if (!f) return {std::nullopt, UNREADABLE, ReadFailure::unparsable};
        return {std::move(f), ""};
    }
    if (trim(output).empty()) return {std::nullopt, NO_ANSWER, ReadFailure::no_answer};
    return {std::nullopt, _error_line(output), ReadFailure::error_output};
}

StateRead read_state(int timeout) {
    // The exit code says nothing useful here: only the marker line counts.
    const RunResult r = run_ps(GATHER_PS, timeout);
    if (r.end == RunEnd::timed_out) return {std::nullopt, r.out, ReadFailure::timed_out};
    if (r.end == RunEnd::not_started) return {std::nullopt, r.out, ReadFailure::not_started};
    return parse_state_output(r.out);
}

}  // namespace print_core
