/*
 * Builds the dialog and log wording for repairs and undo from values the caller already holds;
 * nothing here runs a repair or changes a setting. plan_text combines the most parts: the verdict,
 * numbered_steps and, for a queue clear, _removal_text, which works from the check's snapshot. The
 * other functions word single situations, and in several of them an empty name or a missing value
 * selects a different sentence.
 */
#include "repair_texts.h"

#include <algorithm>

#include "print_core/model/classify.h"
#include "print_core/spool/clear_choice.h"
#include "print_core/util/text.h"

namespace corvelin {

namespace pc = print_core;

std::string numbered_steps(const pc::RepairSteps& plan) {
    std::string text;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (i) text += "\n";
        text += "\u3000" + std::to_string(i + 1) + ". " + plan[i].get().name;
    }
    return text;
}

std::string backup_saved_text(const std::string& path) {
    return "\u3000（修改前的設定已備份：" + path + "）";
}

namespace {

// What a clear of the queue will take out, judged from the snapshot `facts`.
std::string _removal_text(const pc::Facts& facts) {
    const pc::ClearTarget target = pc::clear_target(facts);
    const std::string kept = "清掉的會先收在備份裡，可以用「還原上一次的修改」放回佇列。";
    // When the service does not answer, the queue cannot be read, so the counts below are skipped
    // and the whole folder is announced.
    if (target.whole_folder)
        return "⚠️ 列印服務沒有回應，讀不到佇列：暫存資料夾裡的列印檔（卡住的和還沒印的文件）都會清掉。\n" + kept;
    std::vector<pc::Job> going = target.stuck;
    std::string text;
    if (!going.empty()) {
        const std::size_t printers = pc::printers_of(going).size();
        text = "⚠️ 會清掉" + pc::describe_documents(going) +
               (printers > 1 ? "（在 " + std::to_string(printers) + " 台印表機上）" : "");
        // This is an unsigned subtraction that relies on stuck being drawn from facts.jobs, since
        // a larger count would wrap. With 5 jobs and 2 stuck, 3 are said to stay.
        const std::size_t others = facts.jobs.size() - going.size();
        text += others > 0 ? "；其他 " + std::to_string(others) + " 份文件留在佇列裡，不會動。\n"
                           : "。\n";
    }
    if (target.leftovers) text += "暫存資料夾裡不屬於任何列印工作的舊檔也會清掉。\n";
    if (!target.elsewhere.empty())
        text += pc::describe_documents(target.elsewhere) + "在分享印表機的電腦上排隊，這台電腦清不掉，會留在佇列裡。\n";
    // Empty when nothing is stuck, left over or queued elsewhere; plan_text then adds no
    // paragraph.
    return text.empty() ? "" : text + kept;
}

}  // namespace

std::string plan_text(const std::string& verdict, const pc::RepairSteps& plan, const pc::Facts* facts) {
    const bool saves = std::any_of(plan.begin(), plan.end(), [](const pc::Repair& r) { return r.backup; });
    const bool clears =
        std::any_of(plan.begin(), plan.end(), [](const pc::Repair& r) { return r.id == pc::RepairId::clear_queue; });
    std::string text = "檢查結果：\n" + verdict + "\n\n將依序執行：\n" + numbered_steps(plan);
    // Without a snapshot the clearing step is still listed, but what it removes is not described.
    if (clears && facts) {
        const std::string removal = _removal_text(*facts);
        if (!removal.empty()) text += "\n\n" + removal;
    }
    if (saves) text += "\n\n會改到的設定都會先備份，可以用「還原上一次的修改」改回去。";
    return text + "\n\n要開始嗎？";
}

std::string fixed_text(const std::string& verdict, const std::string& printer) {
    const std::string where = printer.empty() ? "" : "到「" + printer + "」";
    return "修好了 ✔\n\n" + verdict + "\n\n要印一張測試頁" + where + "確認看看嗎？";
}

std::string virtual_test_page_text(const std::string& name, bool is_default) {
    return "「" + name + "」是存成檔案的虛擬印表機，測試頁不會印在紙上，所以不送。\n" +
           (is_default ? std::string("（沒有選印表機時，測試頁會送到預設印表機，也就是它。）\n") : std::string()) +
           "請在印表機清單選要測試的那台印表機，再按「列印測試頁」。";
}

std::string fixed_no_test_page_text(const std::string& verdict, const std::string& default_name) {
    // An empty name means no default printer; any other name is described as virtual without a
    // test here, so callers must check that first.
    const std::string why = default_name.empty()
                                ? "現在沒有預設印表機，所以先不印測試頁。"
                                : "預設印表機是「" + default_name + "」，按列印會存成檔案、不會印出來，所以先不印測試頁。";
    return "修好了 ✔\n\n" + verdict + "\n\n" + why +
           "\n請在印表機清單選要用的那台，按「設成預設印表機」，再按「列印測試頁」確認。";
}

std::string tried_again_text(const pc::RepairSteps& steps) {
    std::vector<std::string> names;
    // Names are bracketed before joining, so A and B read 「A」、「B」.
    for (const pc::Repair& r : steps) names.push_back("「" + r.name + "」");
    return "\n\n剛才已經試過" + pc::join(names, "、") +
           "，Windows 沒有照做，最常見的原因是權限不足；再按一次也一樣。\n"
           "請用系統管理員帳號開啟本程式再試；公司的電腦或由列印伺服器管理的印表機，請找 IT 人員處理。";
}

std::string reuse_check_text(int seconds) {
    return "\u3000用 " + std::to_string(seconds) + " 秒前的檢查結果（之後沒有改過任何設定），不再重新檢查。";
}

std::string virtual_default_text(const std::string& name) {
    return "「" + name + "」是存成檔案的虛擬印表機，設成預設的話按列印不會印出來。\n\n確定要設它嗎？";
}

std::string single_text(const pc::Repair& r, const std::string& target,
                        const std::optional<pc::Facts>& facts) {
    std::string message = r.hint;
    // A step on the computer itself shows only its hint. A printer step names the target when one
    // is given; with none, selected_or_default falls back to the snapshot's default printer, or
    // says there is none, and other kinds show the hint alone.
    if (r.acts_on != pc::ActsOn::pc && !target.empty()) {
        message = "對象：" + target + "\n\n" + r.hint;
    } else if (r.acts_on == pc::ActsOn::selected_or_default) {
        std::optional<pc::Printer> d = facts ? pc::default_printer(*facts) : std::nullopt;
        message =
            "對象：" + (d ? d->name : std::string("（沒有預設印表機）")) + "（預設印表機）\n\n" + r.hint;
    }
    return message + "\n\n要執行嗎？";
}

std::string restore_text(const std::string& description) {
    return "要把這次修改改回去嗎？\n\n" + description;
}

std::optional<std::string> no_undo_text(const pc::LatestBackup& latest) {
    // The order matters: a reading error hides the rest, and a usable backup hides broken files,
    // which are named only when there is no backup to offer.
    if (!latest.error.empty())
        return pc::unreadable_backups_text(latest);
    if (latest.path) return std::nullopt;
    if (latest.broken.empty()) return std::string(NO_BACKUP_LOG);
    std::vector<std::string> names;
    for (const auto& p : latest.broken) names.push_back(pc::path_u8(p));
    return std::string(NO_BACKUP_LOG) + "另有 " + std::to_string(names.size()) +
           " 個備份檔壞了讀不出來：" + pc::join(names, "、");
}

}  // namespace corvelin
