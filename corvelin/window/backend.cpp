#include "backend.h"

#include "print_core/repair/lock.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"

namespace corvelin {

namespace {

// One repair or undo on the PC at a time, held for the whole run.
print_core::RepairLock _lock(const print_core::System& sys, const std::string& doing) {
    print_core::RepairLock lock = print_core::take_repair_lock(sys, doing);
    if (lock.busy) throw print_core::RepairBusy(lock.busy_text);
    return lock;
}

}  // namespace

// Each function keeps its own copy of the System: the tasks run them on threads of their own.
Backend real_backend(const print_core::System& system) {
    Backend b;
    b.system = system;
    b.gather = [system](const std::function<void(const std::string&)>& progress) {
        return print_core::gather(system, progress);
    };
    b.regather = [system](const std::function<void(const std::string&)>& progress,
                          const print_core::Facts& previous) {
        return print_core::gather(system, progress, previous);
    };
    b.run_repairs = [system](const print_core::RepairSteps& steps, const print_core::Facts& facts,
                             const print_core::LogFn& log, const std::string& target,
                             const print_core::AskFn& agree_to_delete) {
        const print_core::RepairLock lock = _lock(system, "修復");
        return print_core::run_repairs(system, steps, facts, log, nullptr, target, agree_to_delete);
    };
    b.restore_latest = [system](const print_core::LogFn& log) {
        const print_core::RepairLock lock = _lock(system, "還原");
        return print_core::restore_latest(system, log, system.backup_dir);
    };
    b.latest_backup = [system] { return print_core::latest_backup(system.backup_dir); };
    return b;
}

}  // namespace corvelin
