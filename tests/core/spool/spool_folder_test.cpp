/*
 * Runs the spool folder functions on real temporary folders and checks which files are left, what
 * is counted and what is logged. Clearing takes the spooler's files alone, moving refuses to
 * overwrite, and folder paths have their environment references expanded. SpoolDir gives its tests
 * a folder that TearDown removes, while EnvVars remembers each variable before changing it and
 * puts it back afterwards. Expected log lines are written as the tag, a bar, then the text with
 * its IDSP indent.
 */
#include "print_core/spool/folder.h"
#include "print_core/system/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/platform/registry.h"
#include "print_core/spooler/marks.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "support/fake_system.h"

namespace print_core {
namespace {

using testing::FakeSystem;
using testing::LogLines;
namespace fs = std::filesystem;


class SpoolDir : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir("corvelin-spool-"); }
    void TearDown() override { remove_tree(dir); }
    // The stream is a temporary, so the file is closed and complete on disk when the statement
    // ends. Binary mode keeps the sizes exact.
    void write(const fs::path& p, const std::string& text = "x") {
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path dir;
};

TEST_F(SpoolDir, DeletesFilesAndLeavesSubfoldersAlone) {
    write(dir / "00001.SPL");
    write(dir / "00001.SHD");
    fs::create_directory(dir / "sub");
    write(dir / "sub" / "keep.tmp");
    LogLines log;
    // The subfolder is neither counted nor named as a foreign file, which is why the log must stay
    // empty.
    ClearCounts c = clear_spool_dir(path_u8(dir), log.fn());
    EXPECT_EQ(c.deleted, 2);
    EXPECT_EQ(c.failed, 0);
    EXPECT_TRUE(log.lines.empty());
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        left.push_back(path_u8(fs::relative(e.path(), dir)));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"sub", path_u8(fs::path("sub") / "keep.tmp")}));
}

TEST(SpoolFileNames, OnlyTheSpoolersOwnFilesCount) {
    for (const char* name : {"00001.SHD", "00001.SPL", "00017.spl", "FP00004.TMP", "fp00002.shd", "1.SPL",
                             "12345678.TMP"})
        EXPECT_TRUE(is_spool_file_name(name)) << name;
    for (const char* name : {"desktop.ini", "報告.docx", "00001", "00001.PDF", "A0001.SPL", "FP.SPL", ".SPL",
                             "123456789.SPL", "00001.SPL.part", "00001.SPL.bak", "FPX0001.TMP"})
        EXPECT_FALSE(is_spool_file_name(name)) << name;
}

TEST_F(SpoolDir, LeavesEverythingThatIsNotASpoolFileAndSaysSo) {
    for (const char* name : {"00001.SHD", "00001.SPL", "00017.SPL", "FP00004.TMP", "desktop.ini", "報告.docx",
                             "notes.txt", "zz.log"})
        write(dir / u8path(name));
    LogLines log;
    ClearCounts c = clear_spool_dir(path_u8(dir), log.fn());
    EXPECT_EQ(c.deleted, 4);
    EXPECT_EQ(c.failed, 0);
    // Four foreign files are counted but three are named, in sorted order; 報告.docx comes last
    // because its UTF-8 bytes are above ASCII, so the ellipsis covers it.
    EXPECT_EQ(log.lines, std::vector<std::string>{"dim|" + IDSP +
                                                  "資料夾裡另有 4 個不是列印檔的檔案，沒有動（desktop.ini、"
                                                  "notes.txt、zz.log…）"});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(path_u8(e.path().filename()));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"desktop.ini", "notes.txt", "zz.log", "報告.docx"}));
}

TEST_F(SpoolDir, AFolderOfOtherFilesIsNotTouched) {
    // The registry value pointing at somebody's Documents.
    for (int i = 0; i < 40; ++i) write(dir / u8path("合約 " + std::to_string(i) + ".docx"));
    LogLines log;
    // With no spool file present the message rises from dim to warn, since the folder may then be
    // the wrong one.
    ClearCounts c = clear_spool_dir(path_u8(dir), log.fn());
    EXPECT_EQ(c.deleted, 0);
    EXPECT_EQ(c.failed, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(starts_with(log.lines[0], "warn|" + IDSP + path_u8(dir) + " 裡沒有列印檔，只有 40 個別的檔案（"))
        << log.lines[0];
    EXPECT_TRUE(contains(log.lines[0], "整個資料夾都沒有動")) << log.lines[0];
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 40);
}

TEST_F(SpoolDir, MoveFileNeverReplacesAFile) {
    write(dir / "a", "new");
    write(dir / "b", "old");
    // move_file returns an error code, where false means success, so EXPECT_FALSE further down
    // checks for a move that worked.
    EXPECT_EQ(move_file(dir / "a", dir / "b"), std::errc::file_exists);
    std::ifstream in(dir / "b");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(fs::exists(dir / "a"));
    EXPECT_FALSE(move_file(dir / "a", dir / "c"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_TRUE(fs::exists(dir / "c"));
}

TEST_F(SpoolDir, MoveFileAcrossVolumesCopiesThenDeletes) {
    // /dev/shm is a volume of its own on most Linux machines.
    std::error_code ec;
    fs::path other = fs::path("/dev/shm") / ("corvelin-move-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    if (!fs::create_directories(other, ec) || ec) GTEST_SKIP() << "no second volume here";
    write(other / "00001.SPL", std::string(100000, 'd'));
    // A rename cannot cross volumes, so this move has to copy first. The source may go only once
    // the copy is complete, and no .part name may be left behind.
    EXPECT_FALSE(move_file(other / "00001.SPL", dir / "00001.SPL"));
    EXPECT_FALSE(fs::exists(other / "00001.SPL"));
    EXPECT_EQ(fs::file_size(dir / "00001.SPL"), 100000u);
    EXPECT_FALSE(fs::exists(dir / "00001.SPL.part"));
    fs::remove_all(other, ec);
}

TEST_F(SpoolDir, MissingFolderLogsAnErrorAndCountsNothing) {
    std::string missing = path_u8(dir / "nope");
    LogLines log;
    ClearCounts c = clear_spool_dir(missing, log.fn());
    EXPECT_EQ(c.deleted, 0);
    EXPECT_EQ(c.failed, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(starts_with(log.lines[0], "err|" + IDSP + "讀不到 " + missing + "："));
    // The system's reason follows the colon. Its wording differs between platforms, so only its
    // presence is checked.
    EXPECT_GT(log.lines[0].size(), ("err|" + IDSP + "讀不到 " + missing + "：").size());
}

class EnvVars : public ::testing::Test {
protected:
    // Reads the old value before it writes; nullopt stands for a variable that is not set, both in
    // the argument and in saved.
    void set(const std::string& name, const std::optional<std::string>& value) {
        saved.emplace_back(name, platform::get_env(name));
        if (value)
            platform::set_env(name, *value);
        else
            platform::unset_env(name);
    }
    void TearDown() override {
        // Newest first, because one name can be saved twice. After SystemRoot is set to /sim/root
        // and then unset, saved holds the original and /sim/root; going backwards ends on the
        // original, going forwards would end on /sim/root.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                platform::set_env(it->first, *it->second);
            else
                platform::unset_env(it->first);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(EnvVars, ExpandsSetReferencesAndKeepsUnsetOnesAsWritten) {
    set("CORVELIN_T_ROOT", "C:\\Windows");
    set("CORVELIN_T_EMPTY", "");
    set("CORVELIN_T_UNSET", std::nullopt);
    struct Case {
        const char* why;
        std::string in;
        std::string want;
    };
    // A reference is replaced only if it is well formed and the variable exists. Set but empty
    // still counts as existing, so a%CORVELIN_T_EMPTY%b becomes ab, while an unset name keeps its
    // signs and all.
    const std::vector<Case> cases = {
        {"percent form", "%CORVELIN_T_ROOT%\\System32\\spool\\PRINTERS",
         "C:\\Windows\\System32\\spool\\PRINTERS"},
        {"dollar form", "$CORVELIN_T_ROOT\\spool", "C:\\Windows\\spool"},
        {"braced form", "${CORVELIN_T_ROOT}x", "C:\\Windowsx"},
        {"set but empty", "a%CORVELIN_T_EMPTY%b", "ab"},
        {"unset percent kept", "%CORVELIN_T_UNSET%\\x", "%CORVELIN_T_UNSET%\\x"},
        {"unset dollar kept", "$CORVELIN_T_UNSET\\x", "$CORVELIN_T_UNSET\\x"},
        {"unset braced kept", "${CORVELIN_T_UNSET}\\x", "${CORVELIN_T_UNSET}\\x"},
        {"lone percent", "100%", "100%"},
        {"double percent", "a%%b", "a%%b"},
        {"lone dollar", "a$ b$", "a$ b$"},
        {"unclosed brace", "${CORVELIN_T_ROOT", "${CORVELIN_T_ROOT"},
        {"no references", "D:\\Spool", "D:\\Spool"},
        {"two in a row", "%CORVELIN_T_ROOT%%CORVELIN_T_ROOT%", "C:\\WindowsC:\\Windows"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_env_refs(c.in), c.want) << c.why;
}

TEST_F(EnvVars, DefaultSpoolDirFallsBackToSystemRoot) {
    // The stand-in has no registry, so the SystemRoot fallback is what answers here.
    if (platform::read_default_spool_directory()) GTEST_SKIP() << "registry value present";
    set("SystemRoot", "/sim/root");
    // Built through fs::path so that the expected separators are those of the platform the test
    // runs on.
    EXPECT_EQ(default_spool_dir(), path_u8(u8path("/sim/root") / "System32" / "spool" / "PRINTERS"));
    set("SystemRoot", std::nullopt);
    EXPECT_EQ(default_spool_dir(), path_u8(u8path("C:\\Windows") / "System32" / "spool" / "PRINTERS"));
}

}  // namespace
}  // namespace print_core
