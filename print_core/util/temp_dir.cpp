/*
 * Makes and deletes scratch folders, telling callers apart by random names rather than by any
 * record kept here.
 */
#include "temp_dir.h"

#include <random>
#include <system_error>

namespace print_core {

namespace fs = std::filesystem;

fs::path make_temp_dir(const std::string& prefix) {
    // Seeded once per process, so later calls continue one sequence instead of repeating names.
    static std::mt19937_64 rng{std::random_device{}()};
    const fs::path base = fs::temp_directory_path();
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        // Eight base-36 digits, so a prefix "x-" gives a name such as "x-4k09zq1b".
        for (int i = 0; i < 8; ++i) name += digits[rng() % 36];
        fs::path dir = base / name;
        // create_directory is false when the name is taken: try another.
        if (fs::create_directory(dir)) return dir;
    }
    throw fs::filesystem_error("no free temporary folder name", base / prefix,
                               std::make_error_code(std::errc::file_exists));
}

void remove_tree(const fs::path& dir) noexcept {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace print_core
