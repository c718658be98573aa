// The texts of the repair dialogs, built from the verdict and the repair catalogue.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "print_core/model/facts.h"
#include "print_core/repair/repairs.h"
#include "print_core/undo/undo.h"

namespace corvelin {

inline constexpr const char* FIX_TITLE = "一鍵修復";
inline constexpr const char* RESTORE_TITLE = "還原上一次的修改";
inline constexpr const char* NOT_FIXED_TITLE = "還沒修好";
inline constexpr const char* ALL_NORMAL_LOG = "✅ 電腦這邊的列印設定都正常，不需要修。";
inline constexpr const char* CANT_FIX_LOG = "這個問題電腦這邊修不了：";
inline constexpr const char* CANT_FIX_TOLD_LOG = "這個問題電腦這邊修不了，請照上面的檢查結果處理。";
inline constexpr const char* FIXED_LOG = "✅ 修好了：";
inline constexpr const char* FIXED_WARN_LOG = "⚠️ 電腦這邊修好了，還有要注意的：";
inline constexpr const char* NOT_FIXED_LOG = "⚠️ 還沒修好：";
inline constexpr const char* NOT_FIXED_ADVICE =
    "\n\n還是不行的話，試試「重新開機」，或用「移除這台印表機」後重裝原廠驅動程式。";
inline constexpr const char* PICK_PRINTER = "請先在上面的印表機清單點一下要處理的那台，再按一次。";
inline constexpr const char* CHECK_FIRST = "請先按「開始檢查」讀出印表機，再在清單選一台。";
inline constexpr const char* NO_BACKUP_LOG = "沒有可以還原的修改（還沒用本程式改過設定）。";
// The log lines both fronts write as a check, a repair or an undo goes (an error's text
// follows the *_ERROR_LOG ones).
inline constexpr const char* CHECK_START_LOG = "── 開始檢查 ──";
inline constexpr const char* CHECK_ERROR_LOG = "檢查時出錯：";
inline constexpr const char* REPAIR_ERROR_LOG = "修復時出錯：";
inline constexpr const char* RESTORE_START_LOG = "▶ 還原上一次的修改";
inline constexpr const char* RESTORE_ERROR_LOG = "還原時出錯：";

// The steps of a plan, one a line, numbered from 1.
std::string numbered_steps(const print_core::RepairSteps& plan);

// The log line that says where the settings were saved before a repair.
std::string backup_saved_text(const std::string& path);

// "檢查結果：…將依序執行：…要開始嗎？" with the steps numbered from 1, and, from the check's
// snapshot, which documents a clear of the queue will take and that the others stay.
std::string plan_text(const std::string& verdict, const print_core::RepairSteps& plan,
                      const print_core::Facts* facts = nullptr);

// "修好了 ✔…要印一張測試頁到「printer」確認看看嗎？"
std::string fixed_text(const std::string& verdict, const std::string& printer);
// Why a test page is not sent to a virtual printer (the default one when none was selected).
std::string virtual_test_page_text(const std::string& name, bool is_default);

// After a one-click repair whose default printer is virtual (name) or missing (empty):
// no test page, but which printer to make the default first.
std::string fixed_no_test_page_text(const std::string& verdict, const std::string& default_name);

// The advice of "還沒修好" when steps that just ran are planned again: Windows did not
// do them, most often for lack of rights, so the same button will not help.
std::string tried_again_text(const print_core::RepairSteps& steps);

// The log line of a one-click repair that plans from the check of `seconds` ago.
std::string reuse_check_text(int seconds);

// The question about making a virtual printer the default.
std::string virtual_default_text(const std::string& name);

// The confirmation of a single repair: target line, hint, "要執行嗎？".
std::string single_text(const print_core::Repair& r, const std::string& target,
                        const std::optional<print_core::Facts>& facts);

// "要把這次修改改回去嗎？" with what the backup holds (or its path).
std::string restore_text(const std::string& description);

// Why there is nothing to undo (no backup, an unreadable folder, only broken files), or
// nullopt when there is a backup to offer.
std::optional<std::string> no_undo_text(const print_core::LatestBackup& latest);

}  // namespace corvelin
