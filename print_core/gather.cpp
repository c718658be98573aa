#include "gather.h"

#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "classify.h"
#include "net.h"
#include "runner.h"
#include "text.h"

namespace print_core {

namespace {

constexpr double RESOLVE_TIMEOUT = 5.0;
constexpr int PING_TIMEOUT = 12;
// A probe can outlast this by a few seconds (5 s resolving + 5 ports x 2 s + ping); it is
// then counted as not tested rather than holding the check up.
constexpr double PROBE_WAIT = 25.0;
constexpr std::int64_t LPD_PORT = 515;
const std::vector<std::int64_t> PRINT_PORTS = {9100, 631, 80, 515};

// The reach map and its lock, owned jointly by gather and every probe so that a probe
// which ends after gather has returned still has somewhere safe to (not) write.
struct ReachBoard {
    std::mutex lock;
    std::map<std::string, ReachResult> results;
    bool closed = false;  // set when gather takes the map over; later results are dropped
};

struct Probe {
    std::string printer;
    std::string host;
    std::int64_t number = 0;
    std::string protocol;
};

std::future<void> _start_probe(const std::shared_ptr<ReachBoard>& board, Probe probe) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread([board, probe = std::move(probe), done = std::move(done)]() mutable {
        try {
            ReachResult r = reach(probe.host, probe.number, probe.protocol);
            std::lock_guard<std::mutex> hold(board->lock);
            if (!board->closed) board->results[probe.printer] = r;
        } catch (...) {
            // A probe that fails in any other way leaves no entry.
        }
        done.set_value();
    }).detach();
    return finished;
}

Facts _failure_record(const StateRead& state) {
    Facts f;
    f.read_err = state.error;
    f.read_fail = state.failure;
    f.printer_err = state.error;
    return f;
}

}  // namespace

std::vector<std::int64_t> _reach_ports(std::int64_t number, const std::string& protocol) {
    std::vector<std::int64_t> ports;
    auto add = [&ports](std::int64_t p) {
        for (std::int64_t q : ports)
            if (q == p) return;
        ports.push_back(p);
    };
    if (ascii_upper(protocol) == "LPR") add(LPD_PORT);
    if (number != 0) add(number);
    for (std::int64_t p : PRINT_PORTS) add(p);
    return ports;
}

ReachResult reach(const std::string& host, std::int64_t number, const std::string& protocol, double timeout) {
    std::string address;
    try {
        address = _with_timeout([host] { return net::resolve_ipv4(host); }, RESOLVE_TIMEOUT);
    } catch (const std::exception&) {
        return {false, "找不到 " + host + "（名稱查不到位址）"};
    }
    for (std::int64_t port : _reach_ports(number, protocol))
        if (port > 0 && port <= 65535 && net::tcp_connects(address, static_cast<int>(port), timeout))
            return {true, ""};
    RunResult ping = run_cmd({"ping", "-n", "2", "-w", "1000", address}, PING_TIMEOUT);
    if (contains(ascii_upper(ping.out), "TTL=")) return {true, ""};
    std::string who = host == address ? host : host + "（" + address + "）";
    return {false, who + " 沒有回應"};
}

Facts gather(const std::function<void(const std::string&)>& log) {
    auto report = [&log](const std::string& text) {
        if (log) log(text);
    };
    report("讀取列印服務、印表機、列印工作…");
    StateRead state = read_state(90);
    if (!state.facts) return _failure_record(state);

    Facts f = std::move(*state.facts);
    f.read_err = "";
    f.reach.clear();
    f.run_as = run_as();
    PortMap ports = port_map(f.ports);
    auto board = std::make_shared<ReachBoard>();
    std::vector<std::future<void>> probes;
    for (const Printer& p : f.printers) {
        if (is_virtual(p) || port_kind(p, ports) != "network") continue;
        const Port& port = ports.at(p.port);
        report("測試網路印表機 " + p.name + "（" + port.host + "）…");
        try {
            probes.push_back(_start_probe(board, {p.name, port.host, port.number, port.protocol}));
        } catch (const std::exception&) {
            // No thread to be had: the printer simply counts as not tested.
        }
    }
    for (std::future<void>& done : probes) done.wait_for(std::chrono::duration<double>(PROBE_WAIT));

    std::lock_guard<std::mutex> hold(board->lock);
    board->closed = true;
    f.reach = board->results;
    return f;
}

}  // namespace print_core
