/*
 * Checks how the printers, ports and jobs of one snapshot are classified: status text becomes
 * flags, printers are told virtual from physical, ports get a kind, and jobs get a state. Table
 * tests feed one row at a time and print that row's inputs on failure, so a new rule can usually
 * be covered by a new row. Job tests build a Facts record by hand and vary the job's words and
 * age, later beside the printer's status and reach. The tests share no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include "print_core/model/classify.h"
#include "shared/sample_facts.h"

namespace {

using namespace print_core;
using Flags = std::vector<std::string>;

// The text is cut at commas, the pieces are trimmed of spaces, tabs and line breaks, and blank
// pieces are dropped. " , ,TonerLow ," splits into blank, blank, TonerLow and blank, which leaves
// one flag.
TEST(StatusFlags, Table) {
    const std::vector<std::pair<std::string, Flags>> table = {
        {"Paused, Offline", {"Paused", "Offline"}},
        {"", {}},
        {"Normal,", {"Normal"}},           // no empty last flag
        {" , ,TonerLow ,", {"TonerLow"}},  // blanks and empty pieces
        {"Error,PaperJam", {"Error", "PaperJam"}},
        {"\tPaused\r\n", {"Paused"}},
    };
    for (const auto& [status, flags] : table) EXPECT_EQ(status_flags(status), flags) << status;
}

struct PrinterCase {
    const char* port;
    const char* driver;
    const char* name;
    bool is_virtual;
};

// Port, driver and name can each decide alone: "PORTPROMPT:" does so with an empty driver and the
// name "x", the XPS writer's driver does so on USB003, and a fax name does so on a LaserJet.
// "Office FAX" and "Office Fax" both match, so case does not count there.
TEST(IsVirtual, Table) {
    const PrinterCase table[] = {
        {"PORTPROMPT:", "", "x", true},
        {"nul:", "Send to Microsoft OneNote 16 Driver", "OneNote", true},
        {"FOXIT_Evernote:", "", "Print to Evernote", true},
        {"PORTPROMPT:", "Microsoft Print To PDF", "Microsoft Print to PDF", true},
        {"USB001", "EPSON L4160 Series", "EPSON L4160 Series", false},
        {"BRWC8940257456A", "Brother HL-L3270CDW series", "Brother", false},
        {"USB002", "HP LaserJet", "Office FAX", true},  // the name alone decides
        {"IP_10.0.0.5", "Canon Generic Plus PCL6", "Canon", false},
        {"xpsport:", "", "x", true},
        {"PDFCreator:", "", "x", true},
        {"FILE", "", "x", false},  // whole-name match only
        // Only the XPS document writer is virtual; copiers with XPS drivers print on paper.
        {"PORTPROMPT:", "Microsoft XPS Document Writer v4", "Microsoft XPS Document Writer", true},
        {"USB003", "Microsoft XPS Document Writer v4", "My Writer", true},
        {"IP_10.0.0.7", "Canon iR-ADV C5535 PCL6 XPS", "Canon iR-ADV C5535", false},
        {"IP_10.0.0.8", "Microsoft XPS Class Driver", "Konica Minolta bizhub C300i", false},
        {"WSD-77", "KONICA MINOLTA C300i Series XPS", "Copier 3F XPS", false},
        {"USB004", "HP LaserJet", "Office Fax", true},
    };
    for (const PrinterCase& c : table) {
        Printer p;
        p.port = c.port;
        p.driver = c.driver;
        p.name = c.name;
        EXPECT_EQ(is_virtual(p), c.is_virtual) << c.port << " / " << c.driver << " / " << c.name;
    }
}

struct KindCase {
    const char* port;
    const char* type;
    const char* kind;
};

// A share is recognised before the port's own kind: a type of "connection" in either case makes
// even USB001 shared, and a name starting with two backslashes is shared even when the type says
// Local.
TEST(PortKind, Table) {
    // A port record makes a network port only through its host. BRW1 has one, while LPT1: has a
    // record with an empty host and stays local. The order of the two IP_1 records matters,
    // because swapping them would leave the empty host as the one that counts.
    const PortMap ports =
        port_map({Port{"BRW1", "BRW1", 0, ""}, Port{"IP_1", "", 0, ""}, Port{"IP_1", "10.0.0.1", 9100, "RAW"},
                  Port{"USB009", "10.0.0.9", 0, ""}, Port{"LPT1:", "", 0, ""}});
    const KindCase table[] = {
        {"USB001", "Local", "usb"},        {"usb002", "Local", "usb"},
        {"DOT4_001", "Local", "usb"},      {"USB009", "Local", "usb"},    // the name decides before the host
        {"BRW1", "Local", "network"},      {"IP_1", "Local", "network"},  // the later of two records counts
        {"brw1", "Local", "local"},                                       // lookups are by exact name
        {"WSD-1234", "Local", "wsd"},      {"\\\\PC\\HP", "Connection", "shared"},
        {"\\\\PC\\HP", "Local", "shared"}, {"USB001", "connection", "shared"},
        {"LPT1:", "Local", "local"},       {"IP_9.9.9.9", "Local", "local"},  // no port record
    };
    for (const KindCase& c : table) {
        Printer p;
        p.port = c.port;
        p.type = c.type;
        EXPECT_EQ(port_kind(p, ports), c.kind) << c.port << " / " << c.type;
    }
}

struct JobCase {
    const char* status;
    std::int64_t age;
    bool stuck;
};

// An error word makes a job stuck at any age, even -1, which stands for no submission time.
// Without one, age in seconds decides: Deleting is stuck from 60, other work from 300, so 59 and
// 299 are the last values that pass.
TEST(StuckJobs, Table) {
    const JobCase table[] = {
        {"Error, Printing", 30, true}, {"", 900, true},
        {"Spooling", 10, false},       {"Deleting", 59, false},
        {"Deleting", 60, true},        {"Spooling", 300, true},
        {"Spooling", 299, false},      {"Printing", -1, false},
        {"Deleting", 0, false},        {"Blocked", -1, true},
        {"PAPEROUT", 1, true},         {"User Intervention", 1, false},  // the word must stand unbroken
        {"UserIntervention", 1, true}, {"Offline", 1, true},
        {"Restart", 1, true},
    };
    for (const JobCase& c : table) {
        Facts f;
        // The job names printer "P", but no printer record exists, so nothing on the printer's
        // side can explain the job and its own words and age decide.
        f.jobs = {Job{"P", "doc", c.status, "", c.age}};
        EXPECT_EQ(stuck_jobs(f).size(), c.stuck ? 1u : 0u) << c.status << " @ " << c.age;
    }
}

// One rule for waiting and stuck: the printer's state first, then the job's words, then its
// age, and age never on a printer at work.
struct StateCase {
    const char* why;
    const char* printer_status;
    const char* job_status;
    std::int64_t age;
    JobState state;
};

// Finished jobs come out as done even on an offline printer, so that check must win over the
// printer's state. A printer that cannot print then holds its jobs as waiting, whatever their
// words. TonerLow is not such a state, but NoToner is. On a printer at work age is ignored, so
// 3600 seconds stays queued, while an error word still gives stuck.
TEST(JobStates, PrinterSideCausesHoldWhateverTheJobSays) {
    const StateCase table[] = {
        {"unplugged USB printer: Windows marks its job in error", "Offline", "Error, Offline", 900, JobState::waiting},
        {"paper jam", "PaperJam", "Error, Printing", 900, JobState::waiting},
        {"out of paper", "PaperOut", "PaperOut", 900, JobState::waiting},
        {"paused queue", "Paused", "Error", 900, JobState::waiting},
        {"door open", "DoorOpen", "", 900, JobState::waiting},
        {"no toner", "NoToner", "", 900, JobState::waiting},
        {"server offline", "ServerOffline", "Error", 900, JobState::waiting},
        {"low toner still prints: an old job is stuck", "TonerLow", "", 900, JobState::stuck},
        {"in error on a ready printer", "Normal", "Error, Printing", 30, JobState::stuck},
        {"printed and retained", "Normal", "Printed, Retained", 86400, JobState::done},
        {"retained on a printer in error too", "Offline", "Printed, Retained", 86400, JobState::done},
        {"complete", "Normal", "Complete", 900, JobState::done},
        {"a long job on a printer at work", "Printing", "Printing", 3600, JobState::queued},
        {"waiting behind it", "Busy", "", 3600, JobState::queued},
        {"warming up", "WarmingUp", "", 900, JobState::queued},
        {"IoActive in any case", "IOActive", "Spooling", 900, JobState::queued},
        {"an error word still counts on a printer at work", "Printing", "Error, Printing", 30, JobState::stuck},
        {"deleting for a minute", "Normal", "Deleting", 60, JobState::stuck},
        {"deleting for a moment", "Normal", "Deleting", 59, JobState::queued},
        {"paused by its owner", "Normal", "Paused", 3600, JobState::waiting},
        {"old and nothing explains it", "Normal", "", 300, JobState::stuck},
        {"just sent", "Normal", "Spooling", 299, JobState::queued},
    };
    for (const StateCase& c : table) {
        // The job finds its printer by the name "P". No port record or reach entry is given, so
        // the status text is what varies on the printer's side.
        Facts f;
        Printer p;
        p.name = "P";
        p.status = c.printer_status;
        p.port = "USB001";
        f.printers = {p};
        f.jobs = {Job{"P", "doc", c.job_status, "", c.age}};
        EXPECT_EQ(job_states(f), std::vector<JobState>{c.state}) << c.why;
    }
}

// Three separate signs put a printer out of reach: a failed reach entry, the unanswered flag and
// the offline flag. Without them these jobs would be stuck, two by their error word and the third
// by its age of 900 seconds.
TEST(JobStates, OutOfReachHolds) {
    Facts f;
    Printer net;
    net.name = "Net";
    net.port = "IP_1";
    Printer shared;
    shared.name = "\\\\SRV\\HP";
    shared.port = shared.name;
    shared.type = "Connection";
    shared.unanswered = true;
    Printer work_offline;
    work_offline.name = "W";
    work_offline.offline = true;
    f.printers = {net, shared, work_offline};
    f.ports = {Port{"IP_1", "10.0.0.9", 9100, "RAW"}};
    // Reach is keyed by the printer's name, not by its port IP_1.
    f.reach["Net"] = ReachResult{false, "沒有回應"};
    f.jobs = {Job{"Net", "a", "Error, Printing", "", 900}, Job{"\\\\SRV\\HP", "b", "Error", "", 900},
              Job{"W", "c", "", "", 900}};
    EXPECT_EQ(job_states(f), (std::vector<JobState>{JobState::waiting, JobState::waiting, JobState::waiting}));
    f.reach["Net"] = ReachResult{true, ""};
    EXPECT_EQ(job_states(f)[0], JobState::stuck) << "a job in error on a printer that answers";
}

// Two documents are written out and the total follows, so three jobs give two titles and a count
// of 3. A line break inside a title becomes a space, which keeps the sentence on one line.
// Printers are listed once, in order of first appearance, although HP has two jobs.
TEST(JobStates, DocumentsAreNamedWithTheirPrinters) {
    std::vector<Job> jobs = {Job{"EPSON L4160 Series", "報價單.pdf", "", "", 1},
                             Job{"HP", "a\nb", "", "", 1}, Job{"HP", "c", "", "", 1}};
    EXPECT_EQ(describe_documents({jobs[0]}), "「報價單.pdf」（EPSON L4160 Series）");
    EXPECT_EQ(describe_documents(jobs), "「報價單.pdf」（EPSON L4160 Series）、「a b」（HP）等 3 份");
    EXPECT_EQ(describe_names({"A", "B", "C", "D"}, 2), "A、B 等 4 台");
    EXPECT_EQ(printers_of(jobs), (std::vector<std::string>{"EPSON L4160 Series", "HP"}));
}

TEST(StuckJobs, KeepSnapshotOrder) {
    Facts f;
    // Job a is stuck by its error word and c by its age, 400 being past the limit of 300. Job b,
    // at 1 second, falls out between them without disturbing the order.
    f.jobs = {Job{"P", "a", "Error", "", 1}, Job{"P", "b", "Spooling", "", 1}, Job{"Q", "c", "", "", 400}};
    const auto stuck = stuck_jobs(f);
    ASSERT_EQ(stuck.size(), 2u);
    EXPECT_EQ(stuck[0].doc, "a");
    EXPECT_EQ(stuck[1].doc, "c");
}

TEST(Printers, PhysicalAndDefaultKeepSnapshotOrder) {
    Facts f;
    EXPECT_TRUE(physical_printers(f).empty());
    EXPECT_FALSE(default_printer(f));

    f.printers = {sample::pdf(true), sample::usb("A"), sample::usb("B", "Normal", true),
                  sample::usb("C", "Normal", true)};
    const auto physical = physical_printers(f);
    ASSERT_EQ(physical.size(), 3u);
    EXPECT_EQ(physical[0].name, "A");
    EXPECT_EQ(physical[2].name, "C");
    // The first flagged printer, virtual or not.
    ASSERT_TRUE(default_printer(f));
    EXPECT_EQ(default_printer(f)->name, "Microsoft Print to PDF");

    // Erasing the PDF printer moves A, B and C to indexes 0, 1 and 2. B is now the first flagged
    // printer, and the next step clears the flags of B and C by those new indexes.
    f.printers.erase(f.printers.begin());
    EXPECT_EQ(default_printer(f)->name, "B");
    f.printers[1].default_ = f.printers[2].default_ = false;
    EXPECT_FALSE(default_printer(f));
}

}  // namespace
