// The POSIX stand-in of the platform layer.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "print_core/platform/console.h"
#include "print_core/platform/env.h"
#include "print_core/platform/files.h"
#include "print_core/platform/process.h"
#include "print_core/platform/registry.h"
#include "print_core/platform/session.h"
#include "print_core/platform/shell.h"
#include "print_core/util/text.h"

namespace print_core::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own and puts SystemRoot back afterwards, because the shell test
// points that variable at its folder.
struct PlatformFixture : ::testing::Test {
    fs::path dir;
    // Read while the fixture is constructed, before any test body runs. An absent value means the
    // variable was unset, and TearDown then unsets it again instead of leaving it empty.
    std::optional<std::string> saved_root = get_env("SystemRoot");
    void SetUp() override {
        std::random_device rd;
        dir =
            fs::temp_directory_path() / ("corvelin-platform-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (saved_root)
            set_env("SystemRoot", *saved_root);
        else
            unset_env("SystemRoot");
        std::error_code ec;
        // The error_code overload does not throw, so a folder that cannot be removed does not fail
        // the test.
        fs::remove_all(dir, ec);
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(PlatformFixture, WriteFileAtomicReplacesInOneStep) {
    const std::string path = path_u8(dir / "備份.json");
    const std::string tmp = path + ".tmp";
    EXPECT_TRUE(write_file_atomic(path, tmp, "first").ok());
    // The explicit length of 8 keeps the zero byte and the "x" after it; built from the bare
    // literal, the string would end after "second".
    EXPECT_TRUE(write_file_atomic(path, tmp, std::string("second\0x", 8)).ok());
    EXPECT_EQ(read(dir / "備份.json"), std::string("second\0x", 8));
    EXPECT_FALSE(fs::exists(tmp));

    // The parent folder does not exist, so the write has to fail with a reason, and the file
    // written earlier must keep its bytes.
    const auto err =
        write_file_atomic(path_u8(dir / "missing" / "a.json"), path_u8(dir / "missing" / "a.tmp"), "x");
    ASSERT_FALSE(err.ok());
    EXPECT_FALSE(err.detail.empty());
    EXPECT_EQ(read(dir / "備份.json"), std::string("second\0x", 8));
}

// Unset and empty are two different answers: nullopt for a variable that is not there, an empty
// string for one set to nothing.
TEST_F(PlatformFixture, EnvironmentEmptyValueCountsAsSet) {
    const std::string name = "CORVELIN_TEST_VAR";
    unset_env(name);
    EXPECT_EQ(get_env(name), std::nullopt);
    set_env(name, "");
    EXPECT_EQ(get_env(name), std::string());
    set_env(name, "印表機");
    EXPECT_EQ(get_env(name), std::string("印表機"));
    unset_env(name);
    EXPECT_EQ(get_env(name), std::nullopt);
}

TEST_F(PlatformFixture, ShellOpenReportsTheOpenersFailure) {
    fs::create_directories(dir / "System32");
    // The helper program is copied to the place where shell_open looks for its opener, System32
    // below SystemRoot, and its replies to the targets below drive the three cases.
    fs::copy_file(RUNNER_CHILD, dir / "System32" / "xdg-open");
    set_env("SystemRoot", path_u8(dir));
    EXPECT_TRUE(shell_open("ms-settings:printers").ok());
    const Outcome bad = shell_open("bad:target");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.detail, std::string("no handler for bad:target"));
    const auto silent = shell_open("silent-fail:x");
    ASSERT_FALSE(silent.ok());
    // This opener gives no words of its own, so the detail has to carry the number 3 to say
    // anything about the failure.
    EXPECT_TRUE(contains(silent.detail, "3")) << silent.detail;
}

TEST(Platform, StandInAnswers) {
    EXPECT_EQ(oem_codepage(), 65001u);
    // 0xFF cannot occur in UTF-8, so it decodes to the replacement character U+FFFD, whose bytes
    // are EF BF BD; the valid character before it is kept.
    EXPECT_EQ(decode_console("印\xFF"), "印\xEF\xBF\xBD");
    EXPECT_FALSE(shell_runas("x", "", ""));
    EXPECT_EQ(read_default_spool_directory(), std::nullopt);
    EXPECT_EQ(fs::path(executable_path()).filename(), "platform_posix_test");
}

// sudo is the stand-in's elevation: SUDO_USER names the person who asked for it.
TEST(Platform, StandInSessionUserIsTheOneWhoElevated) {
    const std::optional<std::string> saved = get_env("SUDO_USER");
    unset_env("SUDO_USER");
    EXPECT_FALSE(process_user().empty());
    EXPECT_EQ(session_user(), process_user());  // not elevated: the same account
    set_env("SUDO_USER", "mei");
    EXPECT_EQ(session_user(), "mei");
    // An empty SUDO_USER counts as not elevated, so the session user falls back to the account of
    // the process.
    set_env("SUDO_USER", "");
    EXPECT_EQ(session_user(), process_user());
    if (saved)
        set_env("SUDO_USER", *saved);
    else
        unset_env("SUDO_USER");
}

// The lock of one process at a time: busy while another process holds it, its holder's
// words readable, and free again the moment that process is killed.
TEST_F(PlatformFixture, FileLockIsFreedWhenItsHolderIsKilled) {
    // The lock is taken in a forked child so that it can be killed while holding it. The pipe is
    // the handshake between the two processes.
    const std::string file = path_u8(dir / "repair.lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // The lock stays in scope while the child pauses, so it is held until the signal arrives.
        FileLock lock = try_lock_file(file, "{\"user\":\"first\"}");
        const char said = lock.state == LockState::held ? 'y' : 'n';
        (void)!::write(ready[1], &said, 1);
        ::pause();
        ::_exit(0);
    }
    char said = 0;
    // Blocks until the child has tried for the lock; without this wait the parent could get there
    // first.
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ASSERT_EQ(said, 'y');

    // A refused attempt must neither own anything nor write its own text into the file.
    const FileLock second = try_lock_file(file, "{\"user\":\"second\"}");
    EXPECT_EQ(second.state, LockState::busy);
    EXPECT_FALSE(second.hold);
    EXPECT_EQ(read(dir / "repair.lock"), "{\"user\":\"first\"}") << "the holder's words stay for the one who waits";

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The child has been reaped by now, so the lock it held went with its process and not through
    // any cleanup code.
    FileLock after = try_lock_file(file, "{\"user\":\"third\"}");
    EXPECT_EQ(after.state, LockState::held);
    EXPECT_EQ(read(dir / "repair.lock"), "{\"user\":\"third\"}");
    // Within one process a second hold is refused too, and letting go frees it.
    EXPECT_EQ(try_lock_file(file, "x").state, LockState::busy);
    // Dropping the hold releases the lock. The temporary in the next check takes it and lets it go
    // at the end of that statement.
    after.hold.reset();
    EXPECT_EQ(try_lock_file(file, "x").state, LockState::held);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(PlatformFixture, FileLockInAFolderThatIsNotThereFailsWithWhy) {
    const FileLock lock = try_lock_file(path_u8(dir / "missing" / "repair.lock"), "x");
    // A lock that cannot be tried is reported as failed and not as busy, so a caller does not wait
    // for a holder that does not exist.
    EXPECT_EQ(lock.state, LockState::failed);
    EXPECT_FALSE(lock.error.empty());
}

// The PC's records: readable by every account, changed only by the administrator who wrote
// them; a file another (standard) account put there is not taken for one.
TEST_F(PlatformFixture, AnAdminRecordIsReadableByAllAndOneOfAnotherAccountIsNotBelieved) {
    const fs::path file = dir / "record";
    // A leftover temporary file must not stop the record from being written or end up in it.
    std::ofstream(dir / "record.tmp") << "left by someone";
    ::umask(077);
    // Under umask 077 a plainly created file would lose its group and other read bits; the mode
    // checked below, 0644, shows that the record sets them regardless.
    ASSERT_TRUE(write_admin_record(file.string(), file.string() + ".tmp", "2026-12-16 08:00:00\n").ok());
    ::umask(022);
    EXPECT_EQ(read(file), "2026-12-16 08:00:00\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(owned_by_admin(file.string()));
    EXPECT_FALSE(owned_by_admin((dir / "absent").string()));
    // The skip leaves the test here, so an ordinary account still runs the checks above and misses
    // just the change of owner.
    if (::geteuid() != 0) GTEST_SKIP() << "handing the file to another account needs root";
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(owned_by_admin(file.string()));
}

}  // namespace
}  // namespace print_core::platform
