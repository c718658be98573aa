// Times the one-click repair (check, the plan, check again, as `corvelin --fix --yes` does it)
// on the simulated PC for a stuck queue and for a hung spooler, and projects it to a real PC.
//
//   PowerShell starts: the scripts in winsim's transcript.
//   simulated PowerShell time: what the fake powershell.exe processes took, less the waits
//     they stand in for (the polls and the pause of a stop that hangs, which a real PC waits
//     as well: the machine's stop_wait_secs is raised so that winsim really waits them).
//   real-PC estimate: wall - simulated PowerShell time + starts x 0.6 s (the start-up of
//     Windows PowerShell 5.1 before its script runs).
// Goals: any one-click repair in at most 2 + (number of distinct steps) PowerShell starts
//   (the check, one run per step, the check again): 3 for 10 paused printers, 3 for a
//   disabled spooler; stuck queue <= 3 s, hung spooler <= 15 s; and the undo of what the
//   repair changed in 1 start.
//   cmake --build build --target one_click_bench winsim && build/bench/one_click_bench
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/diagnosis/report.h"
#include "print_core/platform/env.h"
#include "print_core/platform/process.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spooler/marks.h"
#include "print_core/spooler/service.h"
#include "print_core/system/runner.h"
#include "print_core/system/runner_testing.h"
#include "print_core/system/system.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "root.h"
#include "scenario.h"

namespace {

namespace fs = std::filesystem;
namespace pc = print_core;
using Clock = std::chrono::steady_clock;

constexpr double PS_START_SECONDS = 0.6;
constexpr double AFTER_KILL_PAUSE = 2.0;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Case {
    const char* name;
    const char* scenario;
    std::function<void(winsim::Machine&)> tweak;
    double goal_seconds;
};

// One PowerShell start per distinct step, and the checks before and after.
int goal_starts(const std::vector<pc::RepairId>& plan) { return 2 + static_cast<int>(plan.size()); }
constexpr int UNDO_GOAL_STARTS = 1;

// `n` paused printers on USB ports of their own.
void add_paused(winsim::Machine& m, int n) {
    for (int i = 1; i <= n; ++i) {
        winsim::Printer p;
        p.name = "Office " + std::to_string(i);
        p.port = "USB1" + std::to_string(i);
        p.driver = "D";
        p.paused = true;
        m.printers.push_back(p);
    }
}

// run_ps as the product does it, timed, with the waits a real PC would share subtracted.
struct TimedPowerShell {
    fs::path folder;  // the backups, where the stop-and-start run hands over
    double ps_seconds = 0;
    double modeled_waits = 0;

    pc::RunResult operator()(const std::string& script, int timeout) {
        const auto t0 = Clock::now();
        const auto o = pc::platform::run_process({pc::_powershell(), "-NoProfile", "-NonInteractive",
                                                  "-ExecutionPolicy", "Bypass", "-Command",
                                                  pc::PS_PREAMBLE + script},
                                                 timeout);
        ps_seconds += seconds_since(t0);
        if (!o.started) return {1, "執行 PowerShell 失敗：" + o.error, pc::RunEnd::not_started};
        if (o.timed_out) return {1, pc::timeout_text(timeout), pc::RunEnd::timed_out};
        pc::RunResult r{o.exit_code, pc::utf8_sanitize(o.out + o.err), pc::RunEnd::exited};
        // A stop that did not end in "Stopped" waited its polls and the pause after the kill.
        for (int polls : {pc::STOP_POLLS, pc::HUNG_STOP_POLLS}) {
            if (script == pc::stop_spooler_script(polls) && stopped_by_force(r.out)) modeled_waits += polls + AFTER_KILL_PAUSE;
            if (script == stop_start(polls, false) || script == stop_start(polls, true))
                modeled_waits += handshake_waits(polls);
        }
        return r;
    }

    static bool stopped_by_force(const std::string& report) {
        return pc::contains(report, "STATE=") && !pc::contains(report, "STATE=Stopped");
    }

    std::string stop_start(int polls, bool report_printers) const {
        return pc::stop_start_spooler_script(polls, pc::path_u8(folder / pc::STOPPED_FILE),
                                             pc::path_u8(folder / pc::GO_FILE), report_printers);
    }

    // The stop-and-start run waits for the tool while it empties the spool folder: that time
    // is the tool's (counted in the wall time already), not PowerShell's. The files are
    // still there when the run returns.
    double handshake_waits(int polls) const {
        std::error_code ec1, ec2;
        const auto stopped = fs::last_write_time(folder / pc::STOPPED_FILE, ec1);
        const auto go = fs::last_write_time(folder / pc::GO_FILE, ec2);
        double waits = ec1 || ec2 ? 0.0 : std::chrono::duration<double>(go - stopped).count();
        std::ifstream in(folder / pc::STOPPED_FILE, std::ios::binary);
        const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (stopped_by_force(report)) waits += polls + AFTER_KILL_PAUSE;
        return waits;
    }
};

// `winsim serve` for the time of a case: the network printers that are on take print jobs,
// as on the demo PC and in the end-to-end tests. Without it such a printer answers ping only
// (the tool then warns that its address may have moved), and every check waits a second for
// the `ping -n 2` that a printer taking jobs never makes it wait.
class Serve {
public:
    explicit Serve(const winsim::SimRoot& r) : log_(r.root / "serve.log") {
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execl(WINSIM_EXE, WINSIM_EXE, "serve", r.root.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~Serve() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Serve(const Serve&) = delete;
    Serve& operator=(const Serve&) = delete;

    bool ready() const {
        std::ifstream in(log_);
        return pc::contains(std::string(std::istreambuf_iterator<char>(in), {}), "serve: ready");
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
};

int transcript_count(const winsim::SimRoot& r) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(r.transcript_dir(), ec)) n += e.path().extension() == ".ps1";
    return n;
}

bool run_case(const Case& c, const fs::path& dir) {
    winsim::SimRoot r = winsim::init_root(dir / c.name, c.scenario, WINSIM_EXE);
    winsim::transact(r, [&](winsim::Machine& m) {
        m.faults.stop_wait_secs = 60;  // winsim waits what a real PC would
        if (c.tweak) c.tweak(m);
        return true;
    });
    pc::platform::set_env("SystemRoot", pc::path_u8(r.root));
    const Serve serve(r);
    if (!serve.ready()) std::printf("%-24s (winsim serve did not start: its printers answer ping only)\n", c.name);

    pc::System sys = pc::real_system();
    sys.backup_dir = dir / (std::string(c.name) + "-appdata") / "Corvelin" / "backups";
    sys.records_dir = dir / (std::string(c.name) + "-programdata") / "Corvelin";
    TimedPowerShell ps{sys.backup_dir};
    sys.run_ps = [&ps](const std::string& s, int t) { return ps(s, t); };
    const auto t0 = Clock::now();
    const pc::Facts before = pc::gather(sys);
    const pc::Evaluation plan = pc::evaluate(before);
    const double check = seconds_since(t0);
    const auto t1 = Clock::now();
    pc::run_repairs(sys, pc::find_repairs(plan.plan), before, pc::discard_log);
    const double repair = seconds_since(t1);
    const pc::Evaluation after = pc::evaluate(pc::gather(sys));
    const double wall = seconds_since(t0);

    const int starts = transcript_count(r);
    const double simulated = ps.ps_seconds - ps.modeled_waits;
    const double estimate = wall - simulated + starts * PS_START_SECONDS;
    const int goal = goal_starts(plan.plan);
    std::vector<std::string> names;
    for (pc::RepairId id : plan.plan) names.emplace_back(pc::to_string(id));
    const bool met = starts <= goal && estimate <= c.goal_seconds;
    std::printf("%-24s plan %-16s wall %6.2f s (check %5.2f, repair %5.2f, check again %5.2f)  "
                "PowerShell starts %2d  simulated PowerShell %5.2f s  real PC ~%6.2f s  "
                "goal <= %d starts, <= %4.1f s: %s%s\n",
                c.name, pc::join(names, ",").c_str(), wall, check, repair, wall - check - repair, starts,
                simulated, estimate, goal, c.goal_seconds, met ? "met" : "MISSED",
                pc::all_ok(after.checks) ? "" : " (not fixed)");

    // The undo of what the repair changed.
    const auto t2 = Clock::now();
    const bool undone = pc::restore_latest(sys, pc::discard_log, sys.backup_dir);
    const double undo_wall = seconds_since(t2);
    const int undo_starts = transcript_count(r) - starts;
    const bool undo_met = undo_starts <= UNDO_GOAL_STARTS;
    std::printf("%-24s undo %-16s wall %6.2f s  PowerShell starts %2d  real PC ~%6.2f s  goal <= %d starts: %s%s\n",
                c.name, "", undo_wall, undo_starts, undo_wall + undo_starts * PS_START_SECONDS, UNDO_GOAL_STARTS,
                undo_met ? "met" : "MISSED", undone ? "" : " (nothing restored)");
    return met && undo_met;
}

}  // namespace

int main() {
    const fs::path dir = pc::make_temp_dir("one-click-bench-");
    const std::vector<Case> cases = {
        {"stuck queue", "stuck_queue", nullptr, 3.0},
        // Printer reads fail over RPC and Stop-Service cannot finish (the case measured at 26
        // starts and ~78 s before).
        {"hung spooler (RPC)", "hung_spooler", nullptr, 15.0},
        // The same spooler found stuck stopping.
        {"hung spooler (stopping)", "hung_spooler", [](winsim::Machine& m) { m.spooler.status = "StopPending"; },
         15.0},
        // Ten paused printers (12 starts, one per printer, before).
        {"10 paused printers", "healthy", [](winsim::Machine& m) { add_paused(m, 10); }, 5.0},
        // Start type and start (4 starts before: two runs for them).
        {"spooler disabled", "spooler_disabled", nullptr, 5.0},
    };
    int missed = 0;
    for (const Case& c : cases) missed += !run_case(c, dir);
    pc::remove_tree(dir);
    return missed == 0 ? 0 : 1;
}
