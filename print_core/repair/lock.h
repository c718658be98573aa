// One repair or undo on a PC at a time: a machine-wide lock that the system frees when its
// holder ends, however it ends. Whoever finds it taken learns who holds it and since when.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "print_core/system/system.h"

namespace print_core {

struct RepairLock {
    std::shared_ptr<void> hold;  // the lock, held while this lives (none when busy or unavailable)
    bool busy = false;           // another run of the tool is repairing or undoing
    std::string busy_text;       // busy: who, what and since when, for the person
};

// repair.lock in the System's records_dir (%ProgramData%\Corvelin), one for the whole
// machine: every account's runs meet there.
std::filesystem::path repair_lock_path(const System& sys);

// Takes the lock without waiting; `doing` ("修復", "還原") is shown to whoever finds it busy.
// A lock that cannot be had for another reason (a folder without rights) does not stop the
// run: the result then holds nothing and is not busy.
RepairLock take_repair_lock(const System& sys, const std::string& doing);

// Thrown where a run finds the lock busy; what() is the busy text.
struct RepairBusy : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace print_core
