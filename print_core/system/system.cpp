#include "system.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "app_folders.h"

namespace print_core {

void real_sleep(double seconds) {
    if (seconds <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::optional<std::uintmax_t> real_free_space(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::space_info info = std::filesystem::space(folder, ec);
    if (ec) return std::nullopt;
    return info.available;
}

System real_system() {
    const std::filesystem::path backups = backup_dir();
    return System{real_run_cmd,   real_run_ps,
                  real_sleep,     [] { return Clock::now(); },
                  backups,        machine_records_dir(backups),
                  real_free_space};
}

}  // namespace print_core
