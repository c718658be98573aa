// The logic half of the self-check: every line passes on a correct build, a faulty rule
// is caught on its own line, and nothing outside its temporary folders is touched.
#include "print_core/self_check/self_check.h"
#include "print_core/system/system.h"
#include "print_core/util/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/system/runner.h"
#include "print_core/util/text.h"

namespace {

namespace fs = std::filesystem;
using namespace print_core;

// Expected lines in the order self_check reports them, without the pass or fail mark. Text and
// position are both compared, so a check that is reworded, added or moved must change here at the
// same place. Two positions are also used as plain numbers below: 19 is the recent spooler crash,
// 20 the line after it.
const std::vector<std::string> MESSAGES = {
    "全部正常 → 結論正常、沒有建議步驟、提醒看印表機本身",
    "列印服務被停用 → 建議改回自動",
    "列印服務停了 → 建議重新啟動、印表機那幾項不測",
    "列印服務卡在停止中 → 建議清除（會強制重啟）",
    "整個讀不到（卡死）→ 建議清除",
    "列印工作出錯 → 卡住、建議清除、提醒要重印",
    "送出超過 5 分鐘還在佇列 → 算卡住",
    "剛送出的工作 → 正常排隊",
    "佇列空了但資料夾有舊檔 → 建議清除",
    "只有 PDF 虛擬印表機 → 請安裝驅動",
    "印表機被暫停 → 建議恢復列印",
    "被設成離線使用 → 建議恢復列印",
    "印表機回報卡紙 → 白話說怎麼拉紙、不亂修",
    "碳粉快用完 → 只提醒",
    "USB 印表機偵測不到 → 叫你換主機背面的 USB 孔／線",
    "網路印表機連不到 → 說明 IP 可能變了",
    "網路印表機連得到 → 正常",
    "預設是 PDF＋Windows 自動管理 → 建議把實體那台設成預設",
    "好幾台實體印表機 → 不自動選，請使用者選",
    "列印服務最近當掉 → 提醒驅動程式",
    "一台卡住＋另一台暫停 → 只清卡住的、再恢復，結論提到第二個問題",
    "狀態旗標拆解",
    "虛擬印表機判斷（PDF、OneNote、Evernote 是；EPSON、Brother 不是）",
    "連接埠種類：USB／網路／WSD／共用",
    "從 Device 值取預設印表機名稱（名稱有逗號也對）",
    "印表機名稱放進 PowerShell 會跳脫單引號",
    "檔案大小文字",
    "印表機清單文字（預設打星、排隊數）",
    "八個修復動作都在",
    "移除印表機標成重型、不假裝可還原",
    "每一項檢查都有結果",
    "清暫存資料夾：刪掉 2 個檔、子資料夾留著",
    "還原：倒著改回去、同一台只還原最原始的狀態",
    "備份說明文字",
    "還原過的備份不會被還原第二次",
    "沒有備份時還原回 False、不出錯",
};

// Everything in the temporary folder, which the test gives the self-check to itself.
std::set<std::string> temp_folders() {
    // temp_directory_path looks at the environment at the time of the call, so this has to run
    // while the test's own folder is still set there.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        names.insert(path_u8(e.path().filename()));
    return names;
}

// Any process the self-check tried to start would be a fault: it must leave the computer alone.
System _no_processes() {
    // Starts from the real system and swaps out the two ways to start a process. ADD_FAILURE marks
    // the test failed without ending it, and code 1 with no output lets the self-check run on to
    // its result.
    System sys = real_system();
    sys.run_cmd = [](const std::vector<std::string>& args, int) -> RunResult {
        ADD_FAILURE() << "ran " << (args.empty() ? "" : args[0]);
        return {1, ""};
    };
    sys.run_ps = [](const std::string& script, int) -> RunResult {
        ADD_FAILURE() << "ran a script: " << script;
        return {1, ""};
    };
    return sys;
}

class SelfCheck : public ::testing::Test {
protected:
    System no_processes = _no_processes();
};

TEST_F(SelfCheck, EveryCheckPassesOnACorrectBuild) {
    // Made before the variables change, so it sits in the ordinary temporary folder and not in the
    // one being listed.
    const fs::path own_tmp = make_temp_dir("self_check_test_");
    // TMPDIR on POSIX; TMP and TEMP on Windows.
    const std::vector<std::string> vars = {"TMPDIR", "TMP", "TEMP"};
    // nullopt records a variable that was unset, which must not come back as set but empty.
    std::vector<std::optional<std::string>> saved;
    for (const auto& v : vars) {
        saved.push_back(platform::get_env(v));
        platform::set_env(v, path_u8(own_tmp));
    }
    SelfCheckResult r = self_check(no_processes);
    const std::set<std::string> left = temp_folders();
    // Restored ahead of the checks, since the environment belongs to the whole process and later
    // tests use it too.
    for (std::size_t i = 0; i < vars.size(); ++i) {
        if (saved[i])
            platform::set_env(vars[i], *saved[i]);
        else
            platform::unset_env(vars[i]);
    }
    remove_tree(own_tmp);
    std::vector<std::string> expected;
    for (const std::string& m : MESSAGES) expected.push_back("  ✔ " + m);
    EXPECT_EQ(r.lines, expected);
    EXPECT_TRUE(r.ok);
    // gtest evaluates the streamed part on failure alone, so begin() is not dereferenced on an
    // empty set.
    EXPECT_TRUE(left.empty()) << "left behind: " << *left.begin();
}

TEST_F(SelfCheck, AFaultyRuleFailsOnlyItsOwnLine) {
    // A diagnosis that forgets to propose the default printer.
    const EvaluateFn faulty = [](const Facts& f) {
        Evaluation e = evaluate(f);
        // The rest stays as evaluate made it, so the damage must show at index 17 and nowhere
        // else.
        e.plan.erase(std::remove(e.plan.begin(), e.plan.end(), RepairId::set_default), e.plan.end());
        return e;
    };
    SelfCheckResult r = self_check(no_processes, faulty);
    EXPECT_FALSE(r.ok);
    // A count mismatch has to stop the test here, or the loop could index past the end of lines.
    ASSERT_EQ(r.lines.size(), MESSAGES.size());
    for (std::size_t i = 0; i < MESSAGES.size(); ++i) {
        const bool broken = MESSAGES[i] == "預設是 PDF＋Windows 自動管理 → 建議把實體那台設成預設";
        EXPECT_EQ(r.lines[i], (broken ? "  🚨 " : "  ✔ ") + MESSAGES[i]);
    }
}

TEST_F(SelfCheck, ARuleThatThrowsFailsItsLineAndTheRestStillRun) {
    const EvaluateFn throwing = [](const Facts& f) -> Evaluation {
        // Three crashes pick out the case at index 19; the other cases get the normal evaluation.
        if (f.crashes == 3) throw std::runtime_error("boom");
        return evaluate(f);
    };
    SelfCheckResult r = self_check(no_processes, throwing);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.lines.size(), MESSAGES.size());
    EXPECT_EQ(r.lines[19], "  🚨 列印服務最近當掉 → 提醒驅動程式（例外：runtime_error('boom')）");
    EXPECT_EQ(r.lines[20], "  ✔ " + MESSAGES[20]);
    EXPECT_EQ(r.lines.back(), "  ✔ " + MESSAGES.back());
}

TEST(SelfCheckJudge, AnotherJudgeIsForThatRunOnly) {
    const System sys = _no_processes();
    {
        const EvaluateFn faulty = [](const Facts&) { return Evaluation{}; };
        EXPECT_FALSE(self_check(sys, faulty).ok);
    }
    // Would fail if the first call had left its judge behind in shared state.
    EXPECT_TRUE(self_check(sys).ok);
}

TEST(SelfCheckHelpers, ErrorReprNamesKindAndText) {
    try {
        // error_repr takes no argument and reads the exception being handled, so the call belongs
        // inside the catch block.
        throw std::out_of_range("no such key");
    } catch (...) {
        EXPECT_EQ(error_repr(), "out_of_range('no such key')");
    }
}

}  // namespace
