// Every scenario, read through the product's own read_state (and gather for the network
// printers): the facts come out as the scenario says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>

#include "clock.h"
#include "print_core/model/classify.h"
#include "print_core/model/facts.h"
#include "print_core/snapshot/gather.h"
#include "print_core/util/text.h"
#include "sim_fixture.h"
#include "snapshot.h"
#include "spool.h"

namespace {

using print_core::Facts;
using winsim_test::SimRootTest;

const print_core::Printer* printer(const Facts& f, const std::string& name) {
    for (const auto& p : f.printers)
        if (p.name == name) return &p;
    return nullptr;
}

const print_core::Printer* default_of(const Facts& f) {
    for (const auto& p : f.printers)
        if (p.default_) return &p;
    return nullptr;
}

std::int64_t folder_bytes(const std::filesystem::path& dir) {
    std::int64_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) n += static_cast<std::int64_t>(e.file_size());
    return n;
}

struct ScenarioCase {
    const char* scenario;
    std::function<void(const Facts&, const winsim::SimRoot&)> check;
};

void expect_running_office(const Facts& f) {
    ASSERT_TRUE(f.spooler);
    EXPECT_EQ(f.spooler->status, "Running");
    EXPECT_EQ(f.spooler->start, "Automatic");
    EXPECT_EQ(f.printer_err, "");
    EXPECT_EQ(f.job_err, "");
}

void expect_unreachable(const Facts& f, const char* status, const char* start) {
    ASSERT_TRUE(f.spooler);
    EXPECT_EQ(f.spooler->status, status);
    EXPECT_EQ(f.spooler->start, start);
    EXPECT_EQ(f.printer_err, winsim::SPOOLER_NOT_REACHABLE);
    EXPECT_TRUE(f.printers.empty());
    EXPECT_TRUE(f.jobs.empty());
    EXPECT_TRUE(f.ports.empty());
}

const std::vector<ScenarioCase> CASES = {
    {"healthy",
     [](const Facts& f, const winsim::SimRoot& r) {
         expect_running_office(f);
         ASSERT_EQ(f.printers.size(), 6u);
         EXPECT_EQ(f.printers[0].name, "EPSON L4160 Series");
         EXPECT_EQ(f.printers[0].status, "Normal");
         EXPECT_EQ(f.printers[0].port, "USB001");
         EXPECT_EQ(f.printers[0].type, "Local");
         EXPECT_TRUE(f.printers[0].default_);
         EXPECT_EQ(print_core::physical_printers(f).size(), 2u);
         EXPECT_EQ(f.ports.size(), 9u);
         EXPECT_TRUE(f.jobs.empty());
         EXPECT_EQ(f.spool_files, 0);
         EXPECT_EQ(f.spool_dir, print_core::path_u8(r.spool_dir()));
         EXPECT_EQ(f.legacy_default, 1);
         EXPECT_EQ(f.device, "EPSON L4160 Series,winspool,Ne00:");
         EXPECT_EQ(f.crashes, 0);  // the crash in the log is another service's
         EXPECT_EQ(f.crash_last, "");
     }},
    {"stuck_queue",
     [](const Facts& f, const winsim::SimRoot& r) {
         expect_running_office(f);
         ASSERT_EQ(f.jobs.size(), 2u);
         EXPECT_EQ(f.jobs[0].printer, "EPSON L4160 Series");
         EXPECT_EQ(f.jobs[0].doc, "季報表.xlsx");
         EXPECT_EQ(f.jobs[0].status, "Error, Printing");
         EXPECT_NEAR(static_cast<double>(f.jobs[0].age), 1500, 10);
         EXPECT_EQ(f.jobs[0].submitted.size(), 16u);  // yyyy-MM-dd HH:mm
         EXPECT_EQ(f.jobs[1].status, "");
         EXPECT_EQ(print_core::stuck_jobs(f).size(), 2u);
         EXPECT_EQ(f.spool_files, 6);
         EXPECT_EQ(f.spool_bytes, folder_bytes(r.spool_dir()));
     }},
    {"spooler_disabled",
     [](const Facts& f, const winsim::SimRoot&) { expect_unreachable(f, "Stopped", "Disabled"); }},
    {"spooler_stopped",
     [](const Facts& f, const winsim::SimRoot&) {
         expect_unreachable(f, "Stopped", "Automatic");
         EXPECT_EQ(f.spool_files, 2);  // the waiting job's files are still there
     }},
    {"hung_spooler",
     [](const Facts& f, const winsim::SimRoot&) {
         ASSERT_TRUE(f.spooler);
         EXPECT_EQ(f.spooler->status, "Running");
         EXPECT_EQ(f.printer_err, "The remote procedure call failed.");
         EXPECT_EQ(f.printer_err_id, "HRESULT 0x800706be,Get-Printer");
         EXPECT_TRUE(f.printers.empty());
         EXPECT_EQ(f.spool_files, 2);
     }},
    // The shared printers' servers are out of reach: their queues are unknown, and that is
    // no queue error of this PC.
    {"print_server_down",
     [](const Facts& f, const winsim::SimRoot&) {
         expect_running_office(f);
         ASSERT_EQ(f.printers.size(), 4u);
         EXPECT_FALSE(f.printers[0].unanswered);
         EXPECT_EQ(f.printers[1].name, "\\\\FILESRV01\\HP LaserJet 3F");
         EXPECT_EQ(f.printers[1].type, "Connection");
         EXPECT_TRUE(f.printers[1].unanswered);
         EXPECT_TRUE(f.printers[2].unanswered);
         EXPECT_FALSE(f.printers[3].unanswered);
         EXPECT_EQ(print_core::physical_printers(f).size(), 3u);  // the copier's XPS driver is no writer
     }},
    {"paused_offline",
     [](const Facts& f, const winsim::SimRoot&) {
         const auto* p = printer(f, "EPSON L4160 Series");
         ASSERT_TRUE(p);
         EXPECT_EQ(p->status, "Paused");
         EXPECT_TRUE(p->offline);
         ASSERT_EQ(f.jobs.size(), 1u);
         EXPECT_EQ(f.jobs[0].status, "");
     }},
    {"resume_denied",
     [](const Facts& f, const winsim::SimRoot&) {
         EXPECT_EQ(printer(f, "EPSON L4160 Series")->status, "Paused");
     }},
    {"pdf_default",
     [](const Facts& f, const winsim::SimRoot&) {
         ASSERT_TRUE(default_of(f));
         EXPECT_EQ(default_of(f)->name, "Microsoft Print to PDF");
         EXPECT_TRUE(print_core::is_virtual(*default_of(f)));
         EXPECT_EQ(f.legacy_default, 0);
         EXPECT_EQ(print_core::physical_printers(f).size(), 1u);
     }},
    {"usb_unplugged",
     [](const Facts& f, const winsim::SimRoot&) {
         EXPECT_EQ(printer(f, "EPSON L4160 Series")->status, "Offline");
     }},
    {"paper_jam",
     [](const Facts& f, const winsim::SimRoot&) {
         EXPECT_EQ(printer(f, "EPSON L4160 Series")->status, "PaperJam");
     }},
    {"no_physical",
     [](const Facts& f, const winsim::SimRoot&) {
         EXPECT_EQ(f.printers.size(), 4u);
         EXPECT_TRUE(print_core::physical_printers(f).empty());
         EXPECT_EQ(f.printer_err, "");
     }},
    {"spooler_crashes",
     [](const Facts& f, const winsim::SimRoot&) {
         EXPECT_EQ(f.crashes, 3);  // the one of ten days ago and the other service's are not counted
         auto newest = winsim::now() - std::chrono::seconds(static_cast<long long>(0.2 * 86400));
         EXPECT_EQ(f.crash_last, winsim::local_text(newest, true));
     }},
    {"large_office",
     [](const Facts& f, const winsim::SimRoot&) {
         expect_running_office(f);
         EXPECT_EQ(f.printers.size(), 300u);
         EXPECT_EQ(f.jobs.size(), 3000u);
         int network = 0;
         for (const auto& p : f.ports) network += !p.host.empty();
         EXPECT_EQ(network, 40);
         EXPECT_EQ(f.spool_files, 6000);
     }},
    {"demo",
     [](const Facts& f, const winsim::SimRoot&) {
         expect_running_office(f);
         EXPECT_FALSE(f.jobs.empty());
     }},
    // A print server that is down: its connection runs out of the snapshot's bound and is
    // named; Win32_Printer, which opens it too, runs out as well; this PC's own reads answer.
    {"dead_server_slow",
     [](const Facts& f, const winsim::SimRoot&) {
         expect_running_office(f);
         EXPECT_EQ(f.spooler_probe, print_core::SpoolerProbe::answered);
         const auto* hp = printer(f, "\\\\PRINTSRV01\\HP LaserJet 4F");
         ASSERT_TRUE(hp);
         EXPECT_TRUE(hp->unanswered);
         EXPECT_EQ(hp->driver, "") << "its own data is read from the server too";
         const auto* slow = print_core::slow_read(f, print_core::SlowRead::Kind::connection, hp->name);
         ASSERT_TRUE(slow);
         EXPECT_EQ(slow->secs, print_core::SHARED_WAIT_SECS);
         EXPECT_TRUE(print_core::slow_read(f, print_core::SlowRead::Kind::cim));
         EXPECT_FALSE(print_core::slow_read(f, print_core::SlowRead::Kind::printers));
         EXPECT_EQ(default_of(f), nullptr) << "Win32_Printer ran out: the default is unknown";
         ASSERT_EQ(f.jobs.size(), 1u);
     }},
    // PRINTER_STATUS_SERVER_OFFLINE has no name in the cmdlet's enumeration: a number.
    {"server_offline_state",
     [](const Facts& f, const winsim::SimRoot&) {
         expect_running_office(f);
         EXPECT_EQ(printer(f, "\\\\FILESRV03\\Kyocera TASKalfa 2553ci")->status, "33554432");
         EXPECT_EQ(printer(f, "EPSON L4160 Series")->status, "67108864");
         EXPECT_EQ(print_core::status_flags("33554432"), std::vector<std::string>{"ServerOffline"});
         EXPECT_TRUE(f.slow_reads.empty());
     }},
    // The crash events name the spooler in the system's language; its key name counts.
    {"zh_tw_events",
     [](const Facts& f, const winsim::SimRoot&) {
         expect_running_office(f);
         EXPECT_EQ(f.crashes, 2);  // not the other service's, not the one of nine days ago
     }},
    {"stuck_paused",
     [](const Facts& f, const winsim::SimRoot&) {
         expect_running_office(f);
         ASSERT_FALSE(f.printers.empty());
         EXPECT_EQ(f.printers[0].name, "EPSON L4160 Series");
         EXPECT_EQ(print_core::status_flags(f.printers[0].status).front(), "Paused");
         EXPECT_TRUE(f.printers[0].default_);
         EXPECT_FALSE(f.jobs.empty());
         EXPECT_TRUE(print_core::stuck_jobs(f).empty()) << "they wait for the paused printer";
     }},
};

class Scenarios : public SimRootTest, public ::testing::WithParamInterface<ScenarioCase> {};

TEST_P(Scenarios, ReadStateGivesTheScenariosFacts) {
    const auto& c = GetParam();
    const auto& r = init(c.scenario);
    auto read = print_core::read_state(sys, 30);
    ASSERT_TRUE(read.facts) << read.error;
    EXPECT_EQ(read.error, "");
    c.check(*read.facts, r);
    EXPECT_EQ(transcript_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(All, Scenarios, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.scenario); });

TEST_F(SimRootTest, EveryScenarioIsCoveredAbove) {
    for (const auto& s : winsim::list_scenarios()) {
        // constrained_language reads no facts at all: scripts_test covers it. The other
        // account's PC and the service manager's restart have test programs of their own
        // (other_user_test, auto_restart_e2e_test).
        bool covered = s.name.rfind("network_", 0) == 0 || s.name == "hung_spooler_timeout" ||
                       s.name == "constrained_language" || s.name == "elevated_other_user" ||
                       s.name == "spooler_auto_restart";
        for (const auto& c : CASES) covered = covered || s.name == c.scenario;
        EXPECT_TRUE(covered) << s.name << " has no end-to-end case";
        EXPECT_FALSE(s.summary.empty()) << s.name;
    }
}

// A query that sleeps as a whole (PowerShell stuck before its first read) runs into the
// caller's time-out.
TEST_F(SimRootTest, HungSnapshotQueryRunsIntoTheCallersTimeOut) {
    const auto& r = init("healthy");
    winsim::transact(r, [](winsim::Machine& m) {
        m.faults.hung = "snapshot";
        return true;
    });
    auto read = print_core::read_state(sys, 2);
    EXPECT_FALSE(read.facts);
    EXPECT_EQ(read.error, "逾時（超過 2 秒沒有回應）");
}

// A spooler that answers no call: the query's own probe ends it, well inside the caller's
// bound, and every read it stopped is named.
TEST_F(SimRootTest, SpoolerThatNeverAnswersIsNamedByTheProbe) {
    const auto& r = init("hung_spooler_timeout");
    winsim::transact(r, [](winsim::Machine& m) {
        m.faults.time_scale = 0.1;
        return true;
    });
    auto read = print_core::read_state(sys, 30);
    ASSERT_TRUE(read.facts) << read.error;
    const Facts& f = *read.facts;
    EXPECT_EQ(f.spooler_probe, print_core::SpoolerProbe::no_answer);
    EXPECT_EQ(f.printer_err, "");
    EXPECT_TRUE(f.printers.empty());
    for (auto kind : {print_core::SlowRead::Kind::printers, print_core::SlowRead::Kind::jobs, print_core::SlowRead::Kind::cim})
        EXPECT_TRUE(print_core::slow_read(f, kind)) << print_core::slow_read_name(kind);
    EXPECT_EQ(f.spool_files, 2) << "the spool folder is no call to the spooler";
}

// A PC in UTC+8: a document sent 25 minutes ago is 25 minutes old, not eight hours and 25.
TEST_F(SimRootTest, JobAgeIsRightInUtcPlusEight) {
#ifdef _WIN32
    GTEST_SKIP() << "the C run-time reads TZ once per process";
#endif
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    print_core::platform::set_env("TZ", "CST-8");  // POSIX form of UTC+8
    ::tzset();
    init("stuck_queue");
    auto read = print_core::read_state(sys, 30);
    if (before)
        print_core::platform::set_env("TZ", saved);
    else
        print_core::platform::unset_env("TZ");
    ::tzset();
    ASSERT_TRUE(read.facts) << read.error;
    ASSERT_FALSE(read.facts->jobs.empty());
    EXPECT_NEAR(static_cast<double>(read.facts->jobs[0].age), 1500, 10);
}

// Network printers through gather: TCP to the print ports, then ping, all on 127.x only.
TEST_F(SimRootTest, NetworkPrinterDownIsUnreachable) {
    init("network_down");
    Facts f = print_core::gather(sys);
    ASSERT_EQ(f.reach.count("Brother HL-L3270CDW series"), 1u);
    EXPECT_FALSE(f.reach["Brother HL-L3270CDW series"].ok);
    EXPECT_EQ(f.reach["Brother HL-L3270CDW series"].reason, "127.0.0.21 沒有回應");
}

TEST_F(SimRootTest, NetworkPrinterThatOnlyAnswersPingSlowlyIsReachable) {
    init("network_slow");
    Facts f = print_core::gather(sys);
    ASSERT_EQ(f.reach.count("Brother HL-L3270CDW series"), 1u);
    EXPECT_TRUE(f.reach["Brother HL-L3270CDW series"].ok);
}

}  // namespace
