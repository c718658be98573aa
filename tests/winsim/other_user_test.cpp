// The tool run as another account (an IT administrator's password at the elevation prompt,
// or SYSTEM under a fleet tool with a person logged on) on the simulated PC whose person
// keeps her printers as connections in her own hive: read, judged and left as hers.
#include <gtest/gtest.h>

#include <algorithm>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/run_as.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"
#include "sim_fixture.h"
#include "spool.h"

namespace {

using print_core::contains;
using winsim_test::SimRootTest;

// This SID and the two connections below have to match what the elevated_other_user scenario puts
// in the person's hive. The tests rely on the first server answering and the second being down.
const std::string MEI_SID = "S-1-5-21-1004336348-1177238915-682003330-1104";
const std::string HP = "\\\\FILESRV01\\HP LaserJet 3F";
const std::string CANON = "\\\\FILESRV02\\Canon iR-ADV C5535";

// Runs the check under a chosen pair of accounts and keeps the facts it was judged on, so a test
// can compare the evaluation with the very facts behind it.
class OtherUser : public SimRootTest {
protected:
    // The accounts are set through a free function and outlive the fixture object. Without this
    // reset, the next test in the same process would still run as the administrator.
    void TearDown() override {
        print_core::set_run_as({});
        SimRootTest::TearDown();
    }
    // The accounts must be set before gather, which reads the PC on behalf of the invoker. Each
    // call replaces facts_, so person_printers and direct reads of facts_ refer to the latest
    // check.
    print_core::Evaluation check_as(const std::string& invoker) {
        print_core::set_run_as({"PC\\it-admin", invoker});
        facts_ = print_core::gather(sys);
        return print_core::evaluate(facts_);
    }
    // The result refers into e, so the evaluation has to be kept in a variable for as long as the
    // row is used. The key must be one that evaluate reports.
    const print_core::CheckResult& row(const print_core::Evaluation& e, const std::string& key) {
        auto at = std::find_if(e.checks.begin(), e.checks.end(), [&](const auto& c) { return c.key == key; });
        EXPECT_NE(at, e.checks.end());
        return *at;
    }
    // Keeps the order of facts_.printers, and the tests compare whole vectors, so the order of the
    // connections counts too.
    std::vector<std::string> person_printers() const {
        std::vector<std::string> names;
        for (const auto& p : facts_.printers)
            if (p.person) names.push_back(p.name);
        return names;
    }
    print_core::Facts facts_;
};

// Four invokers are judged on one machine, which needs a single init because checking repairs
// nothing. An empty sid means no hive was read for the person; the printers row is then skip and
// not fail, since nothing is known about her printers.
TEST_F(OtherUser, WhoseHiveIsReadDecidesWhatIsJudged) {
    struct Case {
        const char* what;
        const char* invoker;
        std::string sid;
        std::vector<std::string> printers;  // read from the person's hive
        print_core::CheckState printers_state;
        // The text shows the invoker without the domain and in the spelling given, which is why
        // the first two rows expect different names for the same account.
        const char* default_says;
    };
    const std::vector<Case> cases = {
        {"the person logged on",
         "OFFICE\\mei",
         MEI_SID,
         {HP, CANON},
         print_core::CheckState::ok,
         "HP LaserJet 3F（「mei」的）"},
        {"a bare name, one account of that name",
         "MEI",
         MEI_SID,
         {HP, CANON},
         print_core::CheckState::ok,
         "HP LaserJet 3F（「MEI」的）"},
        // Only a logged-on user's hive is loaded under HKEY_USERS.
        {"a person not logged on",
         "OFFICE\\chen",
         "",
         {},
         print_core::CheckState::skip,
         "看不到「chen」的預設印表機"},
        {"an account the PC does not know",
         "OFFICE\\nobody",
         "",
         {},
         print_core::CheckState::skip,
         "看不到「nobody」的預設印表機"},
    };
    init("elevated_other_user");
    for (const Case& c : cases) {
        const print_core::Evaluation e = check_as(c.invoker);
        EXPECT_EQ(facts_.person_sid, c.sid) << c.what;
        EXPECT_EQ(person_printers(), c.printers) << c.what;
        EXPECT_EQ(row(e, "printers").state, c.printers_state) << c.what << ": " << row(e, "printers").detail;
        // The searched text says there is no physical printer. That must not be claimed when the
        // person's printers were read, nor when they could not be seen.
        EXPECT_FALSE(contains(row(e, "printers").detail, "沒有實體印表機")) << c.what;
        EXPECT_TRUE(contains(row(e, "default").detail, c.default_says))
            << c.what << ": " << row(e, "default").detail;
        // Neither repair may be planned for any of these invokers, including those whose default
        // printer could not be read.
        EXPECT_EQ(std::count(e.plan.begin(), e.plan.end(), print_core::RepairId::set_default), 0) << c.what;
        EXPECT_EQ(std::count(e.plan.begin(), e.plan.end(), print_core::RepairId::clear_queue), 0) << c.what << ": " << e.verdict;
    }
    // Get-Printer as the administrator lists this PC's printers, none of the person's.
    const print_core::Evaluation own = check_as("PC\\it-admin");
    // With the same account on both sides there is no other person, so no printer is marked as
    // one's. The no-printer text must appear now, which shows that its absence above is not due to
    // wording.
    EXPECT_TRUE(person_printers().empty());
    EXPECT_TRUE(contains(row(own, "printers").detail, "沒有實體印表機")) << row(own, "printers").detail;
}

TEST_F(OtherUser, HerSharedPrintersAreReadAsTheirServersAnswer) {
    init("elevated_other_user");
    check_as("OFFICE\\mei");
    for (const auto& p : facts_.printers) {
        if (p.name == HP) {
            EXPECT_FALSE(p.unanswered);
        }
        if (p.name == CANON) {
            EXPECT_TRUE(p.unanswered) << "its server is down";
        }
    }
    // ASSERT because jobs[0] is read next. The connection whose server is down contributes no job.
    ASSERT_EQ(facts_.jobs.size(), 1u) << "the jobs of the printer whose server answers";
    EXPECT_EQ(facts_.jobs[0].doc, "出差報告.docx");
}

// The repair with the spooler stopped, run for her by the administrator: the spooler runs
// again, her documents are all still there, and neither her default nor the
// administrator's was changed.
TEST_F(OtherUser, RepairKeepsHerDocumentsAndEveryDefault) {
    const auto& r = init("elevated_other_user");
    winsim::transact(r, [](winsim::Machine& m) {
        m.spooler.status = "Stopped";
        m.faults.stop_wait_secs = 0;
        return true;
    });
    // Replaces the waits of the repair with nothing, so it has to be set before run_repairs.
    sys.sleep = [](double) {};
    // Taken after the spooler was set to Stopped, so later differences come from the check and the
    // repair alone.
    const winsim::Machine before = machine();
    const std::size_t jobs = winsim::list_spool(r.spool_dir()).jobs.size();

    const print_core::Evaluation e = check_as("OFFICE\\mei");
    // The plan must hold this one repair and nothing beside it, neither set_default nor
    // clear_queue.
    EXPECT_EQ(e.plan, std::vector<print_core::RepairId>{print_core::RepairId::restart_spooler}) << e.verdict;
    // Passes the facts that check_as just stored, the same ones the plan was made from.
    print_core::run_repairs(sys, print_core::find_repairs(e.plan), facts_, print_core::discard_log);

    const winsim::Machine after = machine();
    EXPECT_EQ(after.spooler.status, "Running");
    // Jobs are counted in the spool directory by the same function before and after, independent
    // of what the tool itself reports.
    EXPECT_EQ(winsim::list_spool(r.spool_dir()).jobs.size(), jobs) << "a document was lost";
    EXPECT_EQ(after.registry.device, before.registry.device) << "the administrator's default was changed";
    EXPECT_EQ(after.user_hives[0].device, before.user_hives[0].device) << "her default was changed";
    // Gathers again and replaces facts_. An empty plan shows that the restart was enough and that
    // a second run would change nothing.
    const print_core::Evaluation again = check_as("OFFICE\\mei");
    EXPECT_TRUE(again.plan.empty()) << again.verdict;
    EXPECT_EQ(row(again, "default").state, print_core::CheckState::ok);
}

}  // namespace
