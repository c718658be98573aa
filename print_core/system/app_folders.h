// Where the tool keeps its own files for the account that runs it.
#pragma once

#include <filesystem>

namespace print_core {

// APPDATA\Corvelin\backups, or the same under the program's folder without APPDATA.
std::filesystem::path backup_dir();

}  // namespace print_core
