// A scripted stand-in for the machine, for tests of the operations that drive the spooler
// and printers: a System whose every run is recorded, whose sleeps return at once and whose
// scripts are answered by the test's own function. Its folders lie in a fresh folder of its
// own (appdata()), so the marks the spooler operations leave beside the backups stay out of
// the way. The recorded state is shared with every copy of the System, so a copy that a late
// thread still holds never points at freed memory.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "print_core/spooler/marks.h"
#include "print_core/system/runner.h"
#include "print_core/system/system.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/log.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"

namespace print_core::testing {

// The folders of a System under `dir`, laid out as the real ones are under APPDATA and
// ProgramData: dir/Corvelin/backups, and the PC's records in dir/ProgramData/Corvelin.
inline System with_folders(System sys, const std::filesystem::path& dir) {
    sys.backup_dir = dir / "Corvelin" / "backups";
    sys.records_dir = dir / "ProgramData" / "Corvelin";
    return sys;
}

class FakeSystem {
public:
    using PsAnswer = std::function<RunResult(const std::string& script)>;
    using CmdAnswer = std::function<RunResult(const std::vector<std::string>& args)>;

    explicit FakeSystem(PsAnswer ps = {}, CmdAnswer cmd = {})
        : state_(std::make_shared<State>()), dir_(make_temp_dir("corvelin-appdata-")) {
        state_->ps = std::move(ps);
        state_->cmd = std::move(cmd);
        System sys;
        sys.run_cmd = [state = state_](const std::vector<std::string>& args, int timeout) {
            return state->on_cmd(args, timeout);
        };
        sys.run_ps = [state = state_](const std::string& script, int timeout) {
            return state->on_ps(script, timeout);
        };
        sys.sleep = [state = state_](double s) {
            std::lock_guard<std::mutex> hold(state->lock);
            state->sleeps.push_back(s);
        };
        sys.now = [] { return Clock::now(); };
        sys.free_space = real_free_space;
        system_ = with_folders(std::move(sys), dir_);
    }
    ~FakeSystem() { remove_tree(dir_); }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    // The System to pass to the core; a copy may be changed further (its clock, its disk).
    const System& system() const { return system_; }
    operator const System&() const { return system_; }

    void answer_ps(PsAnswer ps) {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->ps = std::move(ps);
    }
    void answer_cmd(CmdAnswer cmd) {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->cmd = std::move(cmd);
    }

    std::vector<std::string> scripts() const { return locked(state_->scripts); }
    std::vector<int> ps_timeouts() const { return locked(state_->ps_timeouts); }
    std::vector<std::vector<std::string>> cmds() const { return locked(state_->cmds); }
    std::vector<int> cmd_timeouts() const { return locked(state_->cmd_timeouts); }
    std::vector<double> sleeps() const { return locked(state_->sleeps); }
    // The folder that stands in for APPDATA (and holds ProgramData).
    const std::filesystem::path& appdata() const { return dir_; }
    const std::filesystem::path& backup_dir() const { return system_.backup_dir; }
    const std::filesystem::path& records_dir() const { return system_.records_dir; }

private:
    struct State {
        std::mutex lock;
        PsAnswer ps;
        CmdAnswer cmd;
        std::vector<std::string> scripts;
        std::vector<int> ps_timeouts;
        std::vector<std::vector<std::string>> cmds;
        std::vector<int> cmd_timeouts;
        std::vector<double> sleeps;

        RunResult on_ps(const std::string& script, int timeout) {
            PsAnswer answer;
            {
                std::lock_guard<std::mutex> hold(lock);
                scripts.push_back(script);
                ps_timeouts.push_back(timeout);
                answer = ps;
            }
            return answer ? answer(script) : RunResult{0, ""};
        }

        RunResult on_cmd(const std::vector<std::string>& args, int timeout) {
            CmdAnswer answer;
            {
                std::lock_guard<std::mutex> hold(lock);
                cmds.push_back(args);
                cmd_timeouts.push_back(timeout);
                answer = cmd;
            }
            return answer ? answer(args) : RunResult{0, ""};
        }
    };

    template <typename T>
    T locked(const T& v) const {
        std::lock_guard<std::mutex> hold(state_->lock);
        return v;
    }

    std::shared_ptr<State> state_;
    std::filesystem::path dir_;
    System system_;
};

// The stop-and-start run: the one script that stops the spooler, hands over to the tool
// through files beside the backups, and starts it again.
inline bool is_stop_start_script(const std::string& script) {
    return starts_with(script, "$s = Get-Service Spooler") && contains(script, "\n$go = ");
}

// The single-quoted literal after `name = ` in a script, as PowerShell reads it ("" when
// there is none).
inline std::string script_literal(const std::string& script, const std::string& name) {
    const std::string head = "\n" + name + " = '";
    std::size_t at = script.find(head);
    if (at == std::string::npos) return "";
    std::string value;
    for (at += head.size(); at < script.size(); ++at) {
        if (script[at] != '\'') {
            value += script[at];
            continue;
        }
        if (at + 1 < script.size() && script[at + 1] == '\'') {
            value += '\'';
            ++at;
            continue;
        }
        break;
    }
    return value;
}

// Answers that run as PowerShell does: the stop's report lines go into the hand-shake file
// the script names (whole, under a temporary name first), then it waits for the tool's go,
// at most `go_wait`, and gives what the start printed.
inline RunResult answer_stop_start(const std::string& script, const std::string& stop_lines, RunResult start,
                                   std::chrono::seconds go_wait = std::chrono::seconds(20)) {
    namespace fs = std::filesystem;
    const fs::path stopped = u8path(script_literal(script, "$stopped"));
    const fs::path go = u8path(script_literal(script, "$go"));
    fs::path part = stopped;
    part += ".tmp";
    std::ofstream(part, std::ios::binary) << stop_lines;
    fs::rename(part, stopped);
    const auto until = std::chrono::steady_clock::now() + go_wait;
    while (!fs::exists(go) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return start;
}

// Collects log lines as "tag|message".
struct LogLines {
    std::vector<std::string> lines;
    LogFn fn() {
        return [this](const std::string& message, LogTag tag) {
            lines.push_back(std::string(tag_name(tag)) + "|" + message);
        };
    }
};

}  // namespace print_core::testing
