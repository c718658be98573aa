/*
 * Builds the path of the backup folder from the environment, without creating it.
 */
#include "app_folders.h"

#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/process.h"
#include "text.h"

namespace print_core {

std::filesystem::path backup_dir() {
    std::optional<std::string> appdata = platform::get_env("APPDATA");
    // An empty APPDATA counts as unset, since it would give a relative path.
    std::filesystem::path base =
        appdata && !appdata->empty() ? u8path(*appdata) : u8path(platform::executable_path()).parent_path();
    return base / "Corvelin" / "backups";
}

}  // namespace print_core
