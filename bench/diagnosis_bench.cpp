// Times one check's work on the window side for large snapshots: read the marker line,
// evaluate, and write every printer line. Run a Release build:
//   cmake --build build-rel --target diagnosis_bench && build-rel/bench/diagnosis_bench
// Goals: 1,000 printers within 10 ms, and linear growth: instructions(1000) / instructions(100)
// <= 11. Growth is judged on instruction counts, which the machine's load does not move: the
// bench runs itself as `diagnosis_bench --once N` (one check of N printers and nothing else)
// under valgrind's callgrind when valgrind is at hand, else falls back to processor time.
//   valgrind --tool=callgrind build-rel/bench/diagnosis_bench --once 1000
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/diagnosis/report.h"
#include "print_core/model/facts.h"
#include "print_core/snapshot/gather.h"

namespace {

using namespace print_core;

constexpr int NETWORK_PORTS = 4;
constexpr int JOBS_PER_PRINTER = 10;

// N printers with ten jobs each; every fifth printer sits on one of a few network ports.
std::string snapshot_line(int printers) {
    Facts f;
    f.spooler = Spooler{"Running", "Automatic"};
    f.ports.push_back(Port{"USB001", "", 0, ""});
    for (int k = 0; k < NETWORK_PORTS; ++k) {
        const std::string host = "127.0.0." + std::to_string(10 + k);
        f.ports.push_back(Port{"IP_" + host, host, 9100, "RAW"});
    }
    for (int i = 0; i < printers; ++i) {
        Printer p;
        p.name = "印表機 " + std::to_string(i);
        p.status = i % 7 == 0 ? "Paused" : (i % 11 == 0 ? "TonerLow" : "Normal");
        p.port = i % 5 == 0 ? f.ports[1 + i % NETWORK_PORTS].name : "USB001";
        p.driver = "Generic Driver " + std::to_string(i % 3);
        p.type = "Local";
        p.default_ = i == 0;
        f.printers.push_back(p);
        for (int j = 0; j < JOBS_PER_PRINTER; ++j)
            f.jobs.push_back(Job{p.name, "文件 " + std::to_string(j) + ".pdf",
                                 j % 4 == 0 ? "Error, Printing" : "Spooling", "2026-11-05 09:00",
                                 10 + j * 40});
    }
    f.spool_files = printers * JOBS_PER_PRINTER * 2;
    f.spool_bytes = f.spool_files * 40960LL;
    auto j = facts_to_json(f);
    j.erase("read_err");  // gathering adds these two; the script does not write them
    j.erase("reach");
    return "WARNING: sample line before the marker\r\n" + std::string(MARKER) + j.dump() + "\r\n";
}

// One check: parse, add the probe results as gathering would, judge, write the list.
std::size_t one_check(const std::string& output) {
    StateRead r = parse_state_output(output);
    Facts& f = *r.facts;
    for (const Printer& p : f.printers)
        if (p.port.starts_with("IP_"))
            f.reach[p.name] = ReachResult{p.name.size() % 2 == 0, "127.0.0.10 沒有回應"};
    const Evaluation e = evaluate(f);
    const std::vector<std::string> lines = printer_lines(f);
    return e.verdict.size() + lines.size() + e.checks.size();
}

struct Timing {
    double min_ms;     // wall clock, least disturbed run
    double median_ms;  // wall clock
    double cpu_ms;     // median processor time: the measure the goals are judged on
};

// The machine is shared: on a busy one a run of several ms is preempted again and again, so
// the goals are judged on processor time, the cost of the work itself; wall times are shown too.
Timing measure(const std::string& output, int reps) {
    std::vector<double> wall, cpu;
    std::size_t sink = 0;
    for (int i = 0; i < reps; ++i) {
        const std::clock_t c0 = std::clock();
        const auto t0 = std::chrono::steady_clock::now();
        sink += one_check(output);
        const auto t1 = std::chrono::steady_clock::now();
        const std::clock_t c1 = std::clock();
        wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        cpu.push_back(1000.0 * static_cast<double>(c1 - c0) / CLOCKS_PER_SEC);
    }
    if (sink == 0) std::puts("");  // keeps the work from being optimised away
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall.front(), wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// Instructions of `diagnosis_bench --once N` (the one check minus the process's own start,
// `--once 0`), counted by callgrind; none when valgrind cannot be run.
std::optional<double> instructions_of(const std::string& self, int printers) {
    const std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null \"" + self +
                                "\" --once " + std::to_string(printers) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (pclose(pipe) != 0) return std::nullopt;
    // "==123== Collected : 123456789"
    const std::size_t at = out.find("Collected : ");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(out.c_str() + at + 12, nullptr);
}

std::optional<double> instructions(const std::string& self, int printers) {
    const std::optional<double> with = instructions_of(self, printers);
    const std::optional<double> without = instructions_of(self, 0);
    if (!with || !without || *with <= *without) return std::nullopt;
    return *with - *without;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        const std::string output = snapshot_line(std::atoi(argv[2]));
        return one_check(output) > 0 ? 0 : 1;
    }
    const int sizes[] = {10, 100, 1000};
    Timing t[3] = {};
    for (int k = 0; k < 3; ++k) {
        const std::string output = snapshot_line(sizes[k]);
        measure(output, 3);  // warm-up
        t[k] = measure(output, sizes[k] >= 1000 ? 41 : 201);
        std::printf(
            "%5d printers (%5d jobs, %7zu bytes of JSON): min %7.3f ms, median %7.3f ms, cpu %7.3f ms\n",
            sizes[k], sizes[k] * JOBS_PER_PRINTER, output.size(), t[k].min_ms, t[k].median_ms, t[k].cpu_ms);
    }
    const std::optional<double> i100 = instructions(argv[0], 100), i1000 = instructions(argv[0], 1000);
    double ratio = t[2].cpu_ms / t[1].cpu_ms;
    if (i100 && i1000) {
        ratio = *i1000 / *i100;
        std::printf("instructions: 100 printers %.0f, 1000 printers %.0f (callgrind, --once)\n", *i100, *i1000);
    } else {
        std::printf("instructions: valgrind not at hand, growth judged on processor time\n");
    }
    const bool linear = ratio <= 11.0;
    const bool fast = t[2].cpu_ms <= 10.0;
    std::printf("%s(1000) / %s(100) = %.2f (goal <= 11): %s\n", i100 && i1000 ? "instructions" : "time",
                i100 && i1000 ? "instructions" : "time", ratio, linear ? "ok" : "TOO SLOW");
    std::printf("1000 printers: %.3f ms cpu, %.3f ms wall median (goal <= 10 ms): %s\n", t[2].cpu_ms,
                t[2].median_ms, fast ? "ok" : "TOO SLOW");
    return linear && fast ? 0 : 1;
}
