#pragma once

#include <chrono>
#include <filesystem>

// Sets a folder's last-write time to `age` before now. std::filesystem cannot do it on
// Windows, where a folder is opened for its times only with backup semantics.
void make_folder_older(const std::filesystem::path& folder, std::chrono::hours age);
