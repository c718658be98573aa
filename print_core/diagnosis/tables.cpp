// The fixed tables of the diagnosis: check order and titles, printer-side faults with their
// tips, and the reminder that ends an all-normal verdict.
#include <algorithm>

#include "diagnosis.h"

namespace print_core {

const std::vector<CheckTitle> CHECK_TITLES = {
    {"spooler", "列印服務"}, {"stability", "服務穩定度"}, {"printers", "印表機"}, {"jobs", "列印工作"},
    {"spool", "殘留暫存檔"}, {"status", "印表機狀態"},    {"connection", "連線"}, {"default", "預設印表機"},
};

const std::vector<PhysicalTip> PHYSICAL = {
    {"PaperJam", "卡紙：打開印表機的蓋子／後蓋，順著出紙方向把卡住的紙慢慢拉出來（小紙屑也要清乾淨）"},
    {"PaperOut", "沒有紙：把紙放進紙匣，對齊導板"},
    {"PaperProblem", "紙張有問題：檢查紙匣、紙的尺寸和放法"},
    {"ManualFeed", "在等手動送紙：照印表機面板的指示放紙"},
    {"DoorOpen", "蓋子沒關好：把印表機的蓋子、墨水匣蓋都蓋緊"},
    {"NoToner", "沒有墨水／碳粉：換新的墨水匣或碳粉匣"},
    {"TonerLow", "墨水／碳粉快用完了（還能印，但顏色可能變淡）"},
    {"OutputBinFull", "出紙匣滿了：把印好的紙拿走"},
    {"UserIntervention", "印表機面板上有訊息要處理：看一下印表機的螢幕或燈號"},
    {"OutOfMemory", "印表機記憶體不足：把印表機關機再開"},
    {"Error", "印表機回報錯誤：看印表機面板的訊息或燈號；關機 30 秒再開"},
    // The states of MS-RPRN 2.2.3.12 that say where printing stops without the printer's own fault.
    {"NotAvailable", "印表機現在不能用：確認印表機有開機、線有接好；還是不行就關機 30 秒再開"},
    {"ServerOffline", "分享它的電腦（列印伺服器）離線了：不在公司的話先連上公司的網路或 VPN；在公司的話請 IT 人員確認那台電腦有開機"},
    {"ServerUnknown", "找不到分享它的電腦（列印伺服器）：確認連上公司的網路或 VPN；還是不行的話，請 IT 人員看一下"},
    {"DriverUpdateNeeded", "驅動程式需要更新：到印表機原廠網站下載最新的驅動程式（公司的電腦請找 IT 人員）"},
};

// Flags that only warn: the printer still prints.
const std::vector<std::string> PHYSICAL_WARN = {"TonerLow", "DriverUpdateNeeded"};

// States of the computer that shares the printer: nothing at the printer or on this PC mends them.
const std::vector<std::string> SERVER_STATES = {"ServerOffline", "ServerUnknown"};

const std::string PRINT_TIPS =
    "如果還是印不出來，看一下印表機本身：電源、紙匣有沒有紙、有沒有卡紙、墨水／碳粉、面板上的訊息。\n"
    "可以按「列印測試頁」確認電腦送得過去。";

const std::string* physical_tip(std::string_view flag) {
    auto it =
        std::find_if(PHYSICAL.begin(), PHYSICAL.end(), [&](const PhysicalTip& t) { return t.flag == flag; });
    return it == PHYSICAL.end() ? nullptr : &it->tip;
}

const char* check_key(CheckId id) { return CHECK_TITLES.at(static_cast<std::size_t>(id)).key.c_str(); }

const Finding& finding(const Findings& f, CheckId id) { return f.checks.at(static_cast<std::size_t>(id)); }

std::string short_tip(const std::string& tip) {
    const std::size_t colon = tip.find("：");
    return colon == std::string::npos ? tip : tip.substr(0, colon);
}

}  // namespace print_core
