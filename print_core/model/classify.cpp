#include "classify.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "print_core/util/text.h"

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
// Job states of a job that has nothing left to print: with "Keep printed documents" on, a
// printed job stays in the queue as "Printed, Retained".
// https://learn.microsoft.com/en-us/windows/win32/printdocs/job-info-1 (JOB_STATUS_PRINTED,
// JOB_STATUS_RETAINED, JOB_STATUS_COMPLETE, JOB_STATUS_DELETED)
const std::vector<std::string> DONE_WORDS = {"printed", "retained", "complete", "deleted"};

// Printer states that hold every job of the printer until someone at the printer (or its
// server) acts. https://learn.microsoft.com/en-us/windows/win32/cimwin32prov/win32-printer
// (PrinterStatus) and the MSFT_Printer PrinterStatus flags.
const std::vector<std::string> HOLDING_FLAGS = {
    "paused",     "offline",       "paperjam",     "paperout",         "paperproblem",
    "manualfeed", "dooropen",      "notoner",      "outputbinfull",    "userintervention",
    "outofmemory", "error",        "notavailable", "serveroffline",    "serverunknown",
};
// Printer states of a printer at work: a long document takes as long as it takes.
const std::vector<std::string> AT_WORK_FLAGS = {"printing", "busy", "processing", "ioactive", "warmingup"};

// A job being deleted gets this long before it counts as stuck.
constexpr std::int64_t DELETING_SECS = 60;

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

namespace {

struct StatusBit {
    std::uint32_t bit;
    const char* name;
};
// PRINTER_STATUS_* bits (MS-RPRN 2.2.3.12,
// https://learn.microsoft.com/en-us/openspecs/windows_protocols/ms-rprn/1625e9d9-29e4-48f4-b83d-3bd0fdaea787)
// in the spelling of the cmdlet's PrinterStatus names; the last two have none there.
constexpr StatusBit STATUS_BITS[] = {
    {0x00000001, "Paused"},        {0x00000002, "Error"},          {0x00000004, "PendingDeletion"},
    {0x00000008, "PaperJam"},      {0x00000010, "PaperOut"},       {0x00000020, "ManualFeed"},
    {0x00000040, "PaperProblem"},  {0x00000080, "Offline"},        {0x00000100, "IOActive"},
    {0x00000200, "Busy"},          {0x00000400, "Printing"},       {0x00000800, "OutputBinFull"},
    {0x00001000, "NotAvailable"},  {0x00002000, "Waiting"},        {0x00004000, "Processing"},
    {0x00008000, "Initializing"},  {0x00010000, "WarmingUp"},      {0x00020000, "TonerLow"},
    {0x00040000, "NoToner"},       {0x00080000, "PagePunt"},       {0x00100000, "UserIntervention"},
    {0x00200000, "OutOfMemory"},   {0x00400000, "DoorOpen"},       {0x00800000, "ServerUnknown"},
    {0x01000000, "PowerSave"},     {0x02000000, "ServerOffline"},  {0x04000000, "DriverUpdateNeeded"},
};

// The names of a status given as a number, or nullopt when `piece` is no number.
std::optional<std::vector<std::string>> _status_bits(const std::string& piece) {
    if (piece.empty() || piece.size() > 10 || piece.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::uint64_t value = std::stoull(piece);
    std::vector<std::string> names;
    for (const StatusBit& b : STATUS_BITS)
        if (value & b.bit) names.push_back(b.name);
    return names;
}

}  // namespace

std::vector<std::string> status_flags(std::string_view status) {
    std::vector<std::string> flags;
    std::size_t start = 0;
    while (start <= status.size()) {
        std::size_t comma = status.find(',', start);
        if (comma == std::string_view::npos) comma = status.size();
        std::string piece = trim(status.substr(start, comma - start));
        if (auto bits = _status_bits(piece))
            flags.insert(flags.end(), bits->begin(), bits->end());
        else if (!piece.empty())
            flags.push_back(std::move(piece));
        start = comma + 1;
    }
    return flags;
}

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
    if (std::find(VIRTUAL_PORTS.begin(), VIRTUAL_PORTS.end(), port) != VIRTUAL_PORTS.end()) return true;
    for (const std::string& prefix : VIRTUAL_PORT_PREFIX)
        if (starts_with(port, prefix)) return true;
    return _any_of_in(VIRTUAL_DRIVER_WORDS, ascii_lower(p.driver)) ||
           _any_of_in(VIRTUAL_DRIVER_WORDS, ascii_lower(p.name));
}

std::string port_kind(const Printer& p, const PortMap& ports) {
    if (ascii_lower(p.type) == "connection" || starts_with(p.port, "\\\\")) return "shared";
    const std::string port = ascii_upper(p.port);
    if (starts_with(port, "USB") || starts_with(port, "DOT4")) return "usb";
    if (starts_with(port, "WSD")) return "wsd";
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

namespace {

bool _has_flag_of(const Printer& p, const std::vector<std::string>& flags) {
    for (const std::string& flag : status_flags(p.status))
        if (std::find(flags.begin(), flags.end(), ascii_lower(flag)) != flags.end()) return true;
    return false;
}

}  // namespace

bool printer_holds_jobs(const Facts& f, const Printer& p, const PortMap& ports) {
    if (p.offline || p.unanswered || _has_flag_of(p, HOLDING_FLAGS)) return true;
    if (port_kind(p, ports) != "network") return false;
    auto it = f.reach.find(p.name);
    return it != f.reach.end() && !it->second.ok;
}

bool printer_at_work(const Printer& p) { return _has_flag_of(p, AT_WORK_FLAGS); }

namespace {

// The order of the rule matters: a document that is done is never anyone's loss; a printer
// that holds its jobs explains every error word of theirs; only then do the job's own words
// and its age count, and age never on a printer at work.
JobState _job_state(const Job& j, const Printer* printer, bool holds) {
    const std::string status = ascii_lower(j.status);
    if (_any_of_in(DONE_WORDS, status)) return JobState::done;
    if (holds) return JobState::waiting;
    if (_any_of_in(STUCK_WORDS, status)) return JobState::stuck;
    if (contains(status, "deleting")) return _at_least(j.age, DELETING_SECS) ? JobState::stuck : JobState::queued;
    if (contains(status, "paused")) return JobState::waiting;
    if (printer && printer_at_work(*printer)) return JobState::queued;
    return _at_least(j.age, STUCK_SECS) ? JobState::stuck : JobState::queued;
}

}  // namespace

std::vector<JobState> job_states(const Facts& f) {
    const PortMap ports = port_map(f.ports);
    struct Holder {
        const Printer* printer;
        bool holds;
    };
    std::map<std::string, Holder> by_name;
    for (const Printer& p : f.printers) by_name.emplace(p.name, Holder{&p, printer_holds_jobs(f, p, ports)});
    std::vector<JobState> out;
    out.reserve(f.jobs.size());
    for (const Job& j : f.jobs) {
        auto it = by_name.find(j.printer);
        const bool known = it != by_name.end();
        out.push_back(_job_state(j, known ? it->second.printer : nullptr, known && it->second.holds));
    }
    return out;
}

std::vector<Job> stuck_jobs(const Facts& f) {
    const std::vector<JobState> states = job_states(f);
    std::vector<Job> out;
    for (std::size_t i = 0; i < f.jobs.size(); ++i)
        if (states[i] == JobState::stuck) out.push_back(f.jobs[i]);
    return out;
}

std::string describe_documents(const std::vector<Job>& jobs, std::size_t shown) {
    constexpr std::size_t DOC_CHARS = 30;
    std::vector<std::string> parts;
    for (const Job& j : jobs) {
        if (parts.size() == shown) break;
        const std::string doc = first_chars(one_line(j.doc.empty() ? "?" : j.doc), DOC_CHARS);
        parts.push_back("「" + doc + "」（" + one_line(j.printer) + "）");
    }
    std::string text = join(parts, "、");
    if (jobs.size() > shown) text += "等 " + std::to_string(jobs.size()) + " 份";
    return text;
}

std::string describe_names(const std::vector<std::string>& names, std::size_t shown) {
    std::vector<std::string> parts;
    for (const std::string& n : names) {
        if (parts.size() == shown) break;
        parts.push_back(one_line(n));
    }
    std::string text = join(parts, "、");
    if (names.size() > shown) text += " 等 " + std::to_string(names.size()) + " 台";
    return text;
}

std::vector<std::string> printers_of(const std::vector<Job>& jobs) {
    std::vector<std::string> out;
    for (const Job& j : jobs)
        if (std::find(out.begin(), out.end(), j.printer) == out.end()) out.push_back(j.printer);
    return out;
}

bool person_spool_unknown(const Facts& f) {
    if (!f.run_as.other()) return false;
    if (f.person_sid.empty()) return true;
    return std::any_of(f.printers.begin(), f.printers.end(), [](const Printer& p) { return p.person; });
}

std::optional<Printer> default_printer(const Facts& f) {
    for (const Printer& p : f.printers)
        if (p.default_) return p;
    return std::nullopt;
}

bool printer_list_unread(const Facts& f) {
    if (!f.spooler || !f.printer_err.empty()) return true;
    // Out of its bound (or stopped with a spooler that did not answer): the list is unknown.
    if (slow_read(f, SlowRead::Kind::printers)) return true;
    return f.printers.empty() && f.spooler->status != "Running";
}

bool windows_manages_default(const Facts& f) { return f.legacy_default != 1; }

const SlowRead* slow_read(const Facts& f, SlowRead::Kind kind, const std::string& name) {
    for (const SlowRead& r : f.slow_reads)
        if (r.read == kind && (name.empty() || r.name == name)) return &r;
    return nullptr;
}

std::string share_server(const Printer& p) {
    for (const std::string* s : {&p.name, &p.port}) {
        if (!starts_with(*s, "\\\\")) continue;
        const std::size_t end = s->find('\\', 2);
        return s->substr(2, end == std::string::npos ? std::string::npos : end - 2);
    }
    return "";
}

}  // namespace print_core
