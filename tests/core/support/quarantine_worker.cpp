// Helper of the crash test: clears a spool folder into a quarantine and undoes it, over and
// over, until it is killed. The spooler is a stand-in that stops and starts at once.
#include <cstdio>
#include <memory>
#include <string>

#include "print_core/spool/folder.h"
#include "print_core/spool/quarantine.h"
#include "print_core/spooler/service.h"
#include "print_core/system/runner.h"
#include "print_core/system/system.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"

int main(int argc, char** argv) {
    namespace pc = print_core;
    if (argc != 3) {
        std::fprintf(stderr, "usage: quarantine_worker SPOOL_FOLDER BACKUP_FOLDER\n");
        return 2;
    }
    const std::string spool = argv[1];
    const auto backups = pc::u8path(argv[2]);
    // The spooler operations keep their own records in the tool's folder: beside the backups,
    // never in the build tree.
    pc::System sys = pc::real_system();
    sys.backup_dir = backups.parent_path() / "appdata" / "Corvelin" / "backups";
    sys.records_dir = sys.backup_dir.parent_path();
    auto state = std::make_shared<std::string>("Running");
    sys.run_cmd = [](const std::vector<std::string>&, int) { return pc::RunResult{0, ""}; };
    sys.run_ps = [state](const std::string& script, int) {
        if (pc::starts_with(script, "$s = Get-Service Spooler")) {
            *state = "Stopped";
            return pc::RunResult{0, "STATE=Stopped\r\nFINAL=Stopped\r\n"};
        }
        if (pc::starts_with(script, "Start-Service Spooler")) {
            *state = "Running";
            return pc::RunResult{0, "STATE=Running\r\n"};
        }
        return pc::RunResult{0, script == pc::SPOOLER_STATUS_PS ? *state : ""};
    };
    sys.sleep = [](double) {};
    for (;;) {
        // What an earlier (killed) round left pending is finished first, as a user's undo would.
        while (pc::latest_backup(backups).path)
            if (!pc::restore_latest(sys, pc::discard_log, backups)) return 1;
        pc::Backup b(backups, sys.now);
        pc::ClearTarget whole;
        whole.whole_folder = true;
        const pc::SpoolChoice choice = pc::choose_spool_files(pc::scan_spool_dir(spool), whole);
        std::optional<std::filesystem::path> q = pc::open_quarantine(sys, b, spool, choice, pc::discard_log);
        if (!q) return 1;  // the crash test expects every round to keep its files
        pc::clear_spool_files(spool, choice.files, q, pc::discard_log);
    }
}
