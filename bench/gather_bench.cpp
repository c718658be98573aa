// Times gather on the simulated large office whose 40 network printers have no open port and
// answer ping only after 2 s, beside the time of one probe alone. The probes run side by
// side, so the probing phase should last about as long as one probe.
// Goal: probing phase / one probe <= 1.2, for the product's own row (gather with an
// in-process ping); the winsim rows show the simulator's processes on top of it.
//
// Every ping is a winsim process that reads the machine file, so on a busy two-core machine
// the simulator's own work shows in the figures. Two more rows separate it out: 40 winsim
// pings started side by side without gather (the simulator's floor), and gather with the
// ping replaced by an in-process 2 s stand-in (the product's own overhead).
//
// Last, a check of one switched-off network printer (winsim's network_down): its print ports
// swallow the connection attempts, as a printer that is off does, so every attempt runs into
// the 2 s time-out. Goal: at most one connection time-out plus a second. Swallowing needs
// listeners on the low print ports, that is root; without it that row is skipped.
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DCORVELIN_GUI=OFF -DCORVELIN_TESTS=OFF
//   cmake --build build-rel --target gather_bench winsim && build-rel/bench/gather_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "print_core/model/facts.h"
#include "print_core/platform/env.h"
#include "print_core/platform/net.h"
#include "print_core/snapshot/gather.h"
#include "print_core/system/runner.h"
#include "print_core/system/system.h"
#include "print_core/util/text.h"
#include "root.h"
#include "scenario.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int ROUNDS = 3;
constexpr int SLOW_PING_MS = 2000;
constexpr double GOAL = 1.2;
constexpr double CONNECT_TIMEOUT = 2.0;  // gather's time for each connection attempt
constexpr double OFF_GOAL = CONNECT_TIMEOUT + 1.0;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Timing {
    double one = 0;      // one probe alone
    double probing = 0;  // from the first probe's start to gather's return
    double total = 0;    // the whole gather, snapshot included
    std::size_t probed = 0;
};

Timing time_gather(const print_core::System& sys, const winsim::Port& first) {
    std::vector<double> one, probing, total;
    std::size_t probed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        auto t0 = Clock::now();
        print_core::reach(sys, first.host, first.number, first.protocol);
        one.push_back(seconds_since(t0));

        Clock::time_point probes_start{};
        t0 = Clock::now();
        print_core::Facts f = print_core::gather(sys, [&](const std::string& text) {
            if (probes_start == Clock::time_point{} && print_core::starts_with(text, "測試網路印表機"))
                probes_start = Clock::now();
        });
        total.push_back(seconds_since(t0));
        probing.push_back(seconds_since(probes_start));
        probed = f.reach.size();
    }
    return {median(one), median(probing), median(total), probed};
}

// The winsim pings alone, all started at once: how long the simulator needs for 40.
double time_raw_pings(const print_core::System& sys, const std::vector<std::string>& hosts) {
    std::vector<double> rounds;
    for (int round = 0; round < ROUNDS; ++round) {
        auto t0 = Clock::now();
        std::vector<std::thread> pings;
        for (const std::string& h : hosts)
            pings.emplace_back([&sys, h] {
                print_core::run_cmd(sys, {"ping", "-n", "1", "-w", "1000", h}, 12);
            });
        for (auto& t : pings) t.join();
        rounds.push_back(seconds_since(t0));
    }
    return median(rounds);
}

// `judged`: the row the goal applies to; the others are shown for comparison.
void print_row(const char* what, const Timing& t, bool judged = false) {
    double ratio = t.probing / t.one;
    std::printf("%-34s one probe %.3f s | probing %.3f s | gather total %.3f s | probing/one %.3f %s\n", what,
                t.one, t.probing, t.total, ratio,
                !judged ? "(for comparison)" : ratio <= GOAL ? "(goal <= 1.2: ok)" : "(goal <= 1.2: over)");
}

// A port that takes no connection and refuses none: a listener whose one-place backlog is
// already taken, so the kernel drops every further SYN and the caller's connect times out.
class Swallower {
public:
    Swallower(const std::string& address, int port) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<unsigned short>(port));
        inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        const auto* sa = reinterpret_cast<const sockaddr*>(&at);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0 || bind(listener_, sa, sizeof at) != 0 || listen(listener_, 0) != 0) return;
        for (int i = 0; i < 2; ++i) {  // fill the backlog; nobody ever accepts
            int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(c, sa, sizeof at);
            fillers_.push_back(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ok_ = true;
    }
    ~Swallower() {
        for (int fd : fillers_) close(fd);
        if (listener_ >= 0) close(listener_);
    }
    Swallower(const Swallower&) = delete;
    Swallower& operator=(const Swallower&) = delete;
    bool ok() const { return ok_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    bool ok_ = false;
};

// One check's gather on a PC whose only network printer is switched off.
void time_switched_off(const fs::path& dir) {
    const std::string host = "127.0.0.21";
    std::vector<std::unique_ptr<Swallower>> ports;
    for (int port : {9100, 631, 80, 515}) {
        ports.push_back(std::make_unique<Swallower>(host, port));
        if (!ports.back()->ok()) {
            std::printf("%-34s skipped (cannot hold %s:%d; needs root)\n", "switched-off printer:", host.c_str(),
                        port);
            return;
        }
    }
    winsim::init_root(dir, "network_down", WINSIM_EXE);
    print_core::platform::set_env("SystemRoot", print_core::path_u8(dir));
    const print_core::System sys = print_core::real_system();
    auto t0 = Clock::now();
    if (print_core::net::tcp_connects(host, 9100, 0.5)) {
        std::printf("%-34s skipped (the port did not swallow the attempt)\n", "switched-off printer:");
        return;
    }
    const double one_attempt = seconds_since(t0);
    std::vector<double> rounds;
    std::string reason;
    for (int round = 0; round < ROUNDS; ++round) {
        t0 = Clock::now();
        print_core::Facts f = print_core::gather(sys);
        rounds.push_back(seconds_since(t0));
        reason = f.reach.count("Brother HL-L3270CDW series") ? f.reach["Brother HL-L3270CDW series"].reason : "(no entry)";
    }
    const double t = median(rounds);
    std::printf("%-34s gather %.3f s (a 0.5 s attempt took %.3f s; goal <= %.1f s) %s, says \"%s\"\n",
                "switched-off printer:", t, one_attempt, OFF_GOAL, t <= OFF_GOAL ? "(ok)" : "(over)", reason.c_str());
}

}  // namespace

int main() {
    fs::path dir = fs::temp_directory_path() /
                   ("corvelin-gather-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
    winsim::SimRoot root = winsim::init_root(dir, "large_office", WINSIM_EXE);
    winsim::transact(root, [](winsim::Machine& m) {
        for (auto& [address, host] : m.hosts) host = winsim::Host{"slow", SLOW_PING_MS};
        return true;
    });
    print_core::platform::set_env("SystemRoot", print_core::path_u8(root.root));
    print_core::System sys = print_core::real_system();
    sys.backup_dir = dir / "appdata" / "Corvelin" / "backups";

    // Nobody serves the printers' ports, so each probe tries five closed ports and then pings.
    const winsim::Machine m = winsim::load_machine(root);
    std::vector<std::string> hosts;
    const winsim::Port* first = nullptr;
    for (const auto& p : m.ports)
        if (!p.host.empty()) {
            hosts.push_back(p.host);
            if (!first) first = &p;
        }
    if (!first) {
        std::fprintf(stderr, "no network printer in the scenario\n");
        return 1;
    }
    std::printf("large office: %zu printers, %zu network printers, ping answers after %d ms, no open port\n",
                m.printers.size(), hosts.size(), SLOW_PING_MS);

    Timing sim = time_gather(sys, *first);
    print_row("gather on winsim:", sim);
    double raw = time_raw_pings(sys, hosts);
    std::printf("%-34s %.3f s for %zu side by side (%.3f x one probe)\n", "winsim pings alone:", raw,
                hosts.size(), raw / sim.one);

    Timing stand_in;
    {
        // A ping that takes the same 2 s without a process: what gather itself adds.
        print_core::System quick_ping = sys;
        quick_ping.run_cmd = [](const std::vector<std::string>&, int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(SLOW_PING_MS));
            return print_core::RunResult{1, "Request timed out.\r\n"};
        };
        stand_in = time_gather(quick_ping, *first);
    }
    print_row("gather, in-process 2 s ping (goal):", stand_in, true);
    std::printf("probed: %zu of %zu; gather total / one probe %.3f\n", sim.probed, hosts.size(), sim.total / sim.one);

    time_switched_off(dir / "off");

    std::error_code ec;
    fs::remove_all(dir, ec);
    return stand_in.probing / stand_in.one <= GOAL ? 0 : 1;
}
