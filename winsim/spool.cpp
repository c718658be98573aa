/*
 * Keeps the simulated print queue as plain files, so the folder itself is the record of which jobs
 * exist. Each job is a pair with the same five-digit stem: a .SHD header holding JSON and a .SPL
 * file of filler data. add_job picks a free number and writes both, remove_job deletes both, and
 * list_spool rebuilds the jobs from the headers, takes their sizes from the data files and reports
 * whatever no job claims as leftovers.
 */
#include "spool.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "print_core/util/text.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

// "00012.SHD" -> 12; anything else -> 0.
int _job_id(const std::string& name, const char* ext) {
    // The name must be five digits, a dot and three letters. The extension is compared in upper
    // case, so ext has to be passed that way. As 0 means no match, "00000.SHD" is not a job
    // either.
    if (name.size() != 9 || name[5] != '.') return 0;
    if (print_core::ascii_upper(name.substr(6)) != ext) return 0;
    int id = 0;
    for (int i = 0; i < 5; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        id = id * 10 + (name[i] - '0');
    }
    return id;
}

// Repeats the 33-byte pattern and cuts the last piece: 70 bytes are written as 33 + 33 + 4. A
// count of zero or less leaves an empty file.
void _write_bytes(const fs::path& p, std::int64_t bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    static const std::string pattern = "%!PS-Adobe-3.0 winsim print data\n";
    for (std::int64_t left = bytes; left > 0;) {
        auto n = std::min<std::int64_t>(left, static_cast<std::int64_t>(pattern.size()));
        out.write(pattern.data(), n);
        left -= n;
    }
    // Flushing here brings out a failed write, such as a full disk, while it can still be thrown;
    // the destructor would swallow it.
    if (!out.flush()) throw std::runtime_error("cannot write " + print_core::path_u8(p));
}

}  // namespace

std::string job_file_stem(int id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%05d", id);
    return buf;
}

SpoolListing list_spool(const fs::path& dir) {
    SpoolListing out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // Returning before readable is set lets callers tell a folder that cannot be opened from an
    // empty one.
    if (ec) return out;
    out.readable = true;
    std::set<std::string> owned;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        std::string name = print_core::path_u8(it->path().filename());
        auto size = it->file_size(e2);
        // A file whose size cannot be read is still listed, with 0 bytes.
        out.files.push_back({name, e2 ? 0 : static_cast<std::int64_t>(size)});
        int id = _job_id(name, "SHD");
        if (!id) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // With exceptions off, broken JSON yields a value that is not an object, so the header is
        // skipped and ends up among the leftovers together with its data file.
        auto j = nlohmann::json::parse(ss.str(), nullptr, false);
        if (!j.is_object() || !j.contains("printer") || !j["printer"].is_string()) continue;
        SpoolJob job;
        job.id = id;
        job.printer = j["printer"].get<std::string>();
        job.document = j.value("document", "");
        job.status = j.value("status", "");
        job.submitted = j.value("submitted", "");
        out.jobs.push_back(job);
        owned.insert(name);
    }
    std::sort(out.jobs.begin(), out.jobs.end(),
              [](const SpoolJob& a, const SpoolJob& b) { return a.id < b.id; });
    std::sort(out.files.begin(), out.files.end(),
              [](const SpoolFile& a, const SpoolFile& b) { return a.name < b.name; });
    // Holds pointers into out.files, so it must be built after the sort, which moves the elements.
    std::map<int, const SpoolFile*> data;
    for (const auto& f : out.files)
        if (int id = _job_id(f.name, "SPL")) data[id] = &f;
    for (auto& job : out.jobs) {
        if (auto it = data.find(job.id); it != data.end()) {
            job.bytes = it->second->bytes;
            owned.insert(it->second->name);
        }
    }
    for (const auto& f : out.files)
        if (!owned.count(f.name)) out.leftovers.push_back(f.name);
    return out;
}

// The size is not stored in the header; list_spool reads it from the .SPL file.
void write_job_header(const fs::path& dir, const SpoolJob& job) {
    nlohmann::ordered_json j = {{"printer", job.printer},
                                {"document", job.document},
                                {"status", job.status},
                                {"submitted", job.submitted}};
    fs::path p = dir / (job_file_stem(job.id) + ".SHD");
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << j.dump(2) << '\n';
    if (!out.flush()) throw std::runtime_error("cannot write " + print_core::path_u8(p));
}

// Either file of a pair blocks its number: with next_job at 5 and a stray 00005.SPL, the job
// becomes 6.
int add_job(Machine& m, const fs::path& dir, SpoolJob job) {
    int id = std::max(m.next_job, 1);
    std::error_code ec;
    while (fs::exists(dir / (job_file_stem(id) + ".SHD"), ec) ||
           fs::exists(dir / (job_file_stem(id) + ".SPL"), ec))
        ++id;
    // Checked before m is changed or a file written, because a sixth digit would make a name that
    // _job_id rejects.
    if (id > 99999) throw std::runtime_error("the spool folder is full (job numbers run to 99999)");
    job.id = id;
    m.next_job = id + 1;
    write_job_header(dir, job);
    _write_bytes(dir / (job_file_stem(id) + ".SPL"), job.bytes);
    return id;
}

// Both removals run before the results are combined, so a missing header does not keep the data
// file in place.
bool remove_job(const fs::path& dir, int id) {
    std::error_code ec;
    bool a = fs::remove(dir / (job_file_stem(id) + ".SHD"), ec);
    bool b = fs::remove(dir / (job_file_stem(id) + ".SPL"), ec);
    return a || b;
}

void add_leftover(const fs::path& dir, const std::string& name, std::int64_t bytes) {
    _write_bytes(dir / print_core::u8path(name), bytes);
}

}  // namespace winsim
