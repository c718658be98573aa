/*
 * Fills a Backend with capture-free lambdas that forward to print_core; CorvelinApp takes it by
 * default, and a caller can pass another to replace the system work.
 */
#include "backend.h"

#include "print_core/gather.h"
#include "print_core/repairs.h"

namespace corvelin {

Backend real_backend() {
    Backend b;
    b.gather = [](const std::function<void(const std::string&)>& progress) {
        return print_core::gather(progress);
    };
    b.run_repairs = [](const print_core::RepairSteps& steps, const print_core::Facts& facts,
                       const print_core::LogFn& log, const std::string& target) {
        // The fourth argument is spelled out only to reach target, the fifth.
        return print_core::run_repairs(steps, facts, log, nullptr, target);
    };
    b.restore_latest = [](const print_core::LogFn& log) { return print_core::restore_latest(log); };
    b.latest_backup = [] { return print_core::latest_backup(); };
    return b;
}

}  // namespace corvelin
