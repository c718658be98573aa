#include "app_folders.h"

#include <optional>
#include <string>

#include "print_core/platform/env.h"
#include "print_core/platform/process.h"
#include "print_core/util/text.h"

namespace print_core {

std::filesystem::path backup_dir() {
    std::optional<std::string> appdata = platform::get_env("APPDATA");
    std::filesystem::path base =
        appdata && !appdata->empty() ? u8path(*appdata) : u8path(platform::executable_path()).parent_path();
    return base / "Corvelin" / "backups";
}

std::filesystem::path machine_records_dir(const std::filesystem::path& backups) {
    if (std::optional<std::string> data = platform::get_env("ProgramData"); data && !data->empty())
        return u8path(*data) / "Corvelin";
    if (std::optional<std::string> root = platform::get_env("SystemRoot"); root && !root->empty())
        return u8path(*root).parent_path() / "ProgramData" / "Corvelin";
    return backups.parent_path();
}

}  // namespace print_core
