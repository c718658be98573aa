// Paths: environment references in them, and files moved or copied without replacing one.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace print_core {

// Moves a file without ever replacing one: a rename, or on another volume a copy (under a
// temporary name, then renamed) followed by deleting the source.
std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies a file without ever replacing one, under a temporary name first.
std::error_code copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to);

// Expands %NAME%, $NAME and ${NAME}; names that are not set stay as written.
std::string expand_env_refs(const std::string& s);

}  // namespace print_core
