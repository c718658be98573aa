// `winsim set`: the changes a person makes while playing the printer side, as the tool then
// reads them.
#include <gtest/gtest.h>

#include "cli.h"
#include "print_core/model/facts.h"
#include "print_core/snapshot/gather.h"
#include "print_core/util/text.h"
#include "sim_fixture.h"
#include "snapshot.h"
#include "spool.h"

namespace {

using print_core::contains;
using winsim::apply_set;
using winsim_test::SimRootTest;

// The tests change this printer by name and then look at printers[0], so it has to be spelled as
// in the scenarios and come first among the printers read back.
const std::string EPSON = "EPSON L4160 Series";

// Reads the simulated PC through the product's own snapshot. A failed read is reported with its
// error and gives empty Facts; ASSERT_TRUE cannot be used here because it needs a function that
// returns void.
print_core::Facts read(const print_core::System& sys) {
    auto r = print_core::read_state(sys, 30);
    EXPECT_TRUE(r.facts) << r.error;
    return r.facts ? *r.facts : print_core::Facts{};
}

TEST_F(SimRootTest, ClearingAJamPrintsTheJobItHeld) {
    const auto& r = init("paper_jam");
    apply_set(r, {"job", "add", EPSON, "合約.pdf"});
    auto jobs = winsim::list_spool(r.spool_dir()).jobs;
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, "Error, Printing") << "a jammed printer holds the job in error";

    // The answer starts with the printer's new state and ends with the number of jobs let go, here
    // the one added above.
    auto said = apply_set(r, {"printer", EPSON, "unjam"});
    EXPECT_EQ(said.front(), "\"" + EPSON + "\": Normal, default");
    EXPECT_EQ(said.back(), "1 waiting job(s) printed");
    EXPECT_TRUE(winsim::list_spool(r.spool_dir()).jobs.empty());
    EXPECT_EQ(read(sys).printers[0].status, "Normal");
}

TEST_F(SimRootTest, PlayingThePrinterSideShowsInTheSnapshot) {
    const auto& r = init("healthy");
    // The words act on one printer in a single call. The status read back lists Offline before
    // TonerLow, although toner-low was given first.
    apply_set(r, {"printer", EPSON, "unplug", "toner-low", "offline"});
    apply_set(r, {"spooler", "manual"});
    apply_set(r, {"crash", "add", "days_ago=1"});
    apply_set(r, {"registry", "legacy=0"});
    apply_set(r, {"job", "add", EPSON, "old.docx", "status=Error, Printing", "age=900"});
    auto f = read(sys);
    EXPECT_EQ(f.printers[0].status, "Offline, TonerLow");
    EXPECT_TRUE(f.printers[0].offline);
    EXPECT_EQ(f.spooler->start, "Manual");
    EXPECT_EQ(f.crashes, 1);
    EXPECT_EQ(f.legacy_default, 0);
    ASSERT_EQ(f.jobs.size(), 1u);
    // Anything from 890 to 910 passes, which leaves room for the time between adding the job and
    // reading it.
    EXPECT_NEAR(static_cast<double>(f.jobs[0].age), 900, 10);

    // This comes last because the printers can no longer be read once the spooler is stopped. Only
    // the running state changes: the start type stays at the Manual set above.
    apply_set(r, {"spooler", "stopped"});
    EXPECT_EQ(read(sys).printer_err, winsim::SPOOLER_NOT_REACHABLE);
    EXPECT_TRUE(contains(winsim::show_text(r), "Print Spooler     Stopped, start type Manual"));
}

TEST_F(SimRootTest, SetRefusesWhatItDoesNotKnow) {
    const auto& r = init("healthy");
    const std::vector<std::vector<std::string>> bad = {
        {"printer", "No Such", "jam"},   // unknown printer
        {"printer", EPSON, "+Jammed"},   // unknown status flag
        {"host", "192.168.1.50", "up"},  // only 127.x addresses
        {"port", "IP_127.0.0.20", "host=10.0.0.5"},
        {"spooler", "sideways"},
        {"job", "remove", "999"},
        {"leftover", "../escape.txt"},
        {"gadget"},
    };
    // The whole machine is compared as JSON, so a change half made by any of the refused rows
    // would show up in the second comparison.
    auto before = winsim::machine_to_json(winsim::load_machine(r));
    for (const auto& words : bad) EXPECT_THROW(apply_set(r, words), std::invalid_argument) << words[0];
    EXPECT_EQ(winsim::machine_to_json(winsim::load_machine(r)), before) << "a refused change leaves no trace";
}

}  // namespace
