// The console programs the tool starts: ping and taskkill (as Windows prints them) and the
// shell opener xdg-open (which the stand-in platform uses for "ms-settings:printers").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "actions.h"
#include "clock.h"
#include "print_core/util/text.h"
#include "programs.h"
#include "root.h"
#include "scenario.h"

namespace winsim {

namespace {

// Fixed process numbers for taskkill's messages. They are text and do not select a process on the
// host.
constexpr long SPOOLSV_PID = 2468;
constexpr long ISOLATION_HOST_PID = 5120;

// Returns at once for zero or a negative time. ping_main counts on that when a reply took longer
// than the one-second interval.
void _sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Accepts plain digits, at most nine, so the largest value is 999999999 and the sum can't overflow
// an int. A sign makes it fail. On failure `out` may hold a partial value, which the caller must
// not use.
bool _number(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// The message goes to the standard output, with exit code 1.
Output _ping_usage(const std::string& bad) {
    Output o;
    o.code = 1;
    o.out = "Bad option " + bad +
            ".\r\n\r\nUsage: ping [-t] [-a] [-n count] [-l size] [-f] [-i TTL] [-v TOS]\r\n"
            "            [-r count] [-s count] [[-j host-list] | [-k host-list]]\r\n"
            "            [-w timeout] [-R] [-S srcaddr] [-c compartment] [-p]\r\n"
            "            [-4] [-6] target_name\r\n";
    return o;
}

// Carries its own sign, because the caller writes "time" directly before it: 0 gives "time<1ms"
// and 25 gives "time=25ms".
std::string _ms_text(int ms) { return ms < 1 ? "<1ms" : "=" + std::to_string(ms) + "ms"; }

}  // namespace

// Answers from the machine's host table; nothing is ever sent on the network.
Output ping_main(const std::string& argv0, const std::vector<std::string>& args) {
    int count = 4, wait = 4000, size = 32;
    std::string target;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is too short for an option and is taken as the target. When several targets
        // are given, the last one wins.
        bool opt = a.size() >= 2 && (a[0] == '-' || a[0] == '/');
        if (!opt) {
            target = a;
            continue;
        }
        std::string o = print_core::ascii_lower(a.substr(1));
        if (o == "4") continue;
        // An option that needs a value but stands last falls through to the usage text below,
        // which then names the option itself.
        if ((o == "n" || o == "w" || o == "l") && i + 1 < args.size()) {
            int v = 0;
            if (!_number(args[i + 1], v)) return _ping_usage(args[i + 1]);
            (o == "n" ? count : o == "w" ? wait : size) = v;
            ++i;
            continue;
        }
        return _ping_usage(a);
    }
    // Refusing a count of zero also protects the loss calculation, which divides by count.
    if (target.empty() || count < 1) return _ping_usage(target.empty() ? "(no target)" : "-n");

    // A read-only view: a ping changes nothing, so it neither waits for the lock nor
    // rewrites the machine (forty probes side by side would otherwise queue on it).
    auto root = find_root(argv0);
    // Without a machine the table stays empty: a name is then reported as not found, and an IPv4
    // address as not answering.
    std::map<std::string, Host> hosts;
    if (root) hosts = view_hosts(*root);
    Output o;
    if (!is_ipv4(target) && !hosts.count(target)) {
        o.out = "Ping request could not find host " + target + ". Please check the name and try again.\r\n";
        o.code = 1;
        return o;
    }
    // An IPv4 address missing from the table counts as down: the command runs normally and each
    // probe times out.
    Host h;
    h.state = "down";
    if (auto it = hosts.find(target); it != hosts.end()) h = it->second;
    // A slow host has a delay of at least 1 ms; other states use 0, which prints as "<1ms".
    int ms = h.state == "slow" ? std::max(h.ms, 1) : 0;
    // A slow host must answer before the wait is over: with 1500 ms it times out under -w 1000 and
    // answers under the default 4000. A host in state other_device answers here although
    // takes_print_jobs rejects it, so a ping alone doesn't show that a printer is there.
    bool answers = h.state == "up" || h.state == "other_device" || (h.state == "slow" && ms < wait);

    o.out = "\r\nPinging " + target + " with " + std::to_string(size) + " bytes of data:\r\n";
    for (int i = 0; i < count; ++i) {
        if (answers) {
            _sleep_ms(ms);
            o.out += "Reply from " + target + ": bytes=" + std::to_string(size) + " time" + _ms_text(ms) +
                     " TTL=128\r\n";
            // Probes start one second apart: after a 200 ms reply 800 ms remain. Nothing follows
            // the last reply, so there is no pause after it.
            if (i + 1 < count) _sleep_ms(1000 - ms);
        } else {
            // A lost probe costs the whole wait, so the defaults take 4 x 4000 ms = 16 seconds.
            _sleep_ms(wait);
            o.out += "Request timed out.\r\n";
        }
    }
    // The host's state is read once, so either all probes are answered or none, and the loss is 0%
    // or 100%.
    int received = answers ? count : 0;
    char stats[160];
    std::snprintf(stats, sizeof stats, "    Packets: Sent = %d, Received = %d, Lost = %d (%d%% loss),\r\n",
                  count, received, count - received, (count - received) * 100 / count);
    o.out += "\r\nPing statistics for " + target + ":\r\n" + stats;
    if (received) {
        o.out += "Approximate round trip times in milli-seconds:\r\n";
        // Each reply took the same time, so minimum, maximum and average are one number.
        o.out += "    Minimum = " + std::to_string(ms) + "ms, Maximum = " + std::to_string(ms) +
                 "ms, Average = " + std::to_string(ms) + "ms\r\n";
    }
    o.code = received ? 0 : 1;
    return o;
}

Output taskkill_main(const std::string& argv0, const std::vector<std::string>& args) {
    bool force = false;
    std::string image;
    Output o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Options are compared in upper case, while the error message quotes the argument as
        // typed. /T is accepted without effect, and an /IM with nothing after it is reported as
        // invalid.
        std::string a = print_core::ascii_upper(args[i]);
        if (a == "/F" || a == "-F") {
            force = true;
        } else if ((a == "/IM" || a == "-IM") && i + 1 < args.size()) {
            image = args[++i];
        } else if (a == "/T" || a == "-T") {
        } else {
            o.code = 1;
            o.err =
                "ERROR: Invalid argument/option - '" + args[i] + "'.\r\nType \"TASKKILL /?\" for usage.\r\n";
            return o;
        }
    }
    if (image.empty()) {
        o.code = 1;
        o.err =
            "ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified.\r\nType \"TASKKILL /?\" for "
            "usage.\r\n";
        return o;
    }
    auto root = find_root(argv0);
    // With no machine to look in, the answer is the same as for a process that is not running.
    if (!root) {
        o.code = 128;
        o.err = "ERROR: The process \"" + image + "\" not found.\r\n";
        return o;
    }
    bool spoolsv = same_name(image, "spoolsv.exe");
    bool isolation = same_name(image, "PrintIsolationHost.exe");
    // For an image that is neither of the two this holds the second number, but it is not printed,
    // because `running` is then false.
    long pid = spoolsv ? SPOOLSV_PID : ISOLATION_HOST_PID;
    transact(*root, [&](Machine& m) {
        // spoolsv.exe exists in any state but Stopped, also while the service is starting or
        // stopping; the isolation host exists just while the status is Running. The callback
        // returns false where it changed nothing and true where it did.
        bool running = (spoolsv && spooler_alive(m)) || (isolation && m.spooler.status == "Running");
        if (!running) {
            o.code = 128;
            o.err = "ERROR: The process \"" + image + "\" not found.\r\n";
            return false;
        }
        // Without /F neither process ends, and the machine stays as it was.
        if (!force) {
            o.code = 1;
            o.err = "ERROR: The process with PID " + std::to_string(pid) +
                    " could not be terminated.\r\nReason: This process can only be terminated forcefully "
                    "(with /F "
                    "option).\r\n";
            return false;
        }
        o.out = "SUCCESS: The process \"" + image + "\" with PID " + std::to_string(pid) +
                " has been terminated.\r\n";
        // Ending the isolation host leaves the spooler's state alone and adds a history line.
        if (isolation) {
            note(m, "taskkill " + image);
            return true;
        }
        force_end_spooler(m);
        return true;
    });
    return o;
}

Output xdg_open_main(const std::string& argv0, const std::vector<std::string>& args) {
    Output o;
    if (args.size() != 1) {
        o.code = 1;
        o.err = "xdg-open: unexpected argument count\nTry 'xdg-open --help' for more information.\n";
        return o;
    }
    // The scheme decides the outcome. Every request with one argument is noted in the history when
    // a machine is found, with or without a handler, and one without a handler then ends with code
    // 3.
    bool settings = print_core::starts_with(args[0], "ms-settings:");
    if (auto root = find_root(argv0)) {
        transact(*root, [&](Machine& m) {
            note(m, "shell open " + args[0] + (settings ? "" : " (no handler)"));
            return true;
        });
    }
    if (!settings) {
        o.code = 3;
        o.err = "xdg-open: no method available for opening '" + args[0] + "'\n";
    }
    return o;
}

}  // namespace winsim
