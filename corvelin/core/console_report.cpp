#include "console_report.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "corvelin/core/collect.h"
#include "corvelin/core/one_click.h"
#include "corvelin/core/repair_texts.h"
#include "corvelin/core/session.h"
#include "corvelin/core/visible.h"
#include "corvelin_version.h"
#include "print_core/diagnosis/policy.h"
#include "print_core/diagnosis/report.h"
#include "print_core/diagnosis/texts.h"
#include "print_core/platform/session.h"
#include "print_core/repair/lock.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spooler/marks.h"
#include "print_core/spooler/service.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"

namespace corvelin {

namespace pc = print_core;

namespace {

// The widest check title has five characters; the others are padded with ideographic
// spaces so that the details line up in a terminal.
constexpr std::size_t TITLE_CHARS = 5;

// One check: the session holds what it read, found and decided on (and what JSON carries);
// the run keeps the same findings worded with the names made visible, which a terminal shows.
struct CheckRun {
    const std::optional<pc::Facts>& facts;  // none when gathering itself failed
    pc::Evaluation shown;
    bool unreadable = false;
};

CheckRun _check(const pc::System& sys, std::ostream* progress, Session& session) {
    if (progress) *progress << CHECK_START_LOG << std::endl;
    session.begin_check();
    std::optional<pc::Facts> read;
    try {
        read = pc::gather(sys, [progress](const std::string& text) {
            if (progress) *progress << "\u3000" << visible(text) << std::endl;
        });
    } catch (const std::exception& e) {
        if (progress) *progress << CHECK_ERROR_LOG << visible(e.what(), KEEP_NEWLINES) << std::endl;
    } catch (...) {
        if (progress) *progress << CHECK_ERROR_LOG << "?" << std::endl;
    }
    session.end_check(std::move(read), Session::Clock::now());
    CheckRun run{session.facts, {}, false};
    if (!run.facts) {
        run.shown = failed_evaluation();
        run.unreadable = true;
        return run;
    }
    run.shown = pc::word(*run.facts, session.findings, [](const std::string& name) { return visible(name); });
    run.unreadable = !run.facts->read_err.empty();
    return run;
}

Session _console_session() {
    Session session;
    session.reset(false);
    return session;
}

std::string _verdict(const CheckRun& run) { return visible(run.shown.verdict, KEEP_NEWLINES); }

// The repairs of the steps.
std::vector<pc::RepairId> _ids(const pc::RepairSteps& steps) {
    std::vector<pc::RepairId> ids;
    for (const pc::Repair& r : steps) ids.push_back(r.id);
    return ids;
}

// The repairs' names, as JSON writes them.
std::vector<std::string> _names(const std::vector<pc::RepairId>& ids) {
    std::vector<std::string> names;
    for (pc::RepairId id : ids) names.emplace_back(pc::to_string(id));
    return names;
}

void _print_rows(std::ostream& out, const CheckRun& run) {
    out << "檢查結果\n" << check_rows(run.shown.checks) << "\n";
    if (run.facts && run.facts->run_as.other())
        out << "⚠️ " << visible(pc::run_as_note(run.facts->run_as)) << "\n";
}

int _exit_code(const CheckRun& run, const Session& session) {
    if (run.unreadable) return EXIT_UNREADABLE;
    return pc::all_ok(session.checks) ? EXIT_OK : EXIT_FAILING;
}

int _check_mode(const pc::System& sys, const std::vector<std::string>& args, ConsoleIo io) {
    const bool json = has_flag(args, JSON_FLAG);
    Session session = _console_session();
    CheckRun run = _check(sys, json ? nullptr : &io.err, session);
    if (json) {
        const pc::Evaluation e{session.checks, session.verdict, _ids(session.plan)};
        io.out << report_json(e, run.facts ? &*run.facts : nullptr) << std::endl;
        return _exit_code(run, session);
    }
    _print_rows(io.out, run);
    io.out << "\n" << _verdict(run) << "\n";
    if (!session.plan.empty())
        io.out << "\n按「一鍵修復」將依序執行：\n" << numbered_steps(session.plan) << "\n";
    io.out.flush();
    return _exit_code(run, session);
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

// A log line of a repair or an undo, as it comes. Each is one line: a line break in a
// name it carries is shown (␊), never obeyed, so no name draws a row of its own.
pc::LogFn _log_to(std::ostream& out) {
    return [&out](const std::string& text, pc::LogTag) { out << visible(text) << std::endl; };
}

// The question before documents would go without a copy: --yes does not answer it, only
// its own flag does; otherwise it is asked on standard input, "no" the default.
pc::AskFn _delete_question(const std::vector<std::string>& args, ConsoleIo io) {
    return [&args, io](const std::string& question) {
        io.out << "\n" << visible(question, KEEP_NEWLINES) << "\n";
        if (has_flag(args, DELETE_FLAG)) {
            io.out << "[y/N] y（" << DELETE_FLAG << "）" << std::endl;
            return true;
        }
        if (has_flag(args, YES_FLAG)) {
            io.out << "[y/N] n（" << YES_FLAG << " 不回答這一問；要不留備份就刪，請另外加上 " << DELETE_FLAG << "）"
                   << std::endl;
            return false;
        }
        return _ask(io, false);
    };
}

int _fix_mode(const pc::System& sys, const std::vector<std::string>& args, ConsoleIo io) {
    Session session = _console_session();
    CheckRun first = _check(sys, &io.err, session);
    _print_rows(io.out, first);
    if (!first.facts) {
        io.out << "\n" << _verdict(first) << std::endl;
        return EXIT_UNREADABLE;
    }

    switch (const FixStart start = session.fix_start()) {
    case FixStart::all_normal:
        io.out << "\n" << _verdict(first) << "\n\n" << fix_start_log(start, _verdict(first)) << std::endl;
        return EXIT_OK;
    case FixStart::cannot_fix:
        io.out << "\n" << fix_start_log(start, _verdict(first)) << std::endl;
        return first.unreadable ? EXIT_UNREADABLE : EXIT_NOTHING_RUN;
    case FixStart::confirm:
        break;
    }

    // The window's confirmation, its closing question answered on standard input.
    // The plan box names documents: their names are made visible like every other name.
    io.out << "\n"
           << visible(plan_text(first.shown.verdict, session.plan, session.facts ? &*session.facts : nullptr),
                      KEEP_NEWLINES);
    if (!_ask(io, has_flag(args, YES_FLAG))) return EXIT_NOTHING_RUN;

    try {
        std::shared_ptr<pc::Backup> backup =
            pc::run_repairs(sys, session.begin_fix(), *session.facts, _log_to(io.out), nullptr, "",
                            _delete_question(args, io))
                .backup;
        if (backup && backup->saved())
            io.out << backup_saved_text(visible(pc::path_u8(*backup->path))) << std::endl;
    } catch (const std::exception& ex) {
        io.out << REPAIR_ERROR_LOG << visible(ex.what(), KEEP_NEWLINES) << std::endl;
    }

    io.out << "\n";
    CheckRun after = _check(sys, &io.err, session);
    _print_rows(io.out, after);
    io.out << "\n" << after_fix_log(session.checks, session.plan, _verdict(after));
    if (session.fix_end() == FixEnd::not_fixed) io.out << session.not_fixed_advice();
    io.out << std::endl;
    return _exit_code(after, session);
}

// The window's undo: its question on standard input, its log lines as they come.
int _undo_mode(const pc::System& sys, const std::vector<std::string>& args, ConsoleIo io) {
    const pc::LatestBackup latest = pc::latest_backup(sys.backup_dir);
    if (const std::optional<std::string> nothing = no_undo_text(latest)) {
        io.out << visible(*nothing, KEEP_NEWLINES) << std::endl;
        return latest.error.empty() ? EXIT_NOTHING_RUN : EXIT_FAILING;
    }
    io.out << RESTORE_TITLE << "\n" << visible(restore_text(pc::describe_undo(latest)), KEEP_NEWLINES) << "\n\n";
    if (!_ask(io, has_flag(args, YES_FLAG))) return EXIT_NOTHING_RUN;
    const pc::LogFn log = _log_to(io.out);
    log(RESTORE_START_LOG, pc::LogTag::cmd);
    try {
        return pc::restore_latest(sys, log, sys.backup_dir) ? EXIT_OK : EXIT_FAILING;
    } catch (const std::exception& e) {
        log(RESTORE_ERROR_LOG + std::string(e.what()), pc::LogTag::err);
    }
    return EXIT_FAILING;
}

}  // namespace

namespace {

// JSON escapes the C0 controls itself; DEL and the C1 controls (U+009B acts as ESC [ on
// some terminals) are written as they are. They only occur inside strings, where the
// \u form means the same.
std::string _escape_c1(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        if (byte == 0x7F) {
            out += "\\u007f";
        } else if (byte == 0xC2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(json[i + 1]) >= 0x80) {
            static const char HEX[] = "0123456789abcdef";
            const auto code = static_cast<unsigned char>(json[++i]);
            out += "\\u00";
            out += HEX[code >> 4];
            out += HEX[code & 0xF];
        } else {
            out += json[i];
        }
    }
    return out;
}

}  // namespace

std::string check_rows(const std::vector<pc::CheckResult>& checks) {
    std::string text;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const pc::CheckResult& c = checks[i];
        std::string title = visible(c.title);
        for (std::size_t n = pc::char_count(title); n < TITLE_CHARS; ++n) title += "\u3000";
        if (i) text += "\n";
        text += std::string(mark_symbol(c.state)) + " " + title + "\u3000" + visible(c.detail);
    }
    return text;
}

std::string report_json(const pc::Evaluation& e, const pc::Facts* facts) {
    nlohmann::ordered_json j;
    // For fleet tools, which gather the reports of many PCs: the shape's version (raised
    // whenever a field changes meaning or goes away), which PC, which tool, and when.
    j["schema"] = REPORT_SCHEMA;
    j["computer"] = pc::platform::computer_name();
    j["version"] = CORVELIN_VERSION_TEXT;
    std::string checked_at = pc::utc_text(pc::Clock::now());  // "YYYY-MM-DD HH:MM:SS"
    checked_at[10] = 'T';
    j["checked_at"] = checked_at + "Z";
    j["checks"] = nlohmann::ordered_json::array();
    for (const pc::CheckResult& c : e.checks)
        j["checks"].push_back({{"key", c.key}, {"title", c.title}, {"state", pc::state_name(c.state)}, {"detail", c.detail}});
    j["verdict"] = e.verdict;
    j["plan"] = _names(e.plan);
    // What the PC's administrator forbids (and so left out of the plan); [] when unknown.
    j["forbidden_repairs"] = facts ? _names(pc::forbidden_repairs(*facts)) : std::vector<std::string>{};
    j["facts"] = facts ? pc::facts_to_json(*facts) : nlohmann::ordered_json();
    // Run as another account than the person's: the per-user settings above are not theirs.
    if (facts && facts->run_as.other())
        j["run_as"] = {{"user", facts->run_as.user}, {"invoker", facts->run_as.invoker}};
    // Names from the system may hold bytes that are not UTF-8: replace, never fail.
    return _escape_c1(j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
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
// it again is finished first. A note of a run that is still going (it holds the lock) is
// its own, not an interrupted one: a check then leaves it alone and says why.
void _finish_interrupted(const pc::System& sys, std::ostream& out) {
    const pc::RepairLock lock = pc::take_repair_lock(sys, "修復");
    if (lock.busy) {
        if (pc::read_in_progress(sys.backup_dir)) out << visible(lock.busy_text) << std::endl;
        return;
    }
    pc::finish_interrupted_repair(sys, _log_to(out));
}

}  // namespace

int console_main(const pc::System& sys, const std::vector<std::string>& args, ConsoleIo io,
                 const Elevation& how) {
    if (has_flag(args, COLLECT_FLAG)) return _written(io, collect_mode(sys, args, io), "");
    const bool undo = has_flag(args, UNDO_FLAG);
    if (!has_flag(args, FIX_FLAG) && !undo) {
        _finish_interrupted(sys, io.err);
        return _written(io, _check_mode(sys, args, io), "");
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
    // Held until the end: one repair or undo on the PC at a time.
    const pc::RepairLock lock = pc::take_repair_lock(sys, undo ? "還原" : "修復");
    if (lock.busy) {
        io.out << visible(lock.busy_text) << std::endl;
        return _written(io, EXIT_NOTHING_RUN, "");
    }
    pc::finish_interrupted_repair(sys, _log_to(io.out));
    int code = undo ? _undo_mode(sys, args, io) : _fix_mode(sys, args, io);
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

int console_main(const pc::System& sys, const std::vector<std::string>& args) {
    return console_main(sys, args, ConsoleIo{std::cout, std::cerr, std::cin});
}

int console_program(const pc::System& sys, const std::vector<std::string>& args, const Request& request,
                    Program program, ConsoleIo io) {
    switch (request.wanted) {
    case Wanted::usage:
        io.out << usage_text(program) << std::flush;
        return _written(io, EXIT_OK, "");
    case Wanted::console:
        return console_main(sys, args, io);
    default:
        io.err << bad_command_line_text(request, program) << std::flush;
        return EXIT_USAGE;
    }
}

}  // namespace corvelin
