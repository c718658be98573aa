// Backups survive a writer killed at any moment: every file left behind is a complete
// document, and a half-written ".tmp" is never taken for a backup. POSIX only (fork, kill).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "print_core/backup.h"
#include "print_core/self_check.h"
#include "print_core/text.h"

namespace print_core {
namespace {

namespace fs = std::filesystem;

// The child becomes the writer program; the parent gets its pid, or -1 if fork fails, which the
// test's ASSERT_GT catches.
pid_t start_writer(const fs::path& folder) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(BACKUP_WRITER, BACKUP_WRITER, folder.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process, and 127 trips the caller's status check.
        _exit(127);
    }
    return pid;
}

bool complete_document(const fs::path& p, std::string& why) {
    std::ifstream in(p, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions off, truncated text yields a discarded value instead of throwing.
    ordered_json doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded()) return (why = "does not parse"), false;
    // The object check must come first, since indexing an array or string by key throws. A missing
    // "items" becomes null here and fails is_array.
    if (!doc.is_object() || !doc.contains("time") || !doc["items"].is_array() || doc["items"].empty())
        return (why = "not a backup document"), false;
    for (const auto& item : doc["items"])
        if (item["kind"] != "printer" || !item["data"]["name"].is_string() ||
            !item["data"]["offline"].is_boolean())
            return (why = "an item is incomplete"), false;
    return true;
}

TEST(BackupCrash, WriterKilledAtRandomMomentsLeavesOnlyCompleteFiles) {
    fs::path dir = _make_temp_dir("corvelin-crash-");
    std::mt19937 rng(20240305);
    // Kills land 0 to 40 ms after the fork; the seed fixes the delays, not the scheduling.
    std::uniform_int_distribution<int> delay_us(0, 40000);
    for (int round = 0; round < 200; ++round) {
        pid_t pid = start_writer(dir);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        // Reaping the child ensures it is gone before the folder is read.
        waitpid(pid, &status, 0);
        // A writer that finished before the signal exits with 0, which is also accepted.
        ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << "writer failed to start";

        LatestBackup latest = latest_backup(dir);
        if (latest.path) {
            EXPECT_EQ(path_u8(latest.path->extension()), ".json") << path_u8(*latest.path);
            EXPECT_TRUE(latest.content) << path_u8(*latest.path);
        }
    }
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = path_u8(e.path().filename());
        // The size test comes first because size() - 5 would wrap for a shorter name and make
        // substr throw.
        if (name.size() < 5 || name.substr(name.size() - 5) != ".json") continue;
        ++files;
        std::string why;
        EXPECT_TRUE(complete_document(e.path(), why)) << name << ": " << why;
    }
    // Without this, a run that left no backups would pass unchecked.
    EXPECT_GT(files, 0);
    _remove_tree(dir);
}

}  // namespace
}  // namespace print_core
