// Scratch folders for the self-check and the tests.
#pragma once

#include <filesystem>
#include <string>

namespace print_core {

// A new empty folder in the system's temporary folder whose name begins with `prefix`.
// Throws std::filesystem::filesystem_error when none can be made.
std::filesystem::path make_temp_dir(const std::string& prefix);

// Removes a folder and everything in it; errors are ignored.
void remove_tree(const std::filesystem::path& dir) noexcept;

}  // namespace print_core
