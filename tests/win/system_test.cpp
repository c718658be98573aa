// The other Win32 operations: rights, the registry, the environment, files and the shell.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "print_core/model/run_as.h"
#include "print_core/platform/env.h"
#include "print_core/platform/files.h"
#include "print_core/platform/process.h"
#include "print_core/platform/registry.h"
#include "print_core/platform/session.h"
#include "print_core/platform/shell.h"
#include "print_core/spool/folder.h"
#include "print_core/util/cmdline.h"
#include "print_core/util/text.h"
#include "win_test_util.h"

namespace print_core::platform {
namespace {

using wintest::TempDir;

std::wstring wide(const std::string& s) {
    // The first call has no buffer and returns the number of UTF-16 units needed; the second fills
    // them in. The length is passed explicitly, so no terminator is counted: the 3 bytes of "印"
    // give 1 unit. Empty input gives 0 and so an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// ---- rights ----

// Asked another way: membership of the token in the Administrators group.
bool token_is_admin() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    // Builds the SID from two parts, the built-in domain and its Administrators alias; the zeros
    // after them are unused places. A SID allocated this way must go back through FreeSid.
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &admins)) {
        return false;
    }
    BOOL member = FALSE;
    // A null token means the caller's own. The group counts only if it is enabled in the token, so
    // an administrator's unelevated token under UAC gives FALSE, as is_admin() should.
    CheckTokenMembership(nullptr, admins, &member);
    FreeSid(admins);
    return member != FALSE;
}

// On Windows either answer passes as long as both ways agree, so the test works elevated or not.
// Under Wine the answer itself is fixed too.
TEST(Win32Rights, IsAdminAgreesWithTheToken) {
    EXPECT_EQ(is_admin(), token_is_admin());
    if (wintest::under_wine()) {
        EXPECT_TRUE(is_admin()) << "Wine runs every program as an administrator";
    }
}

// The token's account in "DOMAIN\\name" form, the one GetUserNameW knows; not elevated by
// somebody else's password, the session's user is the same account.
TEST(Win32Rights, ProcessAndSessionUserAreThisAccount) {
    const std::string user = process_user();
    ASSERT_FALSE(user.empty());
    wchar_t name[256];
    DWORD len = 256;
    ASSERT_TRUE(GetUserNameW(name, &len));
    const std::size_t slash = user.find('\\');
    // Must stop the test here: npos + 1 wraps to 0, and the substr below would then compare the
    // whole text as if it were the name.
    ASSERT_NE(slash, std::string::npos) << user;
    // The domain part may not be empty: "PC\boss" has its backslash at 2, "\boss" would have it at
    // 0.
    EXPECT_GT(slash, 0u) << user;
    // Windows account names ignore case, and the two calls may spell the same name differently.
    EXPECT_EQ(ascii_lower(user.substr(slash + 1)), ascii_lower(path_u8(std::filesystem::path(name))));
    EXPECT_TRUE(valid_account_name(user)) << user;
    const std::string session = session_user();
    // An empty session user means it could not be told. The comparison is then left out, but RunAs
    // must still not report another person, which the last check covers in both cases.
    if (!session.empty()) {
        EXPECT_TRUE(same_account(user, session)) << user << " / " << session;
    }
    EXPECT_FALSE((RunAs{user, session}.other()));
}

TEST(Win32Files, ExecutablePathIsThisProgram) {
    const std::filesystem::path self = u8path(executable_path());
    EXPECT_TRUE(self.is_absolute());
    // Ties the test to the name of its build target: renaming the program means changing this
    // text.
    EXPECT_EQ(ascii_lower(path_u8(self.filename())), "win_system_test.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(self));
}

// ---- registry ----

// Saves DefaultSpoolDirectory and puts it back afterwards; CTest keeps the other registry
// users of this prefix from running at the same time.
class Win32SpoolRegistry : public ::testing::Test {
protected:
    static constexpr const wchar_t* KEY = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
    static constexpr const wchar_t* VALUE = L"DefaultSpoolDirectory";

    void SetUp() override {
        // A skip here leaves out the test body, but GoogleTest still calls TearDown.
        if (!is_admin()) GTEST_SKIP() << "changing HKLM needs administrator rights";
        DWORD bytes = sizeof(saved_buf_);
        // RRF_NOEXPAND keeps %NAME% references as stored, and any type is accepted, so TearDown
        // can write back the same type and bytes. Expanded text would change the machine's setting
        // for good.
        saved_ = RegGetValueW(HKEY_LOCAL_MACHINE, KEY, VALUE, RRF_RT_ANY | RRF_NOEXPAND, &saved_type_,
                              saved_buf_, &bytes) == ERROR_SUCCESS;
        saved_bytes_ = bytes;
    }
    void TearDown() override {
        // Needed after a skipped SetUp: nothing was saved then, and saved_ being false would lead
        // to the delete below.
        if (!is_admin()) return;
        if (saved_) {
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, KEY, VALUE, saved_type_, saved_buf_, saved_bytes_);
        } else {
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, KEY, VALUE);
        }
    }
    // An ASSERT in a helper leaves the helper, not the calling test, which goes on with the
    // failure recorded.
    static void put(DWORD type, const std::string& text) {
        const std::wstring w = wide(text);
        // The size is in bytes and includes the terminator: 3 characters take (3 + 1) * 2 = 8.
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, KEY, VALUE, type, w.c_str(),
                                  static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    // The guards are built before SetUp and destroyed after TearDown, so they surround each change
    // a test makes to these two variables.
    wintest::EnvGuard env_guard_{"CORVELIN_SPOOL"};
    wintest::EnvGuard root_guard_{"SystemRoot"};
    bool saved_ = false;
    DWORD saved_type_ = 0;
    DWORD saved_bytes_ = 0;
    BYTE saved_buf_[4096] = {};
};

// Reads without changing anything, so it needs no rights and no fixture. GoogleTest does not let
// TEST and TEST_F share a suite name; this one still begins with the prefix CTest goes by.
TEST(Win32SpoolRegistryStock, ReadsTheStockValue) {
    const std::optional<std::string> value = read_default_spool_directory();
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(ascii_lower(*value).ends_with("\\spool\\printers")) << *value;
}

struct SpoolCase {
    const char* why;
    DWORD type;
    std::string raw;
    std::string folder;  // what default_spool_dir() makes of it
};

TEST_F(Win32SpoolRegistry, GivesTheRawTextForTheCallerToExpand) {
    set_env("CORVELIN_SPOOL", "D:\\列印");
    set_env("SystemRoot", "C:\\Win");
    const std::vector<SpoolCase> cases = {
        {"expandable, %NAME%", REG_EXPAND_SZ, "%CORVELIN_SPOOL%\\PRINTERS", "D:\\列印\\PRINTERS"},
        {"plain text, ${NAME}", REG_SZ, "${CORVELIN_SPOOL}\\spool", "D:\\列印\\spool"},
        {"plain text, $NAME", REG_SZ, "$CORVELIN_SPOOL\\x", "D:\\列印\\x"},
        {"an unset name stays as written", REG_EXPAND_SZ, "%CORVELIN_UNSET_NAME%\\p",
         "%CORVELIN_UNSET_NAME%\\p"},
        {"no references", REG_SZ, "E:\\印表機佇列", "E:\\印表機佇列"},
        {"empty: the SystemRoot default", REG_SZ, "", "C:\\Win\\System32\\spool\\PRINTERS"},
    };
    for (const auto& c : cases) {
        put(c.type, c.raw);
        EXPECT_EQ(read_default_spool_directory().value_or("<none>"), c.raw) << c.why;
        EXPECT_EQ(default_spool_dir(), c.folder) << c.why;
    }
}

TEST_F(Win32SpoolRegistry, MissingOrUnreadableValueFallsBackToSystemRoot) {
    set_env("SystemRoot", "C:\\Win");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, KEY, VALUE);
    EXPECT_FALSE(read_default_spool_directory().has_value());
    EXPECT_EQ(default_spool_dir(), "C:\\Win\\System32\\spool\\PRINTERS");
    const DWORD number = 7;  // a value of the wrong type counts as unreadable
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, KEY, VALUE, REG_DWORD, &number, sizeof(number));
    EXPECT_FALSE(read_default_spool_directory().has_value());
    // The value of the wrong type is still in place, so the fallback is used again, now without
    // SystemRoot, and ends at the fixed C:\Windows.
    unset_env("SystemRoot");
    EXPECT_EQ(default_spool_dir(), "C:\\Windows\\System32\\spool\\PRINTERS");
}

// A value longer than a first guess at its size.
TEST_F(Win32SpoolRegistry, ReadsALongValueWhole) {
    // 3 + 1500 + 4 = 1507 UTF-16 units, far beyond MAX_PATH. The CJK characters at the very end
    // would be the first to go if the text were cut.
    const std::string raw = "C:\\" + std::string(1500, 'x') + "\\印表機";
    put(REG_SZ, raw);
    EXPECT_EQ(read_default_spool_directory().value_or("<none>"), raw);
}

// ---- environment ----

TEST(Win32Env, SetGetUnsetKeepTheRunTimeInStep) {
    wintest::EnvGuard guard("CORVELIN_T_ENV");
    set_env("CORVELIN_T_ENV", "值 value=1");
    EXPECT_EQ(get_env("CORVELIN_T_ENV").value_or("<unset>"), "值 value=1");
    // The C run-time keeps its own copy of the environment, which a bare SetEnvironmentVariableW
    // does not update.
    const wchar_t* crt = _wgetenv(L"CORVELIN_T_ENV");
    ASSERT_NE(crt, nullptr);
    EXPECT_EQ(std::wstring(crt), L"值 value=1");

    // Set to empty is not the same as unset. The run-time's copy is not asked here, because its
    // own setters treat an empty value as a removal.
    set_env("CORVELIN_T_ENV", "");
    EXPECT_EQ(get_env("CORVELIN_T_ENV"), std::optional<std::string>(""));

    unset_env("CORVELIN_T_ENV");
    EXPECT_FALSE(get_env("CORVELIN_T_ENV").has_value());
    EXPECT_EQ(_wgetenv(L"CORVELIN_T_ENV"), nullptr);
}

TEST(Win32Env, LongValueComesBackWhole) {
    wintest::EnvGuard guard("CORVELIN_T_LONG");
    // 5001 UTF-16 units but 5003 bytes of UTF-8, so a length counted in the wrong unit shows up at
    // the last character.
    const std::string value = std::string(5000, 'a') + "印";
    set_env("CORVELIN_T_LONG", value);
    EXPECT_EQ(get_env("CORVELIN_T_LONG").value_or(""), value);
}

// ---- atomic replace ----

TEST(Win32Files, WriteFileAtomicCreatesAndReplaces) {
    TempDir dir("atomic");
    std::filesystem::create_directories(dir.path() / u8path("備份"));
    const std::string path = dir.str("備份/20260105_101500.json");
    const std::string tmp = path + ".tmp";
    // The bare line feeds matter: a file opened in text mode would turn them into CRLF.
    const std::string first = "{\n  \"items\": [\"印表機\"]\n}";
    ASSERT_TRUE(write_file_atomic(path, tmp, first).ok());
    EXPECT_EQ(wintest::read_file(u8path(path)), first) << "bytes as given, no CRLF";
    // The temporary file must have become the target, not been copied to it and left behind.
    EXPECT_FALSE(std::filesystem::exists(u8path(tmp)));

    const std::string second(300000, 'z');
    ASSERT_TRUE(write_file_atomic(path, tmp, second).ok());
    EXPECT_EQ(wintest::read_file(u8path(path)), second);
    EXPECT_FALSE(std::filesystem::exists(u8path(tmp)));
}

TEST(Win32Files, WriteFileAtomicReportsFailureAndKeepsTheOldFile) {
    TempDir dir("atomic-fail");
    // The parent folder does not exist, and the write is expected to fail rather than create it.
    const std::string missing = dir.str("no-folder/x.json");
    const Outcome error = write_file_atomic(missing, missing + ".tmp", "data");
    ASSERT_FALSE(error.ok());
    EXPECT_FALSE(error.detail.empty());

    // The target is held open without delete sharing, as a virus scanner might hold it.
    const std::string path = dir.str("held.json");
    ASSERT_TRUE(write_file_atomic(path, path + ".tmp", "old").ok());
    // Sharing allows reading but not deletion, and replacing a file by a rename needs delete
    // access to the old one. The write must then fail as a whole, with "old" still there.
    HANDLE held =
        CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(write_file_atomic(path, path + ".tmp", "new").ok());
    // Closed before the checks end, since Windows would not let the temporary folder's cleanup
    // delete a file held this way.
    CloseHandle(held);
    EXPECT_EQ(wintest::read_file(u8path(path)), "old");
}

// ---- the shell ----

TEST(Win32Shell, OpenReportsTheErrorOfAMissingTarget) {
    TempDir dir("open");
    const Outcome error = shell_open(dir.str("no-such-file.corvelin-test"));
    ASSERT_FALSE(error.ok());
    EXPECT_FALSE(error.detail.empty());
}

// Checks the start alone; nothing is asked about how the child ends.
TEST(Win32Shell, OpenStartsAProgram) { EXPECT_TRUE(shell_open(wintest::child_exe()).ok()); }

// The elevated relaunch: arguments joined by the run-time rule reach the new process
// intact, and it starts in the folder given.
TEST(Win32Shell, RunasPassesTheParameterLineAndFolder) {
    if (!wintest::under_wine()) GTEST_SKIP() << "would ask for elevation on Windows";
    TempDir dir("runas 資料夾");
    const std::string record = dir.str("args.bin");
    // The hard cases for quoting: blanks, a backslash before the closing quote, inner quotes, an
    // empty argument and CJK text. The folder's own name has a blank and CJK characters as well.
    const std::vector<std::string> args = {"--no-elevate", "a b",       "C:\\my dir\\", "say \"hi\"", "",
                                           "印表機 名稱",  "--elevated"};
    // The first two words tell the child to record and where; the file then holds its process id,
    // its working folder and the remaining arguments, in that order.
    std::vector<std::string> params = {"record", record};
    params.insert(params.end(), args.begin(), args.end());
    ASSERT_TRUE(shell_runas(wintest::child_exe(), join_command_line(params), dir.str()));
    // The start returns no process to wait on here, so the file's appearance is the signal that
    // the child got its arguments.
    const std::optional<std::string> got = wintest::wait_for_file(u8path(record), std::chrono::seconds(30));
    ASSERT_TRUE(got.has_value()) << "the started program wrote nothing";
    std::vector<std::string> entries = wintest::split_nul(*got);
    ASSERT_GE(entries.size(), 2u);
    // Its working folder is ours to delete only once it has ended.
    HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(entries[0]));
    // A null handle is no failure: the child may have ended already.
    if (child != nullptr) {
        WaitForSingleObject(child, 30000);
        CloseHandle(child);
    }
    // The process id differs on each run, so it goes before the comparison, after its use above.
    entries.erase(entries.begin());
    std::vector<std::string> expected = {dir.str()};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(entries, expected);
}

// The result is a plain yes or no, so unlike shell_open there is no error text to check.
TEST(Win32Shell, RunasOfAMissingProgramFails) {
    if (!wintest::under_wine()) GTEST_SKIP() << "would ask for elevation on Windows";
    TempDir dir("runas-missing");
    EXPECT_FALSE(shell_runas(dir.str("missing.exe"), "", dir.str()));
}

}  // namespace
}  // namespace print_core::platform
