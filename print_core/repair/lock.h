// One repair or undo on a PC at a time: a machine-wide lock that the system frees when its
// holder ends, however it ends. Whoever finds it taken learns who holds it and since when.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace print_core {

struct RepairLock {
    std::shared_ptr<void> hold;  // the lock, held while this lives (none when busy or unavailable)
    bool busy = false;           // another run of the tool is repairing or undoing
    std::string busy_text;       // busy: who, what and since when, for the person
};

// %ProgramData%\Corvelin\repair.lock, one for the whole machine (every account's runs meet
// there); without ProgramData beside SystemRoot, else beside the backups.
std::filesystem::path repair_lock_path();

// Takes the lock without waiting; `doing` ("修復", "還原") is shown to whoever finds it busy.
// A lock that cannot be had for another reason (a folder without rights) does not stop the
// run: the result then holds nothing and is not busy.
RepairLock take_repair_lock(const std::string& doing);

// Thrown where a run finds the lock busy; what() is the busy text.
struct RepairBusy : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace print_core
