// What the window's background tasks call in the core. One set of functions so that the
// tests can put a failing or scripted step in place of a real one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "print_core/model/facts.h"
#include "print_core/repair/repairs.h"
#include "print_core/system/system.h"
#include "print_core/undo/undo.h"
#include "print_core/util/log.h"

namespace corvelin {

struct Backend {
    // The machine the core runs on: the check task finishes an interrupted repair on it and
    // reads its marks before it gathers.
    print_core::System system;
    std::function<print_core::Facts(const std::function<void(const std::string&)>& progress)> gather;
    // A re-check, given the last check's facts: their network printers are probed beside the
    // snapshot's read. Empty: gather.
    std::function<print_core::Facts(const std::function<void(const std::string&)>& progress,
                                    const print_core::Facts& previous)>
        regather;
    std::function<print_core::RepairsOutcome(
        const print_core::RepairSteps& steps, const print_core::Facts& facts, const print_core::LogFn& log,
        const std::string& target, const print_core::AskFn& agree_to_delete)>
        run_repairs;
    std::function<bool(const print_core::LogFn& log)> restore_latest;
    std::function<print_core::LatestBackup()> latest_backup;
};

// The real core on `system`: gather, run_repairs, restore_latest and latest_backup on its
// backup folder.
Backend real_backend(const print_core::System& system);

}  // namespace corvelin
