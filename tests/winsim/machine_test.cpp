// The machine model's Windows-like texts and its file format.
#include <gtest/gtest.h>

#include "make_printer.h"

#include "machine.h"
#include "snapshot.h"

namespace {

using namespace winsim;

// The order of the words is fixed and does not follow the order of `flags`: TonerLow, PaperJam
// comes out as "PaperJam, TonerLow". `paused` is a separate field whose word comes first, and with
// nothing set the text is "Normal".
TEST(Machine, StatusTextFollowsTheEnumerationOrder) {
    struct Case {
        bool paused;
        std::vector<std::string> flags;
        const char* want;
    };
    const std::vector<Case> cases = {
        {false, {}, "Normal"},
        {true, {}, "Paused"},
        {true, {"Offline"}, "Paused, Offline"},
        {false, {"TonerLow", "PaperJam"}, "PaperJam, TonerLow"},
        {false, {"DoorOpen", "Error"}, "Error, DoorOpen"},
    };
    for (const auto& c : cases) {
        Printer p;
        p.paused = c.paused;
        p.flags = c.flags;
        EXPECT_EQ(status_text(p), c.want);
    }
}

// Any spelling in upper or lower case gives the one stored form; an unknown word gives no value at
// all.
TEST(Machine, FlagsAreCheckedAndSpelledCanonically) {
    EXPECT_EQ(canonical_flag("paperjam"), "PaperJam");
    EXPECT_EQ(canonical_flag("OFFLINE"), "Offline");
    EXPECT_FALSE(canonical_flag("Jammed"));
}

// The value has the form name,winspool,port. A name may hold commas, so it cannot be cut at the
// first one: "a,b,winspool,Ne00:" has to give "a,b", which then matches "A,B".
TEST(Machine, DefaultPrinterComesFromTheDeviceValue) {
    Machine m;
    m.printers = {winsim_test::make_printer("A,B"), winsim_test::make_printer("EPSON")};
    m.registry.device = "a,b,winspool,Ne00:";  // names compare without case; the name holds a comma
    ASSERT_TRUE(default_printer(m));
    EXPECT_EQ(default_printer(m)->name, "A,B");
    set_default(m, &m.printers[1]);
    EXPECT_EQ(*m.registry.device, "EPSON,winspool,Ne01:");
    m.registry.device = "Gone,winspool,Ne03:";
    // A device value naming a missing printer gives no default; no other printer steps in.
    EXPECT_EQ(default_printer(m), nullptr);
    // Without a comma the whole value is the name.
    EXPECT_EQ(device_printer("NoCommas"), "NoCommas");
}

// Writes a machine, reads it back and compares the two JSON forms. A field left at its default
// here would look the same even if reading dropped it, so a new field needs a different value in
// this test.
TEST(Machine, JsonRoundTripKeepsEverything) {
    Machine m;
    m.scenario = "t";
    m.spooler = {"StopPending", "Manual", "Print Spooler"};
    m.faults.hung = "printer_list";
    m.faults.stop_hangs = true;
    Printer p = winsim_test::make_printer("印表機");
    p.flags = {"PaperOut"};
    p.paused = true;
    p.work_offline = true;
    p.resume_rv = 5;
    m.printers = {p};
    m.ports = {Port{"IP_127.0.0.9", "127.0.0.9", 9100, "RAW"}};
    m.registry.legacy_default = 0;
    m.hosts["127.0.0.9"] = Host{"slow", 700};
    m.crashes = {CrashEvent{"2026-01-02 03:04:05", 7034, "Print Spooler"}};
    Machine back = machine_from_json(machine_to_json(m));
    EXPECT_EQ(machine_to_json(back), machine_to_json(m));
}

TEST(Machine, BadDocumentsAreRefusedWithTheField) {
    using nlohmann::json;
    // Each document has one fault: an unknown flag, two names that differ only in case, an unknown
    // hang, and a number as a name. The JSON library's own exceptions do not derive from
    // std::runtime_error, so the wrong type must be reported as one too.
    EXPECT_THROW(machine_from_json(json::parse(R"({"printers":[{"name":"A","flags":["Jammed"]}]})")),
                 std::runtime_error);
    EXPECT_THROW(machine_from_json(json::parse(R"({"printers":[{"name":"A"},{"name":"a"}]})")),
                 std::runtime_error);
    EXPECT_THROW(machine_from_json(json::parse(R"({"faults":{"hung":"sometimes"}})")), std::runtime_error);
    EXPECT_THROW(machine_from_json(json::parse(R"({"printers":[{"name":5}]})")), std::runtime_error);
}

TEST(Snapshot, JsonIsWrittenAsWindowsPowerShellWritesIt) {
    // ordered_json keeps the keys as inserted, which the comparison of whole texts needs.
    nlohmann::ordered_json j = {{"name", "O'Neil <HP> & Co"}, {"cjk", "印表機"}, {"n", 1}};
    EXPECT_EQ(ps_compact_json(j),
              "{\"name\":\"O\\u0027Neil \\u003cHP\\u003e \\u0026 Co\",\"cjk\":\"印表機\",\"n\":1}");
    // The escapes change only the spelling: parsing gives the original name back.
    EXPECT_EQ(nlohmann::json::parse(ps_compact_json(j))["name"], "O'Neil <HP> & Co");
}

}  // namespace
