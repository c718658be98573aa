#include "clear_choice.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "print_core/model/classify.h"
#include "print_core/util/text.h"

namespace print_core {

namespace fs = std::filesystem;

namespace {

// Queues were read: the spooler answered the snapshot with its printers and their jobs.
bool _queues_read(const Facts& f) {
    if (f.spooler_probe == SpoolerProbe::no_answer || slow_read(f, SlowRead::Kind::printers) ||
        slow_read(f, SlowRead::Kind::jobs))
        return false;
    return f.spooler && f.spooler->status == "Running" && f.read_err.empty() && f.printer_err.empty();
}

bool _every_queue_read(const Facts& f) {
    if (!_queues_read(f) || !f.job_err.empty() || person_spool_unknown(f)) return false;
    return std::none_of(f.printers.begin(), f.printers.end(), [](const Printer& p) { return p.unanswered; });
}

// A job of a shared printer is numbered and kept by the computer that shares it.
bool _kept_elsewhere(const Facts& f, const Job& j) {
    for (const Printer& p : f.printers)
        if (p.name == j.printer) return ascii_lower(p.type) == "connection" || starts_with(p.port, "\\\\");
    return starts_with(j.printer, "\\\\");
}

bool _written_before(const fs::path& file, std::int64_t unix_ms) {
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(file, ec);
    if (ec) return false;
    const auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count() < unix_ms;
}

}  // namespace

ClearTarget clear_target(const Facts& f) {
    ClearTarget t;
    if (!_queues_read(f)) {
        t.whole_folder = true;
        return t;
    }
    for (const Job& j : stuck_jobs(f)) (_kept_elsewhere(f, j) ? t.elsewhere : t.stuck).push_back(j);
    // Any listed number keeps its files, a shared printer's too: a leftover is a file of
    // no job at all.
    for (const Job& j : f.jobs)
        if (j.id >= 0) t.listed.push_back(j.id);
    t.leftovers = _every_queue_read(f) && f.spool_orphans > 0;
    t.taken_ms = f.taken_ms;
    if (t.taken_ms < 0)  // a snapshot of unknown time: only files older than a stuck job are old
        t.taken_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count() - STUCK_SECS * 1000;
    return t;
}

SpoolChoice choose_spool_files(const SpoolScan& scan, const ClearTarget& target) {
    SpoolChoice c;
    c.files.error = scan.error;
    if (target.whole_folder) {
        c.files = scan;
        for (const fs::path& p : scan.spool_files) c.leftovers.push_back(path_u8(p.filename()));
        return c;
    }
    std::map<std::int64_t, std::size_t> stuck_at;  // job number -> index in c.jobs
    for (const Job& j : target.stuck) {
        if (stuck_at.count(j.id)) continue;
        stuck_at[j.id] = c.jobs.size();
        c.jobs.push_back({j.id, j.printer, j.doc, {}});
    }
    const std::set<std::int64_t> listed(target.listed.begin(), target.listed.end());
    std::uintmax_t bytes = 0;
    for (const fs::path& p : scan.spool_files) {
        const std::string name = path_u8(p.filename());
        const std::optional<std::int64_t> number = spool_job_number(name);
        if (!number) continue;
        auto it = stuck_at.find(*number);
        if (it != stuck_at.end())
            c.jobs[it->second].files.push_back(name);
        else if (target.leftovers && !listed.count(*number) && _written_before(p, target.taken_ms))
            c.leftovers.push_back(name);
        else
            continue;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(p, ec);
        if (!ec) bytes += size;
        c.files.spool_files.push_back(p);
    }
    c.files.bytes = bytes;
    // Named in the log as left alone, when the clear touches the folder at all.
    if (!c.files.spool_files.empty()) c.files.others = scan.others;
    std::vector<ClearedJob> found;
    for (ClearedJob& j : c.jobs) (j.files.empty() ? c.missing : found).push_back(std::move(j));
    c.jobs = std::move(found);
    return c;
}

}  // namespace print_core
