// --selftest as a process: 41 passing lines, the same in the result file, the user's
// backups and APPDATA untouched, no temporary folder left; a faulty rule turns it red.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using print_core::contains;
using print_core::starts_with;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program copied into a folder of the test's own, so the result file lands there,
// with a temporary folder and an APPDATA of its own holding a backup the user made earlier.
class SelftestProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = print_core::make_temp_dir("self_check_test_");
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "tmp");
        fs::create_directories(backups());
        std::ofstream(backups() / "20260101_090000.json") << USER_BACKUP;
    }
    void TearDown() override { print_core::remove_tree(dir_); }

    fs::path backups() const { return dir_ / "appdata" / "Corvelin" / "backups"; }

    Ran run(const fs::path& built) {
        const fs::path program = dir_ / "bin" / built.filename();
        fs::copy_file(built, program, fs::copy_options::overwrite_existing);
        return run_program(print_core::path_u8(program), {"--selftest"},
                           {{"APPDATA", print_core::path_u8(dir_ / "appdata")},
                            {"TMPDIR", print_core::path_u8(dir_ / "tmp")},
                            {"QT_QPA_PLATFORM", std::nullopt},  // it must pick offscreen itself
                            {"DISPLAY", std::nullopt},
                            {"WAYLAND_DISPLAY", std::nullopt}});
    }

    void expect_nothing_left_behind() {
        for (const auto& e : fs::directory_iterator(dir_ / "tmp"))
            EXPECT_FALSE(starts_with(print_core::path_u8(e.path().filename()), "corvelin_"))
                << "left behind: " << e.path();
        EXPECT_EQ(read_file(backups() / "20260101_090000.json"), USER_BACKUP);
        EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 1);
    }

    static constexpr const char* USER_BACKUP =
        R"({"time": "2026-01-01 09:00:00", "items": [{"kind": "spooler", "data": {"start": "Disabled"}}]})";
    fs::path dir_;
};

TEST_F(SelftestProcess, PassesWith41LinesAndWritesTheSameToItsFile) {
    const Ran r = run(CORVELIN_EXE);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 41u) << r.out;
    EXPECT_EQ(lines.front(), "=== 印表機一鍵修復 自我檢查 ===");
    for (std::size_t i = 1; i < 39; ++i) EXPECT_TRUE(starts_with(lines[i], "  ✔ ")) << lines[i];
    EXPECT_EQ(lines[37], "  ✔ 主畫面可建立、八項檢查列與印表機清單都畫得出來、A+ 重建後選取還在");
    EXPECT_EQ(lines[38], "  ✔ 移除印表機：沒選就提示、選了會寫出對象並預設「否」（測試回答否，沒有執行）");
    EXPECT_EQ(lines[39], std::string(48, '='));
    EXPECT_EQ(lines[40], "總結：✅ 全部通過");
    EXPECT_EQ(read_file(dir_ / "bin" / "selftest_result.txt"), r.out);
    expect_nothing_left_behind();
}

TEST_F(SelftestProcess, AFaultyRuleGivesItsRedLineAndExit1) {
    const Ran r = run(FAULTY_SELF_CHECK_EXE);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 41u) << r.out;
    int red = 0;
    for (const std::string& line : lines) red += contains(line, "🚨") ? 1 : 0;
    EXPECT_EQ(red, 2) << r.out;  // the rule's own line and the summary
    EXPECT_EQ(lines[18], "  🚨 預設是 PDF＋Windows 自動管理 → 建議把實體那台設成預設");
    EXPECT_EQ(lines[38], "  ✔ 移除印表機：沒選就提示、選了會寫出對象並預設「否」（測試回答否，沒有執行）");
    EXPECT_EQ(lines[40], "總結：🚨 有問題");
    EXPECT_EQ(read_file(dir_ / "bin" / "selftest_result.txt"), r.out);
    expect_nothing_left_behind();
}

}  // namespace
