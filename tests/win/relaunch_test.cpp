// The elevated relaunch for real, under Wine (where "runas" starts without a prompt):
// require_admin without the rights starts this same program through ShellExecuteW, and
// the copy that starts records what it received. It must get the arguments in their
// order, the account this copy runs as in one "--invoked-by=", and exactly one
// "--elevated", last; and it must start in the program's folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "corvelin/core/entry.h"
#include "print_core/platform/env.h"
#include "print_core/platform/files.h"
#include "print_core/platform/process.h"
#include "print_core/platform/session.h"
#include "print_core/util/text.h"
#include "win_test_util.h"

namespace {

namespace platform = print_core::platform;
using Args = std::vector<std::string>;

constexpr const char* RECORD_VAR = "CORVELIN_RELAUNCH_RECORD";

// The relaunched copy: its arguments and working folder, NUL-separated, in one step.
int record(const std::string& file) {
    std::string data = print_core::path_u8(std::filesystem::current_path()) + '\0';
    for (const std::string& a : platform::utf8_args(0, nullptr)) data += a + '\0';
    return platform::write_file_atomic(file, file + ".tmp", data).ok() ? 0 : 1;
}

TEST(Relaunch, TheElevatedCopyGetsTheArgumentsTheAccountAndOneElevated) {
    if (!wintest::under_wine()) GTEST_SKIP() << "would ask for elevation on Windows";
    wintest::TempDir dir("relaunch");
    wintest::EnvGuard guard(RECORD_VAR);
    const std::string file = dir.str("args.bin");
    platform::set_env(RECORD_VAR, file);

    const Args passed = {"--fix", "a b",         "C:\\my dir\\",         "say \"hi\"",
                         "",      "印表機 名稱", "--invoked-by=PC\\boss"};
    Args args = {platform::executable_path()};
    args.insert(args.end(), passed.begin(), passed.end());
    corvelin::Elevation how;
    how.is_admin = [] { return false; };
    how.refuse = [] { ADD_FAILURE() << "refused instead of relaunching"; };
    EXPECT_FALSE(corvelin::require_admin(args, how)) << "this copy must end after the relaunch";

    const std::optional<std::string> got =
        wintest::wait_for_file(print_core::u8path(file), std::chrono::seconds(60));
    ASSERT_TRUE(got.has_value()) << "the relaunched copy recorded nothing";
    Args entries = wintest::split_nul(*got);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(print_core::ascii_lower(entries[0]),
              print_core::ascii_lower(print_core::path_u8(corvelin::program_folder())));
    const Args received(entries.begin() + 2, entries.end());  // after the folder and the program
    const std::string me = platform::process_user();
    ASSERT_FALSE(me.empty());
    const Args expected = {"--fix", "a b",         "C:\\my dir\\",       "say \"hi\"",
                           "",      "印表機 名稱", "--invoked-by=" + me, "--elevated"};
    EXPECT_EQ(received, expected);
    // The copy that started believes the passed name: the same person, nobody else.
    EXPECT_FALSE(corvelin::run_as_from(entries).other());
}

}  // namespace

int main(int argc, char** argv) {
    const Args args = platform::utf8_args(argc, argv);
    const std::optional<std::string> file = platform::get_env(RECORD_VAR);
    if (corvelin::has_flag(args, corvelin::ELEVATE_SENTINEL) && file) return record(*file);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
