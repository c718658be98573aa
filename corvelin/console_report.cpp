#include "console_report.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app.h"
#include "print_core/control.h"
#include "print_core/gather.h"
#include "print_core/repairs.h"
#include "print_core/report.h"
#include "print_core/text.h"
#include "repair_texts.h"

namespace corvelin {

namespace pc = print_core;

namespace {

// The widest check title has five characters; the others are padded with ideographic
// spaces so that the details line up in a terminal.
constexpr std::size_t TITLE_CHARS = 5;

struct CheckRun {
    std::optional<pc::Facts> facts;  // none when gathering itself failed
    pc::Evaluation eval;
    bool unreadable = false;
};

// The window's texts for a check whose gathering failed outright.
pc::Evaluation _failed_evaluation() {
    pc::Evaluation e;
    for (const pc::CheckTitle& t : pc::CHECK_TITLES) e.checks.push_back({t.key, t.title, pc::SKIP, ""});
    e.verdict = VERDICT_FAILED;
    return e;
}

CheckRun _check(std::ostream* progress) {
    if (progress) *progress << "── 開始檢查 ──" << std::endl;
    CheckRun run;
    try {
        run.facts = pc::gather([progress](const std::string& text) {
            if (progress) *progress << "\u3000" << text << std::endl;
        });
    } catch (const std::exception& e) {
        if (progress) *progress << "檢查時出錯：" << e.what() << std::endl;
    } catch (...) {
        if (progress) *progress << "檢查時出錯：?" << std::endl;
    }
    if (!run.facts) {
        run.eval = _failed_evaluation();
        run.unreadable = true;
        return run;
    }
    run.eval = pc::evaluate(*run.facts);
    run.unreadable = !run.facts->read_err.empty();
    return run;
}

bool _any_state(const std::vector<pc::CheckResult>& checks, const char* state) {
    for (const pc::CheckResult& c : checks)
        if (c.state == state) return true;
    return false;
}

std::string _steps(const std::vector<std::string>& plan) {
    std::string text;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (i) text += "\n";
        text += "\u3000" + std::to_string(i + 1) + ". " + pc::repair(plan[i]).name;
    }
    return text;
}

void _print_rows(std::ostream& out, const CheckRun& run) {
    out << "檢查結果\n" << check_rows(run.eval.checks) << "\n";
    if (run.facts && run.facts->run_as.other())
        out << "⚠️ " << pc::run_as_note(run.facts->run_as) << "\n";
}

int _exit_code(const CheckRun& run) {
    if (run.unreadable) return EXIT_UNREADABLE;
    return pc::all_ok(run.eval.checks) ? EXIT_OK : EXIT_FAILING;
}

int _check_mode(const std::vector<std::string>& args, ConsoleIo io) {
    const bool json = has_flag(args, JSON_FLAG);
    CheckRun run = _check(json ? nullptr : &io.err);
    if (json) {
        io.out << report_json(run.eval, run.facts ? &*run.facts : nullptr) << std::endl;
        return _exit_code(run);
    }
    _print_rows(io.out, run);
    io.out << "\n" << run.eval.verdict << "\n";
    if (!run.eval.plan.empty()) io.out << "\n按「一鍵修復」將依序執行：\n" << _steps(run.eval.plan) << "\n";
    io.out.flush();
    return _exit_code(run);
}

bool _ask(ConsoleIo io, bool yes) {
    io.out << "[y/N] ";
    if (yes) {
        io.out << "y\n";
        return true;
    }
    io.out.flush();
    std::string answer;
    if (!std::getline(io.in, answer)) {
        io.out << "\n";
        return false;
    }
    answer = pc::ascii_lower(pc::trim(answer));
    return answer == "y" || answer == "yes";
}

int _fix_mode(const std::vector<std::string>& args, ConsoleIo io) {
    CheckRun first = _check(&io.err);
    _print_rows(io.out, first);
    if (!first.facts) {
        io.out << "\n" << first.eval.verdict << std::endl;
        return EXIT_UNREADABLE;
    }

    const pc::Evaluation& e = first.eval;
    if (e.plan.empty()) {
        if (!_any_state(e.checks, pc::FAIL) && !_any_state(e.checks, pc::WARN)) {
            io.out << "\n" << e.verdict << "\n\n" << ALL_NORMAL_LOG << std::endl;
            return EXIT_OK;
        }
        io.out << "\n" << CANT_FIX_LOG << pc::one_line(e.verdict) << std::endl;
        return first.unreadable ? EXIT_UNREADABLE : EXIT_NOTHING_RUN;
    }

    // The window's confirmation, its closing question answered on standard input.
    io.out << "\n" << _plan_text(e.verdict, e.plan);
    if (!_ask(io, has_flag(args, YES_FLAG))) return EXIT_NOTHING_RUN;

    auto log = [&io](const std::string& text, const std::string&) { io.out << text << std::endl; };
    try {
        std::shared_ptr<pc::Backup> backup = pc::run_repairs(e.plan, *first.facts, log);
        if (backup && backup->path)
            io.out << "\u3000（修改前的設定已備份：" << pc::path_u8(*backup->path) << "）" << std::endl;
    } catch (const std::exception& ex) {
        io.out << "修復時出錯：" << ex.what() << std::endl;
    }

    io.out << "\n";
    CheckRun after = _check(&io.err);
    _print_rows(io.out, after);
    if (pc::all_ok(after.eval.checks)) {
        io.out << "\n" << FIXED_LOG << pc::one_line(after.eval.verdict) << std::endl;
    } else {
        io.out << "\n" << NOT_FIXED_LOG << pc::one_line(after.eval.verdict) << NOT_FIXED_ADVICE << std::endl;
    }
    return _exit_code(after);
}

// The window's undo: its question on standard input, its log lines as they come.
int _undo_mode(const std::vector<std::string>& args, ConsoleIo io) {
    const pc::LatestBackup latest = pc::latest_backup();
    if (const std::optional<std::string> nothing = _no_undo_text(latest)) {
        io.out << *nothing << std::endl;
        return latest.error.empty() ? EXIT_NOTHING_RUN : EXIT_FAILING;
    }
    io.out << RESTORE_TITLE << "\n" << _restore_text(pc::describe_undo(latest)) << "\n\n";
    if (!_ask(io, has_flag(args, YES_FLAG))) return EXIT_NOTHING_RUN;
    auto log = [&io](const std::string& text, const std::string&) { io.out << text << std::endl; };
    log("▶ 還原上一次的修改", "cmd");
    try {
        return pc::restore_latest(log) ? EXIT_OK : EXIT_FAILING;
    } catch (const std::exception& e) {
        log(std::string("還原時出錯：") + e.what(), "err");
    }
    return EXIT_FAILING;
}

}  // namespace

bool wants_console(const std::vector<std::string>& args) {
    return has_flag(args, CHECK_FLAG) || has_flag(args, FIX_FLAG) || has_flag(args, UNDO_FLAG);
}

std::string mark_symbol(const std::string& state) { return mark_for(state).symbol; }

std::string check_rows(const std::vector<pc::CheckResult>& checks) {
    std::string text;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const pc::CheckResult& c = checks[i];
        std::string title = c.title;
        for (std::size_t n = pc::char_count(title); n < TITLE_CHARS; ++n) title += "\u3000";
        if (i) text += "\n";
        text += mark_symbol(c.state) + " " + title + "\u3000" + c.detail;
    }
    return text;
}

std::string report_json(const pc::Evaluation& e, const pc::Facts* facts) {
    nlohmann::ordered_json j;
    j["checks"] = nlohmann::ordered_json::array();
    for (const pc::CheckResult& c : e.checks)
        j["checks"].push_back({{"key", c.key}, {"title", c.title}, {"state", c.state}, {"detail", c.detail}});
    j["verdict"] = e.verdict;
    j["plan"] = e.plan;
    j["facts"] = facts ? pc::facts_to_json(*facts) : nlohmann::ordered_json();
    // Run as another account than the person's: the per-user settings above are not theirs.
    if (facts && facts->run_as.other())
        j["run_as"] = {{"user", facts->run_as.user}, {"invoker", facts->run_as.invoker}};
    // Names from the system may hold bytes that are not UTF-8: replace, never fail.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// A report that could not be written is an error of its own; a repair or an undo it was
// part of has still run to its end, so the PC is never left half repaired by a closed reader.
// `finished` names what ran ("修復", "還原"), or is empty when nothing was changed.
int _written(ConsoleIo io, int code, const std::string& finished) {
    if (!io.out.fail()) return code;
    io.err << "寫不出報告（接收輸出的程式已經關閉）"
           << (finished.empty() ? "。" : "；" + finished + "本身已經做完，沒有停在一半。") << std::endl;
    return EXIT_WRITE_FAILED;
}

// Before anything else: a repair that stopped the spooler and was killed before starting
// it again is finished first.
void _finish_interrupted(std::ostream& out) {
    pc::finish_interrupted_repair([&out](const std::string& text, const std::string&) { out << text << std::endl; });
}

}  // namespace

int console_main(const std::vector<std::string>& args, ConsoleIo io, const Elevation& how) {
    const bool undo = has_flag(args, UNDO_FLAG);
    if (!has_flag(args, FIX_FLAG) && !undo) {
        _finish_interrupted(io.err);
        return _written(io, _check_mode(args, io), "");
    }

    bool refused = false;
    Elevation console_how = how;
    console_how.refuse = [&] {
        refused = true;
        io.err << REFUSAL_TITLE << "：" << refusal_text() << std::endl;
    };
    if (!require_admin(args, console_how)) {
        if (refused) return EXIT_NOTHING_RUN;
        io.err << "已用系統管理員身分在新的視窗重新執行。" << std::endl;
        return EXIT_OK;
    }
    _finish_interrupted(io.out);
    int code = undo ? _undo_mode(args, io) : _fix_mode(args, io);
    const bool ran = code == EXIT_OK || code == EXIT_FAILING;
    code = _written(io, code, !ran ? "" : undo ? "還原" : "修復");
    // The elevated copy has a console window of its own that closes when it ends: keep
    // the result on screen until the user has read it (not for scripts, which pass --yes).
    if (has_flag(args, ELEVATE_SENTINEL) && !has_flag(args, YES_FLAG)) {
        io.out << "\n按 Enter 結束…" << std::flush;
        std::string ignored;
        std::getline(io.in, ignored);
    }
    return code;
}

int console_main(const std::vector<std::string>& args) {
    return console_main(args, ConsoleIo{std::cout, std::cerr, std::cin});
}

}  // namespace corvelin
