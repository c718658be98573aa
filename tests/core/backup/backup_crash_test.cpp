// Backups survive a writer killed at any moment: every file left behind is a complete
// document, and a half-written ".tmp" is never taken for a backup. A queue cleared into a
// quarantine and undone, killed at any moment, loses no spool file. POSIX only (fork, kill).
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "print_core/undo/undo.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"

namespace print_core {
namespace {

namespace fs = std::filesystem;

// Starts the writer and returns once it has said it is about to write, so the kill lands
// in its writing however long a busy machine takes to start a program.
pid_t start_writer(const fs::path& folder) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        dup2(ready[1], STDOUT_FILENO);
        close(ready[1]);
        execl(BACKUP_WRITER, BACKUP_WRITER, folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    char byte = 0;
    while (pid > 0 && read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    return pid;
}

void _wait_for_a_backup(const fs::path& dir) {
    for (int i = 0; i < 1000 && !latest_backup(dir).path; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool complete_document(const fs::path& p, std::string& why) {
    std::ifstream in(p, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ordered_json doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded()) return (why = "does not parse"), false;
    if (!doc.is_object() || !doc.contains("time") || !doc["items"].is_array() || doc["items"].empty())
        return (why = "not a backup document"), false;
    for (const auto& item : doc["items"])
        if (item["kind"] != "printer" || !item["data"]["name"].is_string() ||
            !item["data"]["offline"].is_boolean())
            return (why = "an item is incomplete"), false;
    return true;
}

TEST(BackupCrash, WriterKilledAtRandomMomentsLeavesOnlyCompleteFiles) {
    fs::path dir = make_temp_dir("corvelin-crash-");
    std::mt19937 rng(20240305);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    for (int round = 0; round < 200; ++round) {
        pid_t pid = start_writer(dir);
        ASSERT_GT(pid, 0);
        // Every tenth round lets a first backup land (a loaded disk can take its time to
        // flush), so the folder always has finished files for the kills to threaten.
        if (round % 10 == 0) _wait_for_a_backup(dir);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << "writer failed to start";

        LatestBackup latest = latest_backup(dir);
        EXPECT_TRUE(latest.broken.empty()) << path_u8(latest.broken.front());
        if (latest.path) {
            EXPECT_EQ(path_u8(latest.path->extension()), ".json") << path_u8(*latest.path);
            EXPECT_TRUE(latest.content) << path_u8(*latest.path);
        }
    }
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = path_u8(e.path().filename());
        if (name.size() < 5 || name.substr(name.size() - 5) != ".json") continue;
        ++files;
        std::string why;
        EXPECT_TRUE(complete_document(e.path(), why)) << name << ": " << why;
    }
    EXPECT_GT(files, 0);
    remove_tree(dir);
}

pid_t start_worker(const fs::path& spool, const fs::path& backups) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(QUARANTINE_WORKER, QUARANTINE_WORKER, spool.c_str(), backups.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Where each file of the queue is now: the spool folder or a quarantine, with its size.
std::map<std::string, std::vector<std::uintmax_t>> where_files_are(const fs::path& spool, const fs::path& backups) {
    std::map<std::string, std::vector<std::uintmax_t>> seen;
    auto look = [&](const fs::path& dir) {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) seen[path_u8(e.path().filename())].push_back(e.file_size());
    };
    look(spool);
    if (fs::exists(backups))
        for (const auto& e : fs::directory_iterator(backups))
            if (e.is_directory() && e.path().extension() == ".queue") look(e.path());
    return seen;
}

// Clears a queue of twelve jobs from `spool` into quarantines under `backups` and undoes it,
// killing the worker 100 times at random moments. Across volumes a file is copied before its
// original is deleted, and undo copies a kept file back before it lets go of its copy, so a
// kill may leave a file twice for a while; never lost, never partial.
void kill_while_clearing_and_undoing(const fs::path& spool, const fs::path& backups) {
    fs::create_directories(spool);
    std::map<std::string, std::uintmax_t> queue;
    for (int job = 1; job <= 12; ++job) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "%05d", job);
        for (const char* ext : {".SHD", ".SPL"}) {
            std::string name = std::string(stem) + ext;
            std::uintmax_t size = 100u * static_cast<std::uintmax_t>(job) + (ext[2] == 'P' ? 7u : 0u);
            std::ofstream(spool / name, std::ios::binary) << std::string(size, 'j');
            queue[name] = size;
        }
    }
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    for (int round = 0; round < 100; ++round) {
        pid_t pid = start_worker(spool, backups);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the worker stopped by itself with " << WEXITSTATUS(status);

        auto seen = where_files_are(spool, backups);
        for (const auto& [name, size] : queue) {
            auto it = seen.find(name);
            ASSERT_TRUE(it != seen.end()) << "round " << round << ": " << name << " is lost";
            // Whole wherever it is; twice only while a copy is on its way (undo copies back and
            // keeps its own copy until the spooler runs again).
            EXPECT_EQ(it->second, std::vector<std::uintmax_t>(it->second.size(), size)) << "round " << round << ": " << name;
        }
        LatestBackup latest = latest_backup(backups);
        EXPECT_TRUE(latest.error.empty());
        EXPECT_TRUE(latest.broken.empty()) << "round " << round << ": " << path_u8(latest.broken.front());
        if (!fs::exists(backups)) continue;  // killed before its first backup
        for (const auto& e : fs::directory_iterator(backups)) {
            std::string name = path_u8(e.path().filename());
            if (e.path().extension() != ".restored" && !is_backup_file_name(name)) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_FALSE(ordered_json::parse(text, nullptr, false).is_discarded()) << "round " << round << ": " << name;
        }
    }
}

TEST(BackupCrash, KilledWhileClearingOrUndoingAQueueNoSpoolFileIsLost) {
    fs::path dir = make_temp_dir("corvelin-qcrash-");
    kill_while_clearing_and_undoing(dir / "PRINTERS", dir / "backups");
    remove_tree(dir);
}

TEST(BackupCrash, KilledWhileMovingAQueueToAnotherVolumeNoSpoolFileIsLost) {
    fs::path dir = make_temp_dir("corvelin-qcrash-");
    struct stat shm_dev{}, tmp_dev{};
    if (::stat("/dev/shm", &shm_dev) != 0 || ::stat(dir.c_str(), &tmp_dev) != 0 || shm_dev.st_dev == tmp_dev.st_dev)
        GTEST_SKIP() << "no second volume (/dev/shm) here";
    std::string shm = "/dev/shm/corvelin-qcrash-XXXXXX";
    ASSERT_TRUE(::mkdtemp(shm.data()));
    kill_while_clearing_and_undoing(dir / "PRINTERS", fs::path(shm) / "backups");
    remove_tree(shm);
    remove_tree(dir);
}

}  // namespace
}  // namespace print_core
