/*
 * Pins down how check results and printers are condensed for display. One table feeds bare states
 * to all_ok, and another compares the exact text that printer_line builds from default mark, name,
 * status, connection and queue length. A printer's connection and queue come from looking its port
 * and name up in the snapshot, so the rows change the printer, the snapshot or both. Each line is
 * produced directly and through a prebuilt index, and the two must agree. The last test runs the
 * list writer over a whole snapshot.
 */
#include <gtest/gtest.h>

#include <functional>

#include "print_core/diagnosis/report.h"
#include "shared/sample_facts.h"

namespace {

using namespace print_core;
using sample::usb;

// Key, title and detail are the same for every entry, so a verdict drawn from the list can depend
// only on the states.
std::vector<CheckResult> results(const std::vector<CheckState>& states) {
    std::vector<CheckResult> out;
    for (CheckState s : states) out.push_back({"k", "t", s, ""});
    return out;
}

TEST(AllOk, Table) {
    using S = CheckState;
    // Only fail spoils the outcome. Warnings, skipped checks and checks still waiting count as
    // fine, and so does an empty list.
    const std::vector<std::pair<std::vector<S>, bool>> table = {
        {{S::ok, S::warn, S::skip, S::skip, S::skip, S::ok, S::ok, S::ok}, true},
        {{S::ok, S::ok, S::ok, S::ok, S::ok, S::ok, S::ok, S::fail}, false},
        {{S::skip, S::skip}, true},
        {{}, true},
        {{S::wait, S::warn}, true},
    };
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(all_ok(results(table[i].first)), table[i].second) << i;
}

struct LineCase {
    const char* name;
    // The printer passed in is a separate object, not an entry of the snapshot's list, so changing
    // it leaves that list alone.
    std::function<void(Printer&, Facts&)> change;
    std::string line;
};

// The printer under test starts as the default USB printer "EPSON" (port "USB001",
// status "Normal") in a snapshot with the USB001 port and no jobs.
TEST(PrinterLine, Table) {
    // The separator is built from full-width spaces and a full-width bar; ordinary blanks would
    // not match.
    const std::string S = "　｜　";
    const std::vector<LineCase> table = {
        {"default usb", [](Printer&, Facts&) {}, "★ EPSON" + S + "正常" + S + "USB"},
        {"one job",
         [](Printer&, Facts& f) {
             // Jobs are matched by exact printer name: "HP" and "EPSON " with its trailing blank
             // are not counted, so three jobs give a queue of 1.
             f.jobs = {Job{"EPSON", "a", "", "", 1}, Job{"HP", "b", "", "", 1},
                       Job{"EPSON ", "c", "", "", 1}};
         },
         "★ EPSON" + S + "正常" + S + "USB" + S + "排隊 1"},
        {"twelve jobs",
         [](Printer&, Facts& f) {
             f.jobs.assign(12, Job{"EPSON", "a", "", "", 1});
         },
         "★ EPSON" + S + "正常" + S + "USB" + S + "排隊 12"},
        {"virtual not default", [](Printer& p, Facts&) { p = sample::pdf(); },
         "\u3000 Microsoft Print to PDF" + S + "正常" + S + "虛擬（存檔）"},
        {"paused and offline", [](Printer& p, Facts&) { p.status = "Paused, Offline"; },
         "★ EPSON" + S + "暫停" + S + "USB"},
        {"work offline", [](Printer& p, Facts&) { p.offline = true; }, "★ EPSON" + S + "離線" + S + "USB"},
        {"paper jam", [](Printer& p, Facts&) { p.status = "PaperJam"; }, "★ EPSON" + S + "卡紙" + S + "USB"},
        {"error first", [](Printer& p, Facts&) { p.status = "Error, PaperJam"; },
         "★ EPSON" + S + "印表機回報錯誤" + S + "USB"},
        {"toner low", [](Printer& p, Facts&) { p.status = "TonerLow"; },
         "★ EPSON" + S + "墨水／碳粉快用完了（還能印，但顏色可能變淡）" + S + "USB"},
        // Only the first flag is looked up, and "Normal" counts only alone.
        {"normal then toner low", [](Printer& p, Facts&) { p.status = "Normal, TonerLow"; },
         "★ EPSON" + S + "Normal／TonerLow" + S + "USB"},
        {"empty status", [](Printer& p, Facts&) { p.status = ""; }, "★ EPSON" + S + "正常" + S + "USB"},
        {"unknown flag", [](Printer& p, Facts&) { p.status = "Busy"; }, "★ EPSON" + S + "Busy" + S + "USB"},
        {"network",
         [](Printer& p, Facts& f) {
             p.port = "IP_10.0.0.5";
             // The host on this port record is what makes the port a network one. In the row for
             // "IP_X" no such record exists, and the port reads as local despite its similar name.
             f.ports.push_back(Port{"IP_10.0.0.5", "10.0.0.5", 9100, "RAW"});
         },
         "★ EPSON" + S + "正常" + S + "網路"},
        {"wsd", [](Printer& p, Facts&) { p.port = "WSD-77"; }, "★ EPSON" + S + "正常" + S + "網路（WSD）"},
        {"connection", [](Printer& p, Facts&) { p.type = "Connection"; },
         "★ EPSON" + S + "正常" + S + "共用（別台電腦分享的）"},
        {"unc port", [](Printer& p, Facts&) { p.port = "\\\\PC\\EPSON"; },
         "★ EPSON" + S + "正常" + S + "共用（別台電腦分享的）"},
        {"local port", [](Printer& p, Facts&) { p.port = "LPT1:"; },
         "★ EPSON" + S + "正常" + S + "本機連接埠"},
        {"port without host", [](Printer& p, Facts&) { p.port = "IP_X"; },
         "★ EPSON" + S + "正常" + S + "本機連接埠"},
        {"empty name", [](Printer& p, Facts&) { p.name = ""; }, "★ " + S + "正常" + S + "USB"},
    };
    for (const LineCase& c : table) {
        // A fresh snapshot for each row keeps jobs and ports added by one row out of the next.
        Facts f = sample::base();
        Printer p = usb("EPSON", "Normal", true);
        c.change(p, f);
        EXPECT_EQ(printer_line(p, f), c.line) << c.name;
        // The list writer gives the same line through its index.
        EXPECT_EQ(printer_line(p, line_index(f)), c.line) << c.name;
    }
}

TEST(PrinterLines, OnePerPrinterInSnapshotOrder) {
    Facts f = sample::base();
    // The job names the first printer only, so the second line must end without a queue part.
    f.jobs = {Job{"EPSON L4160 Series", "a", "", "", 1}};
    const auto lines = printer_lines(f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "★ EPSON L4160 Series　｜　正常　｜　USB　｜　排隊 1");
    // A full-width space takes the star's place for a printer that is not the default.
    EXPECT_EQ(lines[1], "\u3000 Microsoft Print to PDF　｜　正常　｜　虛擬（存檔）");
}

}  // namespace
