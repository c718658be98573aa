// Where the tool keeps its own files, as the environment says; read once by real_system(),
// everything else asks the System.
#pragma once

#include <filesystem>

namespace print_core {

// APPDATA\Corvelin\backups, or the same under the program's folder without APPDATA.
std::filesystem::path backup_dir();

// %ProgramData%\Corvelin: the tool's records for the whole PC, which every account reads
// (without ProgramData beside SystemRoot, else beside the backups in `backups`).
std::filesystem::path machine_records_dir(const std::filesystem::path& backups);

}  // namespace print_core
