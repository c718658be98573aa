// The window half of the self-check, in this process: it passes on the real window and
// leaves APPDATA exactly as it was, set or unset.
#include "corvelin/window/self_check.h"
#include "corvelin/window/self_check_testing.h"

#include <gtest/gtest.h>

#include "print_core/platform/env.h"
#include "print_core/system/system.h"
#include "shared/qt_app.h"

namespace {

using print_core::platform::get_env;
using print_core::platform::set_env;
using print_core::platform::unset_env;

std::vector<std::string> run_window_checks(bool& passed) {
    qt_app();
    std::vector<std::string> lines;
    passed = corvelin::_window_checks(print_core::real_system(),
                                      [&](const std::string& line) { lines.push_back(line); });
    return lines;
}

TEST(WindowChecks, PassAndPutASetAppDataBack) {
    set_env("APPDATA", "/nonexistent/appdata of the user");
    bool passed = false;
    const std::vector<std::string> lines = run_window_checks(passed);
    EXPECT_TRUE(passed);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  ✔ 主畫面可建立、八項檢查列與印表機清單都畫得出來、A+ 重建後選取還在");
    EXPECT_EQ(get_env("APPDATA"), "/nonexistent/appdata of the user");
}

TEST(WindowChecks, LeaveAnUnsetAppDataUnset) {
    unset_env("APPDATA");
    bool passed = false;
    run_window_checks(passed);
    EXPECT_TRUE(passed);
    EXPECT_FALSE(get_env("APPDATA"));
}

}  // namespace
