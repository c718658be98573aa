// Fuzzes a backup file: the input is the newest backup in a folder of its own, next to an
// older good one. Reading, describing and undoing it must never crash, and the undo runs
// on a stand-in system that answers at once (nothing on this machine changes).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "print_core/spooler/service.h"
#include "print_core/system/runner.h"
#include "print_core/system/system.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"

namespace pc = print_core;
namespace fs = std::filesystem;

namespace {

// In memory where the machine has it: the undo writes each backup through with fsync, which
// on a disk would cost more than everything else a run does.
struct Folder {
    fs::path path = [] {
        std::string shm = "/dev/shm/corvelin-fuzz-backup-XXXXXX";
        if (::mkdtemp(shm.data())) return fs::path(shm);
        return pc::make_temp_dir("corvelin-fuzz-backup-");
    }();
    ~Folder() { pc::remove_tree(path); }
};

const fs::path& _folder() {
    static const Folder folder;
    return folder.path;
}

pc::RunResult _ps(const std::string& script, int) {
    if (script == pc::SPOOLER_STATUS_PS) return {0, "Running"};
    return {0, "RV=0"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const pc::System sys = [] {
        pc::System s = pc::real_system();
        s.run_cmd = [](const std::vector<std::string>&, int) { return pc::RunResult{0, ""}; };
        s.run_ps = _ps;
        s.sleep = [](double) {};
        s.backup_dir = _folder();
        s.records_dir = _folder() / "records";
        return s;
    }();
    const fs::path& dir = _folder();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    std::ofstream(dir / "20200101_000000.json", std::ios::binary)
        << R"({"time": "t", "items": [{"kind": "printer", "data": {"name": "P", "paused": true}}], "seq": 1})";
    std::ofstream(dir / "20240101_000000.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    pc::LatestBackup latest = pc::latest_backup(dir);
    (void)pc::describe_undo(latest);
    (void)pc::describe_backup(latest.content);
    pc::restore_latest(sys, pc::discard_log, dir);
    pc::restore_latest(sys, pc::discard_log, dir);
    return 0;
}
