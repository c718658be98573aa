/*
 * Locates the folder of a simulated PC and moves its machine.json between disk and memory.
 * find_root and open_root accept a folder by the same test, the presence of winsim/machine.json.
 * transact holds the lock file from the read until after the write, so two changes cannot
 * overwrite one another. view_hosts skips that lock and depends on write_machine swapping in a
 * finished file.
 */
#include "root.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "os.h"
#include "print_core/util/text.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

// An empty path is refused first, because joined with "winsim" it would be looked up in the
// working directory.
bool _is_root(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p / "winsim" / "machine.json", ec);
}

// `only`: when given, the one top-level member kept; the others are scanned but not built.
Machine _read(const SimRoot& r, const char* only = nullptr) {
    std::ifstream in(r.machine_file(), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + r.machine_file().string());
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json j;
    try {
        nlohmann::json::parser_callback_t keep = nullptr;
        if (only)
            keep = [only](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                // Key events at depth 1 are the names of the top-level members; false drops the
                // key with its value. With `only` = "hosts", "printers" goes, while keys deeper
                // inside "hosts" are kept.
                return depth != 1 || event != nlohmann::json::parse_event_t::key || parsed == only;
            };
        j = nlohmann::json::parse(ss.str(), keep);
    } catch (const nlohmann::json::parse_error& e) {
        throw std::runtime_error(r.machine_file().string() + " is not valid JSON: " + e.what());
    }
    return machine_from_json(j);
}

}  // namespace

fs::path SimRoot::powershell() const { return system32() / "WindowsPowerShell" / "v1.0" / "powershell.exe"; }

std::optional<SimRoot> find_root(const std::string& argv0) {
    std::error_code ec;
    fs::path p = fs::absolute(print_core::u8path(argv0), ec);
    // A bare "ping" tells nothing of its folder, and fs::absolute would place it in the working
    // directory, so the search then goes straight to SystemRoot.
    if (!ec && print_core::u8path(argv0).has_parent_path()) {
        for (fs::path dir = p.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (_is_root(dir)) return SimRoot{dir};
            // The top folder is its own parent, so without this the loop would not end.
            if (dir == dir.parent_path()) break;
        }
    }
    if (const char* sr = std::getenv("SystemRoot"); sr && _is_root(fs::path(sr)))
        return SimRoot{fs::path(sr)};
    return std::nullopt;
}

SimRoot open_root(const std::string& path) {
    SimRoot r{fs::absolute(print_core::u8path(path))};
    if (!_is_root(r.root))
        throw std::runtime_error(path +
                                 " is no sim root (no winsim/machine.json); make one with: winsim init " +
                                 path + " SCENARIO");
    return r;
}

Machine load_machine(const SimRoot& r) {
    os::FileLock lock(r.lock_file());
    return _read(r);
}

std::map<std::string, Host> view_hosts(const SimRoot& r) {
    try {
        return _read(r, "hosts").hosts;
    } catch (const std::runtime_error&) {
        return load_machine(r).hosts;
    }
}

void write_machine(const SimRoot& r, const Machine& m) {
    fs::path tmp = r.machine_file();
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << machine_to_json(m).dump(2) << '\n';
        // Checked before the replace, so a failed write leaves the existing machine.json as it
        // was.
        if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
    }
    os::replace_file(tmp, r.machine_file());
}

void transact(const SimRoot& r, const std::function<bool(Machine&)>& change) {
    os::FileLock lock(r.lock_file());
    Machine m = _read(r);
    // When `change` throws or returns false, machine.json stays untouched, but files `change` has
    // already altered in the spool folder stay altered.
    if (change(m)) write_machine(r, m);
}

}  // namespace winsim
