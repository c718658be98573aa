// A scripted stand-in for PowerShell, console programs and the clock, for tests of the
// operations that drive the spooler and printers: every call is recorded, sleeps return at
// once, and each script is answered by the test's own function. APPDATA points into a
// fresh folder meanwhile, so the marks the spooler operations leave beside the backups
// stay out of the way.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/spooler/marks.h"
#include "print_core/system/runner.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/log.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"

namespace print_core::testing {

// APPDATA set to a fresh folder for the lifetime of the object, and ProgramData (the PC's
// records) to one inside it.
class ScopedAppData {
public:
    ScopedAppData()
        : saved_(platform::get_env("APPDATA")),
          saved_data_(platform::get_env("ProgramData")),
          dir_(make_temp_dir("corvelin-appdata-")) {
        platform::set_env("APPDATA", path_u8(dir_));
        platform::set_env("ProgramData", path_u8(dir_ / "ProgramData"));
    }
    ~ScopedAppData() {
        if (saved_)
            platform::set_env("APPDATA", *saved_);
        else
            platform::unset_env("APPDATA");
        if (saved_data_)
            platform::set_env("ProgramData", *saved_data_);
        else
            platform::unset_env("ProgramData");
        remove_tree(dir_);
    }
    ScopedAppData(const ScopedAppData&) = delete;
    ScopedAppData& operator=(const ScopedAppData&) = delete;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::optional<std::string> saved_;
    std::optional<std::string> saved_data_;
    std::filesystem::path dir_;
};

class FakeSystem {
public:
    using PsAnswer = std::function<RunResult(const std::string& script)>;
    using CmdAnswer = std::function<RunResult(const std::vector<std::string>& args)>;

    explicit FakeSystem(PsAnswer ps = {}, CmdAnswer cmd = {})
        : ps_(std::move(ps)),
          cmd_(std::move(cmd)),
          runner_([this](const std::vector<std::string>& args, int timeout) { return on_cmd(args, timeout); },
                  [this](const std::string& script, int timeout) { return on_ps(script, timeout); }),
          clock_(
              [this](double s) {
                  std::lock_guard<std::mutex> hold(lock_);
                  sleeps_.push_back(s);
              },
              {}) {}

    void answer_ps(PsAnswer ps) {
        std::lock_guard<std::mutex> hold(lock_);
        ps_ = std::move(ps);
    }
    void answer_cmd(CmdAnswer cmd) {
        std::lock_guard<std::mutex> hold(lock_);
        cmd_ = std::move(cmd);
    }

    std::vector<std::string> scripts() const { return locked(scripts_); }
    std::vector<int> ps_timeouts() const { return locked(ps_timeouts_); }
    std::vector<std::vector<std::string>> cmds() const { return locked(cmds_); }
    std::vector<int> cmd_timeouts() const { return locked(cmd_timeouts_); }
    std::vector<double> sleeps() const { return locked(sleeps_); }
    const std::filesystem::path& appdata() const { return appdata_.dir(); }

private:
    template <typename T>
    T locked(const T& v) const {
        std::lock_guard<std::mutex> hold(lock_);
        return v;
    }

    RunResult on_ps(const std::string& script, int timeout) {
        PsAnswer answer;
        {
            std::lock_guard<std::mutex> hold(lock_);
            scripts_.push_back(script);
            ps_timeouts_.push_back(timeout);
            answer = ps_;
        }
        return answer ? answer(script) : RunResult{0, ""};
    }

    RunResult on_cmd(const std::vector<std::string>& args, int timeout) {
        CmdAnswer answer;
        {
            std::lock_guard<std::mutex> hold(lock_);
            cmds_.push_back(args);
            cmd_timeouts_.push_back(timeout);
            answer = cmd_;
        }
        return answer ? answer(args) : RunResult{0, ""};
    }

    ScopedAppData appdata_;
    mutable std::mutex lock_;
    PsAnswer ps_;
    CmdAnswer cmd_;
    std::vector<std::string> scripts_;
    std::vector<int> ps_timeouts_;
    std::vector<std::vector<std::string>> cmds_;
    std::vector<int> cmd_timeouts_;
    std::vector<double> sleeps_;
    ScopedRunner runner_;
    ScopedClock clock_;
};

// The stop-and-start run: the one script that stops the spooler, hands over to the tool
// through files beside the backups, and starts it again.
inline bool is_stop_start_script(const std::string& script) {
    return starts_with(script, "$s = Get-Service Spooler") && contains(script, "\n$go = ");
}

// Answers that run as PowerShell does: the stop's report lines go into the hand-shake file
// (whole, under a temporary name first), then it waits for the tool's go, at most
// `go_wait`, and gives what the start printed.
inline RunResult answer_stop_start(const std::string& stop_lines, RunResult start,
                                   std::chrono::seconds go_wait = std::chrono::seconds(20)) {
    namespace fs = std::filesystem;
    const fs::path stopped = backup_dir() / STOPPED_FILE;
    fs::path part = stopped;
    part += ".tmp";
    std::ofstream(part, std::ios::binary) << stop_lines;
    fs::rename(part, stopped);
    const auto until = std::chrono::steady_clock::now() + go_wait;
    while (!fs::exists(backup_dir() / GO_FILE) && std::chrono::steady_clock::now() < until)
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
