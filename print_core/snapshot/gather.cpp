#include "gather.h"
#include "gather_testing.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <vector>

#include "facts_reader.h"
#include "person_printers.h"
#include "print_core/model/classify.h"
#include "print_core/platform/net.h"
#include "print_core/platform/process.h"
#include "print_core/spooler/marks.h"
#include "print_core/system/runner.h"
#include "print_core/util/fill.h"
#include "print_core/util/text.h"

namespace print_core {

namespace {

const std::string UNREADABLE = "讀不懂印表機資料";
const std::string NO_ANSWER = "PowerShell 沒有回應（列印服務可能卡死了）";
// Constrained Language Mode comes from App Control or AppLocker: the PC's administrator
// decided it, and the tool changes nothing on such a PC.
const std::string RESTRICTED = "這台電腦的 PowerShell 被管理原則限制了（%s），程式讀不到列印狀態，所以什麼都不會改動";
constexpr std::size_t TAIL_CHARS = 300;

// Lines of a PowerShell error record that only say where the error happened; the line that
// says what happened comes before them. Warnings come before the error too.
const std::vector<const char*> RECORD_TRIMMINGS = {
    "At line:", "+ ", "~", "位於 ", "所在位置 ", "WARNING:", "警告:",
};

bool _trimming(const std::string& line) {
    if (starts_with(line, "At ") && contains(line, " char:")) return true;  // "At C:\x.ps1:3 char:5"
    return std::any_of(RECORD_TRIMMINGS.begin(), RECORD_TRIMMINGS.end(),
                       [&](const char* t) { return starts_with(line, t); });
}

// The line of an error output that says what went wrong, cut to the tail's length; the
// tail itself when every line is trimming.
std::string _error_line(const std::string& output) {
    for (const std::string& raw : split_lines(output)) {
        const std::string line = trim(raw);
        if (line.empty()) continue;
        if (!_trimming(line)) return first_chars(line, TAIL_CHARS);
    }
    return tail(output, TAIL_CHARS);
}

constexpr double RESOLVE_TIMEOUT = 5.0;
constexpr int PING_TIMEOUT = 12;
// A probe can outlast this by a few seconds (5 s resolving + 5 ports x 2 s + ping); it is
// then counted as not tested rather than holding the check up.
constexpr double PROBE_WAIT = 25.0;
constexpr std::int64_t LPD_PORT = 515;
const std::vector<std::int64_t> PRINT_PORTS = {9100, 631, 80, 515};
// A printer on the local network opens its port within milliseconds; the ping process is
// only started when no port has opened by then (or all have refused before).
constexpr std::chrono::milliseconds PING_DELAY{250};

// The reach map and its lock, owned jointly by gather and every probe so that a probe
// which ends after gather has returned still has somewhere safe to (not) write.
struct ReachBoard {
    std::mutex lock;
    std::condition_variable probe_ended;
    std::map<std::string, ReachResult> results;
    int running = 0;      // probes started and not yet ended
    bool closed = false;  // set when gather takes the map over; later results are dropped
};

struct Probe {
    std::string printer;
    std::string host;
    std::int64_t number = 0;
    std::string protocol;
    std::string key;  // where its result goes on the board
};

// Throws std::system_error when no thread can be had; the board then counts no probe. The
// probe may outlive the gather that started it, so it runs on its own copy of the System.
void _start_probe(const System& sys, const std::shared_ptr<ReachBoard>& board, Probe probe) {
    {
        std::lock_guard<std::mutex> hold(board->lock);
        ++board->running;
    }
    try {
        platform::run_detached([sys, board, probe = std::move(probe)] {
            std::optional<ReachResult> r;
            try {
                r = reach(sys, probe.host, probe.number, probe.protocol);
            } catch (...) {
                // A probe that fails in any other way leaves no entry.
            }
            {
                std::lock_guard<std::mutex> hold(board->lock);
                if (r && !board->closed) board->results[probe.key] = *r;
                --board->running;
            }
            board->probe_ended.notify_all();
        });
    } catch (...) {
        std::lock_guard<std::mutex> hold(board->lock);
        --board->running;
        throw;
    }
}

bool _ping_answers(const System& sys, const std::string& address) {
    // It only has to learn whether the host answers at all: one echo, with a short wait for it.
    RunResult ping = run_cmd(sys, {"ping", "-n", "1", "-w", "1000", address}, PING_TIMEOUT);
    return contains(ascii_upper(ping.out), "TTL=");
}

// What the connection attempts and the ping running beside them tell each other. Owned
// jointly by the probe and the ping thread, which may end after the probe has returned.
class PingRace {
public:
    // Called once the connection attempts are over.
    void ports_settled(bool opened) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            ports_ = opened ? Ports::opened : Ports::closed;
        }
        changed_.notify_all();
    }

    // On the ping thread: false when a print port opened first, so no ping is needed.
    bool ping_needed() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, PING_DELAY, [this] { return ports_ != Ports::pending; });
        return ports_ != Ports::opened;
    }

    void ping_done(bool answered) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            answered_ = answered;
        }
        changed_.notify_all();
    }

    // On the probe, after no print port opened: the ping's answer, once it has one.
    bool wait_for_ping() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return answered_.has_value(); });
        return *answered_;
    }

private:
    enum class Ports { pending, opened, closed };
    std::mutex lock_;
    std::condition_variable changed_;
    Ports ports_ = Ports::pending;
    std::optional<bool> answered_;
};

void _ping_alongside(const System& sys, const std::shared_ptr<PingRace>& race, const std::string& address) {
    bool answered = false;
    try {
        if (!race->ping_needed()) return;
        answered = _ping_answers(sys, address);
    } catch (...) {
        // A ping that cannot run counts as no reply.
    }
    race->ping_done(answered);
}

Facts _failure_record(const StateRead& state) {
    Facts f;
    f.read_err = state.error;
    f.read_fail = state.failure;
    f.printer_err = state.error;
    f.language_mode = state.language_mode;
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

ReachResult reach(const System& sys, const std::string& host, std::int64_t number,
                  const std::string& protocol, double timeout) {
    std::string address;
    try {
        address = _with_timeout([host] { return net::resolve_ipv4(host); }, RESOLVE_TIMEOUT);
    } catch (const std::exception&) {
        return {false, "找不到 " + host + "（名稱查不到位址）"};
    }
    std::vector<int> ports;
    for (std::int64_t p : _reach_ports(number, protocol))
        ports.push_back(p > 0 && p <= 65535 ? static_cast<int>(p) : 0);  // 0: never opens

    // The ping runs alongside the connection attempts, so a printer that is switched off
    // costs one connection time-out rather than the ports and then the ping. The ping may end
    // after the probe: it keeps a System of its own.
    auto race = std::make_shared<PingRace>();
    bool alongside = true;
    try {
        platform::run_detached([sys, race, address] { _ping_alongside(sys, race, address); });
    } catch (const std::exception&) {
        alongside = false;  // no thread to be had: ping after the ports instead
    }
    const bool port_opened = net::first_open_port(address, ports, timeout).has_value();
    race->ports_settled(port_opened);
    if (port_opened) return {true, ""};

    const bool answered = alongside ? race->wait_for_ping() : _ping_answers(sys, address);
    // Something answers at that address, but not as a printer: reachable, and the diagnosis
    // warns that the printer may have a new address.
    if (answered) return {true, "", true};
    std::string who = host == address ? host : host + "（" + address + "）";
    return {false, who + " 沒有回應"};
}

StateRead parse_state_output(const std::string& output) {
    const std::string marker = MARKER;
    for (const std::string& line : split_lines(output)) {
        if (!starts_with(line, marker)) continue;
        // The first marker line decides, even when it turns out unreadable.
        std::optional<Facts> f = read_facts(std::string_view(line).substr(marker.size()));
        if (!f) return {std::nullopt, UNREADABLE, ReadFailure::unparsable, ""};
        return {std::move(f), "", ReadFailure::none, ""};
    }
    if (trim(output).empty()) return {std::nullopt, NO_ANSWER, ReadFailure::no_answer, ""};
    return {std::nullopt, _error_line(output), ReadFailure::error_output, ""};
}

StateRead read_state(const System& sys, int timeout) {
    // The exit code says nothing useful here: only the marker line counts.
    const PsRun run = run_ps_in_mode(sys, GATHER_PS, timeout);
    const RunResult& r = run.result;
    if (r.end == RunEnd::timed_out) return {std::nullopt, r.out, ReadFailure::timed_out, ""};
    if (r.end == RunEnd::not_started) return {std::nullopt, r.out, ReadFailure::not_started, ""};
    StateRead read = parse_state_output(r.out);
    if (read.facts && read.facts->language_mode.empty()) read.facts->language_mode = run.language_mode;
    read.language_mode = read.facts ? read.facts->language_mode : run.language_mode;
    // The snapshot runs only in FullLanguage; in any other mode it read nothing.
    if (read.language_mode.empty() || read.language_mode == "FullLanguage") return read;
    return {std::nullopt, fill(RESTRICTED, {read.language_mode}), ReadFailure::restricted, read.language_mode};
}

namespace {

// The probes of the physical network printers of `f`, keyed by printer and address, so that
// a probe of an address the printer no longer has never answers for it.
std::vector<Probe> _network_probes(const Facts& f) {
    std::vector<Probe> probes;
    const PortMap ports = port_map(f.ports);
    for (const Printer& p : f.printers) {
        if (is_virtual(p) || port_kind(p, ports) != "network") continue;
        const Port& port = ports.at(p.port);
        const std::string key =
            p.name + '\n' + port.host + '\n' + std::to_string(port.number) + '\n' + port.protocol;
        Probe probe{p.name, port.host, port.number, port.protocol, key};
        probes.push_back(probe);
    }
    return probes;
}

void _try_probe(const System& sys, const std::shared_ptr<ReachBoard>& board, const Probe& probe) {
    try {
        _start_probe(sys, board, probe);
    } catch (const std::exception&) {
        // No thread to be had: the printer simply counts as not tested.
    }
}

}  // namespace

Facts gather(const System& sys, const std::function<void(const std::string&)>& log) {
    return gather(sys, log, Facts{});
}

Facts gather(const System& sys, const std::function<void(const std::string&)>& log, const Facts& previous) {
    auto report = [&log](const std::string& text) {
        if (log) log(text);
    };
    // A re-check: the printers the last check found on the network are probed while the
    // snapshot is read; their addresses seldom change from one check to the next.
    auto board = std::make_shared<ReachBoard>();
    const std::vector<Probe> early = _network_probes(previous);
    std::set<std::string> started;
    for (const Probe& probe : early)
        if (started.insert(probe.key).second) _try_probe(sys, board, probe);
    report("讀取列印服務、印表機、列印工作…");
    // Before the read: a spool file written later belongs to a job this snapshot never saw.
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    StateRead state = read_state(sys, 90);
    if (!state.facts) {
        std::lock_guard<std::mutex> hold(board->lock);
        board->closed = true;  // the early probes end on their own; their results go nowhere
        return _failure_record(state);
    }

    Facts f = std::move(*state.facts);
    f.read_err = "";
    f.reach.clear();
    f.run_as = run_as();
    if (f.run_as.other()) {
        report("讀取「" + shown_account(f.run_as.invoker, f.run_as.user) + "」自己的印表機…");
        add_person_printers(f, read_person_printers(sys, f.run_as.invoker));
    }
    f.own_kills = recorded_spooler_kills(sys);
    f.taken_ms = taken.count();
    const std::vector<Probe> wanted = _network_probes(f);
    for (const Probe& probe : wanted) {
        report("測試網路印表機 " + probe.printer + "（" + probe.host + "）…");
        if (started.insert(probe.key).second) _try_probe(sys, board, probe);
    }
    // The probes run side by side: together they get PROBE_WAIT, however many there are.
    std::unique_lock<std::mutex> hold(board->lock);
    board->probe_ended.wait_for(hold, std::chrono::duration<double>(PROBE_WAIT), [&] { return board->running == 0; });
    board->closed = true;
    for (const Probe& probe : wanted)
        if (auto it = board->results.find(probe.key); it != board->results.end()) f.reach[probe.printer] = it->second;
    return f;
}

}  // namespace print_core
