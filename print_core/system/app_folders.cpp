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

}  // namespace print_core
