/*
 * Turns a program's arguments into one Request and supplies the texts that answer a wrong or
 * misplaced command line. read_command_line first rejects unknown arguments, then picks the mode
 * by a fixed order of precedence. A rejected argument travels in the Request to
 * bad_command_line_text, which adds a guess at the intended flag and the usage text.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "corvelin/core/entry.h"
#include "corvelin/core/visible.h"
#include "print_core/util/text.h"

namespace corvelin {

namespace {

// The flags both programs take, whole arguments only (flags are case-sensitive).
constexpr std::array<std::string_view, 9> COMMON_FLAGS = {
    CHECK_FLAG, JSON_FLAG, FIX_FLAG, YES_FLAG, UNDO_FLAG, NO_ELEVATE_FLAG, ELEVATE_SENTINEL, COLLECT_FLAG, DELETE_FLAG};

// A new flag must be added here or in COMMON_FLAGS, or read_command_line refuses it.
bool _known(const std::string& arg, Program program) {
    if (arg.starts_with(INVOKER_FLAG)) return true;  // its value is checked where it is used
    if (arg == HELP_FLAG) return true;
    if (program == Program::window && arg == SELFTEST_FLAG) return true;
    return std::find(COMMON_FLAGS.begin(), COMMON_FLAGS.end(), arg) != COMMON_FLAGS.end();
}

// The flag a misspelt argument most likely meant ("--CHECK", "-check", "/check"), or "".
std::string _meant(const std::string& arg) {
    // The min covers an argument made only of dashes and slashes: find_first_not_of then returns
    // npos, which substr would reject by throwing. "/CHECK" becomes "check", and "--" becomes "",
    // which matches nothing.
    const std::string bare = print_core::ascii_lower(arg.substr(std::min(arg.find_first_not_of("-/"), arg.size())));
    for (std::string_view flag : COMMON_FLAGS)
        if (flag != ELEVATE_SENTINEL && flag.substr(2) == bare) return std::string(flag);
    // Help is not in COMMON_FLAGS, so its spellings, such as "-h" and "/?", are matched here.
    if (bare == "help" || bare == "h" || bare == "?") return HELP_FLAG;
    return "";
}

const char* _name(Program program) { return program == Program::cli ? "corvelin-cli" : "corvelin"; }

}  // namespace

Request read_command_line(const std::vector<std::string>& args, Program program, bool windows) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Unknown arguments are looked for before any mode is chosen, so a misspelt flag is
        // reported even next to --help.
        if (!_known(args[i], program)) return {Wanted::bad, args[i]};
        // The file name after --collect, unless it looks like a flag.
        if (args[i] == COLLECT_FLAG && !collect_file_at(args, i).empty()) ++i;
    }
    // The order from here on decides between flags given together: --help wins over the rest, and
    // in the window program --selftest wins over the console modes.
    if (has_flag(args, HELP_FLAG)) return {Wanted::usage, ""};
    const bool console = has_flag(args, CHECK_FLAG) || has_flag(args, FIX_FLAG) || has_flag(args, UNDO_FLAG) ||
                         has_flag(args, COLLECT_FLAG);
    // --json or --yes alone is no mode: corvelin-cli answers bad with an empty bad_arg, while the
    // window program opens its window.
    if (program == Program::cli) return {console ? Wanted::console : Wanted::bad, ""};
    if (has_flag(args, SELFTEST_FLAG)) return {Wanted::self_check, ""};
    if (!console) return {Wanted::window, ""};
    return {windows ? Wanted::use_cli : Wanted::console, ""};
}

// A file whose name starts with "-" has to be given with a path, as in "./-a.zip".
std::string collect_file_at(const std::vector<std::string>& args, std::size_t at) {
    if (at + 1 >= args.size() || args[at + 1].empty() || args[at + 1].starts_with("-")) return "";
    return args[at + 1];
}

std::string usage_text(Program program) {
    const std::string name = _name(program);
    return "用法：" + name + " --check [--json]\n"
           "　　　" + name + " --fix [--yes] [--delete-without-backup] [--no-elevate]\n"
           "　　　" + name + " --undo [--yes] [--no-elevate]\n"
           "　　　" + name + " --collect [檔名.zip]\n"
           "\n"
           "  --check        檢查一次：八項結果、判斷，和「一鍵修復」會依序做的步驟\n"
           "  --json         和 --check 一起用：同樣的結果，輸出成 JSON\n"
           "  --fix          一鍵修復：檢查、列出步驟、問過再修，修完再檢查一次\n"
           "  --undo         還原上一次的修改\n"
           "  --yes          不問，直接當作回答「是」（不留備份就刪文件的那一問除外）\n"
           "  --delete-without-backup\n"
           "                 和 --fix 一起用：清佇列時備份放不下的話，同意不留備份直接刪\n"
           "  --no-elevate   不要求系統管理員權限\n"
           "  --collect      把這台電腦的現場資料存成一個 zip 檔，給技術人員看（不改任何設定）\n"
           "  --help         顯示這段說明\n"
           "\n"
           "結束碼：0 一切正常，1 有項目沒通過，2 讀不到列印狀態或參數不對，3 沒有執行修改，4 寫不出報告\n";
}

// An empty bad_arg selects the sentence asking for a mode. For "/check" the text names the
// argument and suggests --check.
std::string bad_command_line_text(const Request& request, Program program) {
    std::string what = "請指定要做什麼：--check、--fix 或 --undo。";
    if (!request.bad_arg.empty()) {
        what = "不認得的參數：「" + visible(request.bad_arg) + "」";
        if (const std::string meant = _meant(request.bad_arg); !meant.empty())
            what += "（是不是 " + meant + "？）";
    }
    return what + "\n\n" + usage_text(program);
}

std::string use_cli_text() {
    return "corvelin.exe 只開視窗；文字報告和在主控台修復，請用同一個資料夾裡的 corvelin-cli.exe，例如：\n"
           "  corvelin-cli.exe --check\n";
}

}  // namespace corvelin
