/*
 * Checks how a snapshot of the printing system is read and how network printers are probed, with
 * PowerShell and ping scripted while the TCP attempts go to real loopback sockets. The JSON
 * helpers build printers and ports, snapshot() wraps them as script output, the fake PowerShell
 * returns that text, and gather turns it into Facts with one reach entry per probed printer. Tests
 * that need an unreachable host first skip themselves if a fixed print port is open on this
 * machine. Ping handlers can run on several threads at once, so those that share counters or sets
 * take a lock.
 */
#include "print_core/snapshot/gather.h"
#include "print_core/snapshot/gather_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "print_core/platform/net.h"
#include "support/fake_system.h"
#include "support/loopback_listener.h"

namespace print_core {
namespace {

using testing::FakeSystem;
using testing::LoopbackListener;
using Cmd = std::vector<std::string>;

// The answering ping has code 0 and a TTL in its text; the silent one has code 1 and no TTL.
const RunResult PING_REPLY = {0, "Reply from 127.0.0.1: bytes=32 time<1ms TTL=128\r\n"};
const RunResult PING_SILENT = {1, "Request timed out.\r\nRequest timed out.\r\n"};

// The fixed print ports are tried on every probe; a machine that happens to serve one of
// them on 127.0.0.1 cannot show an unreachable host.
bool fixed_ports_closed() {
    // Makes real connections, waiting up to one second for each port, and stops at the first that
    // opens.
    for (int port : {9100, 631, 80, 515})
        if (net::tcp_connects("127.0.0.1", port, 1.0)) return false;
    return true;
}

TEST(ReachPorts, EachPortOnceInTheOrderOfItsFirstPlace) {
    struct Case {
        std::int64_t number;
        std::string protocol;
        std::vector<std::int64_t> want;
    };
    // LPR puts 515 first, then comes the port's own number unless it is 0, then the fixed list
    // 9100, 631, 80, 515, with repeats dropped. So 8080 with LPR gives 515, 8080, 9100, 631, 80:
    // the 515 at the end of the fixed list is gone because it already stands in front.
    const std::vector<Case> cases = {
        {515, "LPR", {515, 9100, 631, 80}},
        {515, "lpr", {515, 9100, 631, 80}},
        {9100, "RAW", {9100, 631, 80, 515}},
        {515, "RAW", {515, 9100, 631, 80}},
        {0, "", {9100, 631, 80, 515}},
        {0, "LPR", {515, 9100, 631, 80}},
        {8080, "RAW", {8080, 9100, 631, 80, 515}},
        {8080, "LPR", {515, 8080, 9100, 631, 80}},
        {80, "", {80, 9100, 631, 515}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_reach_ports(c.number, c.protocol), c.want) << c.number << c.protocol;
}

TEST(WithTimeout, PassesValuesAndErrorsAndGivesUpOnTime) {
    EXPECT_EQ(_with_timeout([] { return 42; }, 5.0), 42);
    EXPECT_THROW(_with_timeout([]() -> int { throw std::invalid_argument("bad"); }, 5.0),
                 std::invalid_argument);

    // The worker blocks until the promise is set, so the 0.05 second limit must run out however
    // slow or fast the machine is. The lambda holds its own copy of the shared future because the
    // worker outlives the call that started it.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    EXPECT_THROW(_with_timeout(
                     [released] {
                         released.wait();
                         return std::string("late");
                     },
                     0.05),
                 TimeoutError);
    release->set_value();  // the abandoned worker ends by itself; its result goes nowhere
}

TEST(Reach, OpenPortIsReachableWithoutPing) {
    LoopbackListener printer;
    FakeSystem sys;
    EXPECT_EQ(reach(sys, "127.0.0.1", printer.port(), "RAW").ok, true);
    EXPECT_EQ(reach(sys, "localhost", printer.port(), "RAW").reason, "");
    EXPECT_FALSE(reach(sys, "127.0.0.1", printer.port(), "RAW").ping_only);
    // Covers all three calls above: once a port accepts the connection, no ping may be started.
    EXPECT_TRUE(sys.cmds().empty());
}

TEST(FirstOpenPort, TriesAllAtOnceAndNamesTheEarliestThatOpens) {
    LoopbackListener a, b;
    const int closed = testing::closed_loopback_port();
    using Ports = std::vector<int>;
    // The result is a position in the list, not a port number. Both b and a are open, and b wins
    // with index 1 because it stands earlier, whichever connection completes first.
    EXPECT_EQ(net::first_open_port("127.0.0.1", Ports{closed, b.port(), a.port()}, 2.0), std::optional<std::size_t>{1});
    // Ports that cannot exist still keep their places, so the open one is found at index 3, not 1.
    EXPECT_EQ(net::first_open_port("127.0.0.1", Ports{0, 70000, closed, a.port()}, 2.0), std::optional<std::size_t>{3})
        << "ports out of range count as closed";
    EXPECT_EQ(net::first_open_port("127.0.0.1", Ports{closed, 0}, 2.0), std::nullopt);
    EXPECT_EQ(net::first_open_port("127.0.0.1", Ports{}, 2.0), std::nullopt);
    EXPECT_EQ(net::first_open_port("not an address", Ports{a.port()}, 2.0), std::nullopt);
}

TEST(Reach, WithoutAnOpenPortThePingDecides) {
    if (!fixed_ports_closed()) GTEST_SKIP() << "a fixed print port is open on 127.0.0.1";
    int closed = testing::closed_loopback_port();
    struct Case {
        const char* why;
        std::string host;
        RunResult ping;
        bool ok;
        std::string reason;
        bool ping_only;  // reachable, yet no print port: the diagnosis warns
    };
    // The reason names the host as given and adds the resolved address in brackets when the two
    // differ, as localhost shows. A ping that ran out of time reads the same as one that got no
    // reply.
    const std::vector<Case> cases = {
        {"answers ping", "127.0.0.1", PING_REPLY, true, "", true},
        {"lower-case ttl", "127.0.0.1", {0, "reply ttl=64"}, true, "", true},
        {"silent address", "127.0.0.1", PING_SILENT, false, "127.0.0.1 沒有回應", false},
        {"silent name", "localhost", PING_SILENT, false, "localhost（127.0.0.1） 沒有回應", false},
        {"ping timed out", "127.0.0.1", {1, "逾時（超過 12 秒沒有回應）"}, false, "127.0.0.1 沒有回應", false},
    };
    for (const Case& c : cases) {
        FakeSystem sys({}, [&](const Cmd&) { return c.ping; });
        ReachResult r = reach(sys, c.host, closed, "RAW", 0.5);
        EXPECT_EQ(r.ok, c.ok) << c.why;
        EXPECT_EQ(r.reason, c.reason) << c.why;
        EXPECT_EQ(r.ping_only, c.ping_only) << c.why;
        // Exactly one ping, sent to the resolved address even when the host was a name. Ping
        // itself waits 1000 ms for the reply; the 12 seconds are the outer limit on the process.
        EXPECT_EQ(sys.cmds(), (std::vector<Cmd>{{"ping", "-n", "1", "-w", "1000", "127.0.0.1"}})) << c.why;
        EXPECT_EQ(sys.cmd_timeouts(), std::vector<int>{12}) << c.why;
    }
}

TEST(Reach, NameThatDoesNotResolveIsNotProbed) {
    // The empty name fails inside the resolver itself, so no query leaves the machine.
    FakeSystem sys({}, [](const Cmd&) { return PING_REPLY; });
    // The fake would answer a ping, so a failed result here shows that the name lookup alone
    // decided. The reason has a gap where the empty host name goes.
    ReachResult r = reach(sys, "", 0, "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "找不到 （名稱查不到位址）");
    EXPECT_TRUE(sys.cmds().empty());
}

// Snapshot output with the given printers and ports as the snapshot script prints it.
std::string snapshot(const nlohmann::json& printers, const nlohmann::json& ports) {
    // Everything but printers and ports describes a healthy spooler with nothing queued, so a
    // test's outcome depends on what it passes in.
    nlohmann::json f = {{"spooler", {{"status", "Running"}, {"start", "Automatic"}}},
                        {"printer_err", ""},
                        {"job_err", ""},
                        {"printers", printers},
                        {"jobs", nlohmann::json::array()},
                        {"ports", ports},
                        {"spool_dir", "C:\\Windows\\System32\\spool\\PRINTERS"},
                        {"spool_files", 0},
                        {"spool_bytes", 0},
                        {"legacy_default", -1},
                        {"device", ""},
                        {"crashes", 0},
                        {"crash_last", ""}};
    // dump() without an indent keeps the record on a single line behind its marker, with the
    // Windows line ending after it.
    return "CORVELIN_JSON=" + f.dump() + "\r\n";
}

nlohmann::json printer(const std::string& name, const std::string& port,
                       const std::string& driver = "Generic", const std::string& type = "Local") {
    // A braced list of pairs that start with a string becomes a JSON object, not an array. The
    // default driver and type make a printer that counts as physical.
    return {{"name", name}, {"status", "Normal"}, {"port", port},    {"driver", driver},
            {"type", type}, {"default", false},   {"offline", false}};
}

nlohmann::json port(const std::string& name, const std::string& host, int number,
                    const std::string& protocol) {
    return {{"name", name}, {"host", host}, {"number", number}, {"protocol", protocol}};
}

struct Progress {
    std::vector<std::string> lines;
    // The callback keeps a pointer to this object, so the Progress must stay in place until gather
    // returns. It appends without a lock and therefore relies on being called by one thread at a
    // time.
    std::function<void(const std::string&)> fn() {
        return [this](const std::string& s) { lines.push_back(s); };
    }
};

TEST(Gather, ProbesOnlyPhysicalNetworkPrintersAndReportsInOrder) {
    if (!fixed_ports_closed()) GTEST_SKIP() << "a fixed print port is open on 127.0.0.1";
    LoopbackListener open;
    int closed = testing::closed_loopback_port();
    // Two of the six qualify for a probe. The others drop out for different reasons: USB has no
    // host, the PDF printer is virtual although its port is a network one, Shared is a connection
    // to another PC, and IP_unknown has no port record to take an address from.
    nlohmann::json printers = {
        printer("Net OK", "IP_open"),
        printer("USB", "USB001"),
        printer("PDF on net", "IP_open", "Microsoft Print To PDF"),
        printer("Shared", "\\\\PC\\HP", "HP", "Connection"),
        printer("No port record", "IP_unknown"),
        printer("Net Dead", "IP_closed"),
    };
    nlohmann::json ports = {port("IP_open", "127.0.0.1", open.port(), "RAW"), port("USB001", "", 0, ""),
                            port("IP_closed", "localhost", closed, "RAW")};
    FakeSystem sys(
        [&](const std::string&) {
            return RunResult{0, snapshot(printers, ports)};
        },
        [](const Cmd&) { return PING_SILENT; });
    Progress progress;
    Facts f = gather(sys, progress.fn());
    // Probes are announced in the order of the printer list, with the host as the port record has
    // it, so localhost is not replaced by its address.
    EXPECT_EQ(progress.lines, (std::vector<std::string>{"讀取列印服務、印表機、列印工作…",
                                                        "測試網路印表機 Net OK（127.0.0.1）…",
                                                        "測試網路印表機 Net Dead（localhost）…"}));
    ASSERT_EQ(f.reach.size(), 2u);
    EXPECT_TRUE(f.reach.at("Net OK").ok);
    EXPECT_FALSE(f.reach.at("Net Dead").ok);
    EXPECT_EQ(f.reach.at("Net Dead").reason, "localhost（127.0.0.1） 沒有回應");
    EXPECT_EQ(f.read_err, "");
    // Printers that were not probed stay in the facts; they just have no reach entry.
    EXPECT_EQ(f.printers.size(), 6u);
    EXPECT_EQ(sys.ps_timeouts(), std::vector<int>{90});
}

TEST(Gather, SnapshotWithoutNetworkPrintersStartsNoProbe) {
    nlohmann::json printers = {printer("USB", "USB001"),
                               printer("PDF", "PORTPROMPT:", "Microsoft Print To PDF")};
    FakeSystem sys([&](const std::string&) {
        return RunResult{0, snapshot(printers, nlohmann::json::array())};
    });
    Progress progress;
    Facts f = gather(sys, progress.fn());
    EXPECT_EQ(progress.lines, std::vector<std::string>{"讀取列印服務、印表機、列印工作…"});
    EXPECT_TRUE(f.reach.empty());
    EXPECT_TRUE(sys.cmds().empty());
    EXPECT_TRUE(f.spooler);
}

TEST(Gather, UnreadableSnapshotGivesTheFailureRecord) {
    // Blank output holds no marker, so there is no record to parse.
    FakeSystem sys([](const std::string&) { return RunResult{1, "  \r\n"}; });
    Progress progress;
    Facts f = gather(sys, progress.fn());
    EXPECT_EQ(progress.lines, std::vector<std::string>{"讀取列印服務、印表機、列印工作…"});
    EXPECT_EQ(f.read_err, "PowerShell 沒有回應（列印服務可能卡死了）");
    // The same text stands in for the printer error, while job_err stays empty and the spooler
    // stays unset.
    EXPECT_EQ(f.printer_err, f.read_err);
    EXPECT_EQ(f.job_err, "");
    EXPECT_FALSE(f.spooler);
    EXPECT_TRUE(f.printers.empty() && f.jobs.empty() && f.ports.empty() && f.reach.empty());
    EXPECT_TRUE(sys.cmds().empty());
    EXPECT_NO_THROW(gather(sys));  // no callback: nothing reported, nothing fails
}

TEST(Gather, ProbesRunSideBySide) {
    // Every ping waits until all of them have started; only probes that run at the same
    // time can all see the others arrive. Printers on one host are still probed each.
    if (!fixed_ports_closed()) GTEST_SKIP() << "a fixed print port is open on 127.0.0.1";
    int closed = testing::closed_loopback_port();
    const int n = 6;
    nlohmann::json printers = nlohmann::json::array();
    for (int i = 0; i < n; ++i) printers.push_back(printer("P" + std::to_string(i), "IP_same"));
    nlohmann::json ports = {port("IP_same", "127.0.0.1", closed, "RAW")};
    std::mutex m;
    std::condition_variable arrived;
    int pings = 0;
    FakeSystem sys(
        [&](const std::string&) {
            return RunResult{0, snapshot(printers, ports)};
        },
        [&](const Cmd&) {
            std::unique_lock<std::mutex> hold(m);
            ++pings;
            arrived.notify_all();
            // Waiting releases the mutex, which lets the other pings in to raise the count. If
            // probes ran one after another, the first would sit here with a count of 1, give up
            // after 10 seconds and answer silent, so the test would fail instead of hanging.
            bool all = arrived.wait_for(hold, std::chrono::seconds(10), [&] { return pings == n; });
            return all ? PING_REPLY : PING_SILENT;
        });
    Facts f = gather(sys);
    // Six entries for a single address: results are kept by printer name, not by host.
    ASSERT_EQ(f.reach.size(), static_cast<std::size_t>(n));
    for (const auto& [name, r] : f.reach) EXPECT_TRUE(r.ok) << name;
}

// A re-check probes the printers the last check knew while the snapshot is still being read;
// a printer now at another address is probed there after the read, never judged by the old one.
TEST(Gather, ARecheckProbesTheKnownPrintersBesideTheSnapshot) {
    if (!fixed_ports_closed()) GTEST_SKIP() << "a fixed print port is open on 127.0.0.1";
    const int closed = testing::closed_loopback_port();
    nlohmann::json printers = {printer("Known", "IP_known"), printer("Moved", "IP_moved_new")};
    nlohmann::json ports = {port("IP_known", "127.0.0.1", closed, "RAW"),
                            port("IP_moved_new", "127.0.0.2", closed, "RAW")};
    const nlohmann::json old_ports = {port("IP_known", "127.0.0.1", closed, "RAW"),
                                      port("IP_moved_old", "127.0.0.3", closed, "RAW")};
    // The earlier facts come from the same parser as a real read. They carry no reach results, so
    // the early probes must take their addresses from the old printers and ports.
    std::optional<StateRead> previous_read =
        parse_state_output(snapshot({printer("Known", "IP_known"), printer("Moved", "IP_moved_old")}, old_ports));
    ASSERT_TRUE(previous_read && previous_read->facts);
    const Facts previous = *previous_read->facts;

    std::mutex m;
    std::condition_variable pinged;
    std::set<std::string> pinged_during_read;
    std::set<std::string> pings;
    FakeSystem sys(
        [&](const std::string&) {
            std::unique_lock<std::mutex> hold(m);
            // The snapshot takes its time; the known printers' probes get to their ping meanwhile.
            pinged.wait_for(hold, std::chrono::seconds(5), [&] { return pings.size() >= 2; });
            // Copied under the lock before the new snapshot is handed over, so it holds just the
            // addresses pinged without knowing the new data. If no early probe came, the wait ends
            // after 5 seconds and the set stays empty.
            pinged_during_read = pings;
            return RunResult{0, snapshot(printers, ports)};
        },
        [&](const Cmd& cmd) {
            std::lock_guard<std::mutex> hold(m);
            pings.insert(cmd.back());
            pinged.notify_all();
            // Only the old address of Moved answers. Were its early result kept, Moved would come
            // out reachable, and the check on it below would fail.
            return cmd.back() == "127.0.0.3" ? PING_REPLY : PING_SILENT;
        });
    Progress progress;
    Facts f = gather(sys, progress.fn(), previous);
    EXPECT_EQ(pinged_during_read, (std::set<std::string>{"127.0.0.1", "127.0.0.3"}));
    EXPECT_EQ(progress.lines, (std::vector<std::string>{"讀取列印服務、印表機、列印工作…",
                                                        "測試網路印表機 Known（127.0.0.1）…",
                                                        "測試網路印表機 Moved（127.0.0.2）…"}));
    ASSERT_EQ(f.reach.size(), 2u);
    EXPECT_FALSE(f.reach.at("Known").ok);
    EXPECT_FALSE(f.reach.at("Moved").ok) << "the old address answered, the new one did not";
    EXPECT_EQ(f.reach.at("Moved").reason, "127.0.0.2 沒有回應");
}

}  // namespace
}  // namespace print_core
