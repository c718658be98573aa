#include "backend.h"

#include "print_core/repair/lock.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"

namespace corvelin {

namespace {

// One repair or undo on the PC at a time, held for the whole run.
print_core::RepairLock _lock(const std::string& doing) {
    print_core::RepairLock lock = print_core::take_repair_lock(doing);
    if (lock.busy) throw print_core::RepairBusy(lock.busy_text);
    return lock;
}

}  // namespace

Backend real_backend() {
    Backend b;
    b.gather = [](const std::function<void(const std::string&)>& progress) {
        return print_core::gather(progress);
    };
    b.regather = [](const std::function<void(const std::string&)>& progress, const print_core::Facts& previous) {
        return print_core::gather(progress, previous);
    };
    b.run_repairs = [](const print_core::RepairSteps& steps, const print_core::Facts& facts,
                       const print_core::LogFn& log, const std::string& target,
                       const print_core::AskFn& agree_to_delete) {
        const print_core::RepairLock lock = _lock("修復");
        return print_core::run_repairs(steps, facts, log, nullptr, target, agree_to_delete);
    };
    b.restore_latest = [](const print_core::LogFn& log) {
        const print_core::RepairLock lock = _lock("還原");
        return print_core::restore_latest(log);
    };
    b.latest_backup = [] { return print_core::latest_backup(); };
    return b;
}

}  // namespace corvelin
