// The person's own printers when the tool runs as another account: the script's answer
// read, put into the snapshot, and judged as theirs without changing their default.
#include "print_core/snapshot/person_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/util/text.h"

namespace {

using namespace print_core;

const std::string SID = "S-1-5-21-1004336348-1177238915-682003330-1104";

std::string line(const std::string& json) { return std::string(PERSON_MARKER) + json + "\r\n"; }

TEST(PersonOutput, ReadsTheLineOrSaysWhyNot) {
    struct Case {
        const char* what;
        std::string output;
        std::string sid;
        std::size_t printers;
        bool error;
    };
    // The raw string keeps the backslashes as JSON escapes, so \\\\FILESRV01\\HP in the text is
    // read as the share name \\FILESRV01\HP.
    const std::string hp =
        R"({"name":"\\\\FILESRV01\\HP","status":"Normal","type":"Connection","unanswered":false})";
    // Some rows leave out keys such as device, jobs or error, so a missing key must not count as
    // broken JSON. ConvertTo-Json tends to unroll a list of one, hence the row with a bare object.
    // Each refused row expects an empty sid along with its error, which lets add_person_printers
    // tell a failed read by the sid alone.
    const std::vector<Case> cases = {
        {"a hive with one connection",
         line(R"({"sid":")" + SID +
              R"(","error":"","device":"x,winspool,Ne01:","legacy_default":1,"printers":[)" + hp +
              R"(],"jobs":[]})"),
         SID, 1, false},
        {"one printer written as an object, not a list",
         line(R"({"sid":")" + SID + R"(","printers":)" + hp + "}"), SID, 1, false},
        {"warnings before the line", "WARNING: x\r\n" + line(R"({"sid":")" + SID + R"(","printers":[]})"),
         SID, 0, false},
        {"no account found", line(R"({"sid":"","error":"accounts found: 0","printers":[]})"), "", 0, true},
        // The SID names a registry path: anything else is refused.
        {"a SID that is no SID", line(R"({"sid":"S-1-5-21\\..\\x","printers":[]})"), "", 0, true},
        {"broken JSON", line(R"({"sid":)"), "", 0, true},
        {"no marker line", "Get-CimInstance : Access denied\r\n", "", 0, true},
        {"nothing at all", "", "", 0, true},
    };
    for (const Case& c : cases) {
        const PersonRead r = parse_person_output(c.output);
        EXPECT_EQ(r.sid, c.sid) << c.what;
        EXPECT_EQ(r.printers.size(), c.printers) << c.what;
        EXPECT_EQ(!r.error.empty(), c.error) << c.what;
        for (const Printer& p : r.printers) EXPECT_TRUE(p.person) << c.what;
    }
}

// In a PowerShell single-quoted literal an apostrophe is written twice and $(x) stays plain text.
// O'Neil $(x) therefore becomes 'O''Neil $(x)', and the part in brackets is not evaluated.
TEST(PersonScript, QuotesTheAccountAndHoldsNoDoubleQuote) {
    const std::string s = person_printers_script("OFFICE\\O'Neil $(x)");
    EXPECT_TRUE(starts_with(s, "$acct = 'OFFICE\\O''Neil $(x)'\n")) << s;
    EXPECT_EQ(s.find('"'), std::string::npos);  // the command line would have to escape it
    EXPECT_TRUE(contains(s, "-Timeout " + std::to_string(PERSON_WAIT_SECS) + ") }"));
}

Printer printer(const std::string& name, const std::string& type, bool is_default = false) {
    Printer p;
    p.name = name;
    p.type = type;
    p.status = "Normal";
    p.default_ = is_default;
    return p;
}

// The snapshot as the administrator's account sees it, with PDF as the default and one physical
// printer. The order matters: tests reach PDF as printers[0] and remove the EPSON with pop_back.
// The two names in run_as differ, which makes this a run for somebody else.
Facts admin_view() {
    Facts f;
    f.spooler = Spooler{"Running", "Automatic"};
    f.printers = {printer("Microsoft Print to PDF", "Local", true), printer("EPSON L4160 Series", "Local")};
    f.device = "Microsoft Print to PDF,winspool,PORTPROMPT:";
    f.legacy_default = 0;
    f.spool_orphans = 0;
    f.run_as = {"PC\\it-admin", "OFFICE\\mei"};
    return f;
}

// What the person's hive adds: a share that is new and a printer that admin_view() already has
// under another letter case. Matching must ignore case, or the merge would give 4 printers and not
// 3.
PersonRead mei() {
    PersonRead r;
    r.sid = SID;
    Printer hp = printer("\\\\FILESRV01\\HP LaserJet 3F", "Connection");
    hp.person = true;
    Printer epson = printer("epson l4160 series", "Connection");  // the same name as a printer of this PC
    epson.person = true;
    r.printers = {hp, epson};
    // One job for each printer. The second belongs to the printer both accounts have, so it has to
    // drop out of the merge.
    r.jobs = {{"\\\\FILESRV01\\HP LaserJet 3F", "出差報告.docx", "", "", 60, 7},
              {"epson l4160 series", "already listed", "", "", 60, 8}};
    r.device = "\\\\FILESRV01\\HP LaserJet 3F,winspool,Ne01:";
    r.legacy_default = 1;
    return r;
}

TEST(AddPersonPrinters, TheirConnectionsAndTheirDefaultReplaceTheAccountsOwn) {
    Facts f = admin_view();
    add_person_printers(f, mei());
    EXPECT_EQ(f.person_sid, SID);
    // 2 of the account plus 2 of the person, less the EPSON both have, gives 3. ASSERT stops here
    // on another size, since the lines below index up to printers[2].
    ASSERT_EQ(f.printers.size(), 3u);
    EXPECT_TRUE(f.printers[1].person) << "a printer both have is theirs too";
    EXPECT_EQ(f.printers[2].name, "\\\\FILESRV01\\HP LaserJet 3F");
    EXPECT_TRUE(f.printers[2].person);
    ASSERT_EQ(f.jobs.size(), 1u) << "jobs of a printer read already are not listed twice";
    EXPECT_EQ(f.jobs[0].doc, "出差報告.docx");
    EXPECT_EQ(f.legacy_default, 1);
    // The default comes from the device text before its first comma. It must move to the HP share
    // and leave PDF, whose flag admin_view() had set, so exactly one printer stays the default.
    for (const Printer& p : f.printers)
        EXPECT_EQ(p.default_, p.name == "\\\\FILESRV01\\HP LaserJet 3F") << p.name;
    const nlohmann::ordered_json j = facts_to_json(f);
    EXPECT_EQ(j["person_sid"], SID);
    EXPECT_EQ(j["printers"][2]["person"], true);
    EXPECT_FALSE(j["printers"][0].contains("person"));
}

// The read still holds printers, jobs and a device; an empty sid alone must keep them all out of
// the snapshot.
TEST(AddPersonPrinters, NoHiveChangesNothing) {
    Facts f = admin_view();
    PersonRead none = mei();
    none.sid.clear();
    add_person_printers(f, none);
    EXPECT_EQ(f.printers.size(), 2u);
    EXPECT_TRUE(f.person_sid.empty());
    EXPECT_TRUE(f.printers[0].default_);
}

// Returns a reference into e.checks, so the Evaluation has to outlive it; the callers keep theirs
// in a local.
const CheckResult& check(const Evaluation& e, const std::string& key) {
    auto at =
        std::find_if(e.checks.begin(), e.checks.end(), [&](const CheckResult& c) { return c.key == key; });
    EXPECT_NE(at, e.checks.end()) << key;
    return *at;
}

// Judged for the person, and never a change of their default from another account.
TEST(PersonJudged, DefaultAndPrintersAreTheirs) {
    struct Case {
        const char* what;
        // An empty string differs from nullptr: the hive was read and holds no default, which
        // gives warn, while nullptr gives skip.
        const char* person_device;  // nullptr: no hive read
        bool admin_has_physical;
        CheckState printers;
        CheckState default_state;
        const char* default_says;
    };
    const std::vector<Case> cases = {
        {"their default is their shared printer", "\\\\FILESRV01\\HP LaserJet 3F,winspool,Ne01:", false,
         CheckState::ok, CheckState::ok, "HP LaserJet 3F（「mei」的）"},
        {"their default is PDF: told, not offered", "Microsoft Print to PDF,winspool,PORTPROMPT:", false,
         CheckState::ok, CheckState::warn, "不會印出來"},
        {"no default of theirs", "", true, CheckState::ok, CheckState::warn,
         "沒有設定預設印表機（「mei」的）"},
        {"their hive unread: nothing said about their printers", nullptr, false, CheckState::skip,
         CheckState::skip, "看不到「mei」的預設印表機"},
    };
    for (const Case& c : cases) {
        Facts f = admin_view();
        // Without the EPSON the account has PDF alone, so an ok for printers can come only from
        // the person's HP share.
        if (!c.admin_has_physical) f.printers.pop_back();
        if (c.person_device) {
            PersonRead r = mei();
            r.printers.pop_back();
            r.device = c.person_device;
            add_person_printers(f, r);
        } else {
            f.printers[0].default_ = true;
        }
        const Evaluation e = evaluate(f);
        EXPECT_EQ(check(e, "printers").state, c.printers) << c.what << ": " << check(e, "printers").detail;
        EXPECT_FALSE(contains(check(e, "printers").detail, "沒有實體印表機")) << c.what;
        EXPECT_FALSE(contains(e.verdict, "下載驅動程式")) << c.what << ": " << e.verdict;
        EXPECT_EQ(check(e, "default").state, c.default_state) << c.what << ": " << check(e, "default").detail;
        EXPECT_TRUE(contains(check(e, "default").detail, c.default_says))
            << c.what << ": " << check(e, "default").detail;
        // A repair would run under the administrator's account, so setting a default must stay out
        // of the plan even where the check warns.
        EXPECT_EQ(std::count(e.plan.begin(), e.plan.end(), RepairId::set_default), 0) << c.what;
        if (c.default_state == CheckState::warn && c.person_device && *c.person_device) {
            EXPECT_TRUE(contains(e.verdict, "不會替「mei」改預設印表機")) << c.what << ": " << e.verdict;
        }
    }
}

// Their documents to shared printers may lie in this PC's spool folder under numbers the
// snapshot cannot tie to them: no file is a leftover then.
TEST(PersonJudged, NoSpoolFileIsALeftoverWhenTheirDocumentsMayBeThere) {
    Facts f = admin_view();
    // Both files look ownerless here, and the test does not touch these counts again.
    f.spool_files = 2;
    f.spool_orphans = 2;
    const Evaluation alone = evaluate(f);  // hive unread
    EXPECT_EQ(std::count(alone.plan.begin(), alone.plan.end(), RepairId::clear_queue), 0);
    add_person_printers(f, mei());
    const Evaluation read = evaluate(f);
    EXPECT_EQ(std::count(read.plan.begin(), read.plan.end(), RepairId::clear_queue), 0);
    EXPECT_TRUE(contains(check(read, "spool").detail, "「mei」")) << check(read, "spool").detail;
    // Only run_as changes, to two equal names, and the same 2 leftovers now put one clear_queue
    // into the plan.
    f.run_as = {"PC\\mei", "PC\\mei"};  // the person's own run: the leftovers are known
    const Evaluation own = evaluate(f);
    EXPECT_EQ(std::count(own.plan.begin(), own.plan.end(), RepairId::clear_queue), 1) << own.verdict;
}

}  // namespace
