// What the core asks of the machine, in one record that the fronts make once at start and
// hand down: the programs and scripts it runs, sleeping and the time, the tool's folders
// and the free space on a disk. Tests build one of their own in place of the real one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "print_core/util/clock.h"
#include "runner.h"

namespace print_core {

// Free bytes on the volume of a folder, nullopt when unknown.
using FreeSpaceFn = std::function<std::optional<std::uintmax_t>(const std::filesystem::path&)>;

struct System {
    CmdRunner run_cmd;  // a console program, hidden, with a time-out in seconds
    PsRunner run_ps;    // a PowerShell script, after the preamble
    std::function<void(double seconds)> sleep;
    std::function<Clock::time_point()> now;
    // The account's own: the backups and the marks the tool keeps beside them
    // (APPDATA\Corvelin\backups).
    std::filesystem::path backup_dir;
    // The PC's records, which every account reads (%ProgramData%\Corvelin).
    std::filesystem::path records_dir;
    FreeSpaceFn free_space;
};

// The machine itself: the real runner, clock and disk, and the folders read from the
// environment now.
System real_system();

// The real sleep: returns at once for a wait of zero or less.
void real_sleep(double seconds);
// The real free-space query.
std::optional<std::uintmax_t> real_free_space(const std::filesystem::path& folder);

}  // namespace print_core
