// Reading the snapshot script's output: the marker line, its JSON, and the failure texts.
#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "print_core/model/facts.h"
#include "print_core/snapshot/facts_reader.h"
#include "print_core/snapshot/gather.h"
#include "print_core/system/runner.h"
#include "print_core/system/system.h"
#include "print_core/util/text.h"
#include "shared/sample_facts.h"

namespace {

using namespace print_core;

// These texts are compared word for word with what the reader returns, so a change of wording
// there must be repeated here. The first is expected when a marker line is not followed by a
// readable JSON object, the second when the output holds nothing but blanks.
const std::string UNREADABLE = "讀不懂印表機資料";
const std::string NO_ANSWER = "PowerShell 沒有回應（列印服務可能卡死了）";

// A snapshot line as the script writes it, with single records where lists belong.
const std::string SINGLE =
    R"(CORVELIN_JSON={"spooler":{"status":"Running","start":"Automatic"},"printer_err":"","job_err":"",)"
    R"("printers":{"name":"EPSON","status":"Paused, Offline","port":"USB001","driver":"EPSON L4160",)"
    R"("type":"Local","default":true,"offline":false},)"
    R"("jobs":{"printer":"EPSON","doc":"報價單.pdf","status":"","submitted":"","age":-1},)"
    R"("ports":{"name":"USB001","host":"","number":0,"protocol":""},)"
    R"("spool_dir":"C:\\Windows\\System32\\spool\\PRINTERS","spool_files":2,"spool_bytes":20,)"
    R"("legacy_default":0,"device":"EPSON,winspool,USB001","crashes":1,"crash_last":"2026-11-04 10:00"})";

TEST(ParseStateOutput, SingleRecordsBecomeListsOfOne) {
    const StateRead r = parse_state_output(SINGLE + "\n");
    // The record is dereferenced just below, so a failed read has to end the test here, with the
    // reader's error as the message.
    ASSERT_TRUE(r.facts) << r.error;
    EXPECT_EQ(r.error, "");
    const Facts& f = *r.facts;
    ASSERT_TRUE(f.spooler);
    EXPECT_EQ(f.spooler->status, "Running");
    EXPECT_EQ(f.spooler->start, "Automatic");
    ASSERT_EQ(f.printers.size(), 1u);
    EXPECT_EQ(f.printers[0].name, "EPSON");
    EXPECT_EQ(f.printers[0].status, "Paused, Offline");
    EXPECT_EQ(f.printers[0].driver, "EPSON L4160");
    EXPECT_TRUE(f.printers[0].default_);
    ASSERT_EQ(f.jobs.size(), 1u);
    EXPECT_EQ(f.jobs[0].doc, "報價單.pdf");
    EXPECT_EQ(f.jobs[0].age, -1);  // a job without a submission time
    EXPECT_EQ(f.jobs[0].submitted, "");
    ASSERT_EQ(f.ports.size(), 1u);
    EXPECT_EQ(f.ports[0].name, "USB001");
    EXPECT_EQ(f.spool_dir, "C:\\Windows\\System32\\spool\\PRINTERS");
    EXPECT_EQ(f.spool_files, 2);
    EXPECT_EQ(f.spool_bytes, 20);
    // Zero is a real answer and must stay apart from -1, which is what an absent field gives.
    EXPECT_EQ(f.legacy_default, 0);
    EXPECT_EQ(f.device, "EPSON,winspool,USB001");
    EXPECT_EQ(f.crashes, 1);
    EXPECT_EQ(f.crash_last, "2026-11-04 10:00");
    EXPECT_EQ(f.read_err, "");
    EXPECT_TRUE(f.reach.empty());
}

// An empty object would do as well: a missing key is not an error. Counts fall back to 0 and texts
// to empty, but legacy_default falls back to -1 so that "not reported" cannot be taken for a
// reported 0.
TEST(ParseStateOutput, AbsentFieldsReadAsDefaults) {
    const StateRead r = parse_state_output(R"(CORVELIN_JSON={"printers":[],"jobs":[]})");
    ASSERT_TRUE(r.facts);
    const Facts& f = *r.facts;
    EXPECT_FALSE(f.spooler);
    EXPECT_TRUE(f.printers.empty());
    EXPECT_TRUE(f.ports.empty());
    EXPECT_EQ(f.printer_err, "");
    EXPECT_EQ(f.spool_files, 0);
    EXPECT_EQ(f.legacy_default, -1);
    EXPECT_EQ(f.crashes, 0);
}

// The error field is ignored when read is true, because a successful read must leave the error
// text empty.
struct OutputCase {
    const char* name;
    std::string output;
    bool read;          // a record comes back
    std::string error;  // the error text when not
};

// The first line that starts with the marker settles the result. If its JSON is broken the read
// fails, even when a good marker line follows. Without a marker line the output itself, trimmed
// and cut to 300 characters, becomes the error, and output made of blanks gives the no-answer
// text.
TEST(ParseStateOutput, Table) {
    const std::string good = R"(CORVELIN_JSON={"printers":[{"name":"A"}]})";
    std::string long_error;
    // One-byte and three-byte characters alternate, so 1000 characters take 2000 bytes in UTF-8.
    // The expected 300 characters are 600 bytes; a limit counted in bytes would stop after 150
    // characters and fail the row.
    for (int i = 0; i < 1000; ++i) long_error += i % 2 ? "錯" : "e";
    const std::vector<OutputCase> table = {
        {"LF", good + "\n", true, ""},
        {"CRLF", good + "\r\n", true, ""},
        {"no line break", good, true, ""},
        {"text before", "WARNING: something\r\n\r\n" + good + "\r\n", true, ""},
        {"text after", good + "\r\nmore text\r\n", true, ""},
        {"blank before the JSON", "CORVELIN_JSON= {\"printers\":[]}\r\n", true, ""},
        // The marker counts only at the start of a line.
        {"marker inside a line", "x " + good + "\n", false, "x " + good},
        {"broken JSON then a good line", "CORVELIN_JSON={\"printers\":[\n" + good + "\n", false, UNREADABLE},
        {"empty after the marker", "CORVELIN_JSON=\r\n", false, UNREADABLE},
        {"not an object", "CORVELIN_JSON=[1,2]\n", false, UNREADABLE},
        {"a string", "CORVELIN_JSON=\"x\"\n", false, UNREADABLE},
        {"trailing garbage", good + "}\n", false, UNREADABLE},
        {"invalid UTF-8 in the JSON", "CORVELIN_JSON={\"device\":\"\xff\"}\n", false, UNREADABLE},
        {"lower-case marker", "corvelin_json={}\n", false, "corvelin_json={}"},
        {"1000 chars of error", "\r\n  " + long_error + "  \r\n", false, first_chars(long_error, 300)},
        {"short error", "Get-Printer : 存取被拒。\r\n", false, "Get-Printer : 存取被拒。"},
        {"blanks and line breaks", " \r\n\t\n  \n", false, NO_ANSWER},
        {"nothing", "", false, NO_ANSWER},
        {"time-out text", "逾時（超過 90 秒沒有回應）", false, "逾時（超過 90 秒沒有回應）"},
    };
    for (const OutputCase& c : table) {
        const StateRead r = parse_state_output(c.output);
        EXPECT_EQ(r.facts.has_value(), c.read) << c.name;
        EXPECT_EQ(r.error, c.read ? "" : c.error) << c.name;
    }
    // The expected text in the table is itself made with first_chars, so a wrong length there
    // would go unnoticed without this direct count.
    EXPECT_EQ(char_count(first_chars(long_error, 300)), 300u);
}

// An error record says what went wrong in its first line; the lines after it only say where.
TEST(ParseStateOutput, AnErrorRecordGivesItsMessageLine) {
    // The warning stands first but is not the message, so taking the first line that is not blank
    // would give the wrong text. The message is the next line, before those starting with "At
    // line:" or a plus sign.
    const std::string record =
        "WARNING: the module could not be loaded\r\n"
        "Cannot create type. Only core types are supported in this language mode.\r\n"
        "At line:13 char:9\r\n"
        "+ $jobs = New-Object System.Collections.ArrayList\r\n"
        "+         ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n"
        "    + CategoryInfo          : PermissionDenied: (:) [New-Object], PSNotSupportedException\r\n"
        "    + FullyQualifiedErrorId : CannotCreateTypeConstrainedLanguage,Microsoft.PowerShell.Commands."
        "NewObjectCommand\r\n \r\n";
    const StateRead r = parse_state_output(record);
    EXPECT_FALSE(r.facts);
    EXPECT_EQ(r.error, "Cannot create type. Only core types are supported in this language mode.");
    EXPECT_EQ(r.failure, ReadFailure::error_output);
    // Only where-lines: the tail, as before.
    EXPECT_EQ(parse_state_output("At line:1 char:1\r\n+ x\r\n").error, "At line:1 char:1\r\n+ x");
}

// The kind of failure follows from the text alone here: blanks, a marker line with broken JSON, or
// other text. Time-outs and failed starts are told by the runner instead and are covered by the
// ReadState tests.
TEST(ParseStateOutput, SaysWhatKindOfFailureItIs) {
    EXPECT_EQ(parse_state_output(" \r\n").failure, ReadFailure::no_answer);
    EXPECT_EQ(parse_state_output("CORVELIN_JSON={\n").failure, ReadFailure::unparsable);
    EXPECT_EQ(parse_state_output("Get-Printer : 存取被拒。\r\n").failure, ReadFailure::error_output);
    EXPECT_EQ(parse_state_output(R"(CORVELIN_JSON={"printers":[]})").failure, ReadFailure::none);
}

// Fields of the wrong JSON type read as absent; the rest of the record still counts.
TEST(ParseStateOutput, WrongTypesReadAsAbsent) {
    // Nearly every field here carries a value of the wrong type. Records survive if their key
    // field is a string: printers A and C stay, while the job without a printer and the port
    // without a name are dropped.
    const std::string line =
        R"(CORVELIN_JSON={"spooler":"Running","printer_err":null,"job_err":5,)"
        R"("printers":[{"name":"A","status":7,"default":"true","offline":1},{"name":3},"B",null,[],)"
        R"({"name":"C","port":null,"type":{}}],)"
        R"("jobs":{"doc":"no printer"},)"
        R"("ports":{"x":1},)"
        R"("spool_dir":[],"spool_files":"12","spool_bytes":18446744073709551615,)"
        R"("legacy_default":null,"device":false,"crashes":2.0,"crash_last":{},)"
        R"("reach":{"A":[true,""],"B":"up","C":[1,"x"]}})";
    const StateRead r = parse_state_output(line);
    ASSERT_TRUE(r.facts) << r.error;
    const Facts& f = *r.facts;
    EXPECT_FALSE(f.spooler);
    EXPECT_EQ(f.printer_err, "");
    EXPECT_EQ(f.job_err, "");
    ASSERT_EQ(f.printers.size(), 2u);  // records without a name are left out
    EXPECT_EQ(f.printers[0].name, "A");
    EXPECT_EQ(f.printers[0].status, "");
    // The string "true" and the number 1 do not count as true; these flags need a JSON boolean.
    EXPECT_FALSE(f.printers[0].default_);
    EXPECT_FALSE(f.printers[0].offline);
    EXPECT_EQ(f.printers[1].name, "C");
    EXPECT_EQ(f.printers[1].port, "");
    EXPECT_TRUE(f.jobs.empty());
    EXPECT_TRUE(f.ports.empty());
    EXPECT_EQ(f.spool_dir, "");
    EXPECT_EQ(f.spool_files, 0);
    // The value given is 2^64 - 1, too large for a signed 64-bit number. It must fall back to 0
    // and not wrap round to -1.
    EXPECT_EQ(f.spool_bytes, 0);
    EXPECT_EQ(f.legacy_default, -1);
    EXPECT_EQ(f.device, "");
    // The number was written as 2.0, so a floating-point form is still accepted as a count.
    EXPECT_EQ(f.crashes, 2);
    EXPECT_EQ(f.crash_last, "");
    // An entry needs a boolean followed by a string. B is a bare string and C starts with a
    // number, so A alone is left.
    ASSERT_EQ(f.reach.size(), 1u);
    EXPECT_TRUE(f.reach.at("A").ok);
}

// A bad number costs its field and not its record, so all three jobs remain. The age 1e300 is a
// valid JSON number but does not fit 64 bits; converting it directly would be undefined behaviour
// in C++, so it must read as -1, just like the age given as a string.
TEST(ParseStateOutput, NumbersOfWrongKindInRecords) {
    const StateRead r = parse_state_output(
        R"(CORVELIN_JSON={"jobs":[{"printer":"A","age":"5"},{"printer":"A","age":1e300},{"printer":"A","age":12}],)"
        R"("ports":[{"name":"P","number":"9100"},{"name":"Q","number":9100}]})");
    ASSERT_TRUE(r.facts);
    ASSERT_EQ(r.facts->jobs.size(), 3u);
    EXPECT_EQ(r.facts->jobs[0].age, -1);
    EXPECT_EQ(r.facts->jobs[1].age, -1);
    EXPECT_EQ(r.facts->jobs[2].age, 12);
    ASSERT_EQ(r.facts->ports.size(), 2u);
    EXPECT_EQ(r.facts->ports[0].number, 0);
    EXPECT_EQ(r.facts->ports[1].number, 9100);
}

// Writes a filled record, checks the order of its keys, then reads it back through the same parser
// as the script's output. The fields are given values unlike their defaults, because a default
// that got lost on the way would look the same afterwards.
TEST(FactsJson, KeepsKeyOrderAndRoundTrips) {
    Facts f = sample::base();
    f.jobs = {Job{"EPSON L4160 Series", "報價單.pdf", "Error, Printing", "2026-11-05 09:00", 30, 12}};
    // Five thousand million does not fit in 32 bits, so narrowing anywhere between writing and
    // reading would show.
    f.spool_bytes = 5'000'000'000;
    f.spool_orphans = 2;
    f.spool_others = {"desktop.ini", "說明.txt"};
    f.cim_err = "Access denied";
    f.read_err = "PowerShell 沒有回應（列印服務可能卡死了）";
    f.read_fail = ReadFailure::no_answer;
    f.printer_err_id = "HRESULT 0x800706be,Get-Printer";
    f.printers[0].unanswered = true;
    f.reach["Brother"] = ReachResult{false, "192.168.1.50 沒有回應"};
    f.crashes = 1;
    f.crash_events = {{"2026-11-05 01:00:30", "2026-11-05 09:00"}};
    f.own_kills = {"2026-11-05 01:00:00"};
    f.policy_disabled = {"remove_printer", "set_default"};
    f.policy_never_remove = true;
    f.person_sid = "S-1-5-21-1-2-3-1104";
    f.printers[0].person = true;
    f.slow_reads = {{SlowRead::Kind::connection, "\\\\SRV\\HP", 10}, {SlowRead::Kind::cim, "", 10}};
    f.spooler_probe = SpoolerProbe::answered;

    const auto j = facts_to_json(f);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    // This is the exact order in which the writer emits its top-level keys, and it is not
    // alphabetical, so the JSON type returned must keep insertion order. A new field has to be
    // added here at the place where it is written.
    const std::vector<std::string> want = {
        "spooler",      "printer_err", "printer_err_id", "job_err",      "cim_err",     "printers",
        "jobs",         "ports",       "spool_dir",      "spool_files",  "spool_bytes", "spool_orphans",
        "spool_others", "spool_err",   "legacy_default", "device",       "policy_disabled",
        "policy_never_remove",         "policy_never_default",           "crashes",     "crash_err",
        "crash_last",   "crash_events", "language_mode", "read_err",      "read_fail",    "own_kills",   "reach",
        "slow_reads",   "spooler_probe", "person_sid"};
    EXPECT_EQ(keys, want);

    const StateRead back = parse_state_output(std::string(MARKER) + j.dump());
    ASSERT_TRUE(back.facts) << back.error;
    // Comparing the two JSON values covers nested fields too, but a field the writer left out
    // would be missing from both sides and pass. The direct checks that follow catch that for the
    // fields they name.
    EXPECT_EQ(facts_to_json(*back.facts), j);
    EXPECT_EQ(back.facts->read_fail, ReadFailure::no_answer);
    EXPECT_TRUE(back.facts->printers[0].unanswered);
    EXPECT_TRUE(back.facts->printers[0].person);
    EXPECT_EQ(back.facts->person_sid, f.person_sid);
    EXPECT_EQ(back.facts->jobs[0].id, 12);
    EXPECT_EQ(back.facts->spool_others, f.spool_others);
    ASSERT_EQ(back.facts->slow_reads.size(), 2u);
    EXPECT_EQ(back.facts->slow_reads[0].read, SlowRead::Kind::connection);
    EXPECT_EQ(back.facts->slow_reads[0].name, "\\\\SRV\\HP");
    EXPECT_EQ(back.facts->slow_reads[1].secs, 10);
    EXPECT_EQ(back.facts->spooler_probe, SpoolerProbe::answered);

    f.spooler.reset();
    // An unknown spooler is written by leaving the key out, not as null or as an empty object.
    EXPECT_FALSE(facts_to_json(f).contains("spooler"));
}

// Nested values where a scalar belongs, repeated keys (the later counts) and odd reach entries.
TEST(ParseStateOutput, NestedValuesAndRepeatedKeys) {
    // The later value of a repeated key counts even when it is unusable. Printer B loses its name
    // to the number 5 and is dropped, ports ends as an empty list, and crashes goes back to 0
    // instead of keeping the earlier 4.
    const StateRead r = parse_state_output(
        R"(CORVELIN_JSON={"spooler":{"status":{"a":[1,{"b":2}]},"start":"Manual","x":[[]]},)"
        R"("printers":[{"name":"A","driver":["x"],"port":"USB001","port":"USB002"},[{"name":"nested"}],)"
        R"({"name":"B","name":5},{"default":true,"name":"C"}],)"
        R"("ports":[{"name":"P"}],"ports":[],)"
        R"("crashes":4,"crashes":"x",)"
        R"("reach":{"A":[false,"down",1],"B":[false,{"t":1}],"C":[false,"down"],"D":[true,""],"D":null}})");
    ASSERT_TRUE(r.facts) << r.error;
    const Facts& f = *r.facts;
    ASSERT_TRUE(f.spooler);
    EXPECT_EQ(f.spooler->status, "");
    // The start mode comes after a nested object in the place of status, so the reader has to skip
    // that whole value and carry on at the right key.
    EXPECT_EQ(f.spooler->start, "Manual");
    ASSERT_EQ(f.printers.size(), 2u);
    EXPECT_EQ(f.printers[0].driver, "");
    EXPECT_EQ(f.printers[0].port, "USB002");
    EXPECT_EQ(f.printers[1].name, "C");
    EXPECT_TRUE(f.printers[1].default_);
    EXPECT_TRUE(f.ports.empty());
    EXPECT_EQ(f.crashes, 0);
    // A has three elements, B has an object for its reason, and the later null for D removes the
    // good entry read before it. That leaves C.
    ASSERT_EQ(f.reach.size(), 1u);
    EXPECT_FALSE(f.reach.at("C").ok);
    EXPECT_EQ(f.reach.at("C").reason, "down");
}

// Crash events follow the rules of the other lists; the kill times keep their texts only.
// A snapshot from before these fields reads as none of either.
TEST(ParseStateOutput, CrashEventsAndOwnKillsAreReadLeniently) {
    // The expected events are held as two lists matched by index, so an event whose local time is
    // unreadable still needs an empty string in the second list.
    struct Row {
        const char* json;
        std::vector<std::string> utc;
        std::vector<std::string> local;
        std::vector<std::string> kills;
    };
    // An event needs a text in utc to be kept; an unreadable local time just becomes empty, as
    // with "c". In own_kills, entries that are not strings are skipped. A bare string there is not
    // taken as a list of one, unlike a single record in the other lists, so the repeated key
    // ending in "b" gives nothing.
    const std::vector<Row> rows = {
        {R"({"crashes":1})", {}, {}, {}},
        {R"({"crash_events":{"utc":"2026-11-05 01:00:30","local":"2026-11-05 09:00"}})",
         {"2026-11-05 01:00:30"}, {"2026-11-05 09:00"}, {}},
        {R"({"crash_events":[{"local":"x"},{"utc":7},"a",[{"utc":"b"}],{"utc":"c","local":1}],)"
         R"("own_kills":["2026-11-05 01:00:00",5,{"x":"y"},["z"],null,"k"]})",
         {"c"}, {""}, {"2026-11-05 01:00:00", "k"}},
        {R"({"own_kills":["a"],"own_kills":"b","crash_events":null})", {}, {}, {}},
        {R"({"own_kills":{"a":"b"}})", {}, {}, {}},
    };
    for (const Row& row : rows) {
        const StateRead r = parse_state_output(std::string(MARKER) + row.json);
        ASSERT_TRUE(r.facts) << row.json << ": " << r.error;
        std::vector<std::string> utc, local;
        for (const CrashEvent& e : r.facts->crash_events) {
            utc.push_back(e.utc);
            local.push_back(e.local);
        }
        EXPECT_EQ(utc, row.utc) << row.json;
        EXPECT_EQ(local, row.local) << row.json;
        EXPECT_EQ(r.facts->own_kills, row.kills) << row.json;
    }
}

// Here the reader gets the bare document, without the marker in front. A null spooler reads the
// same as a missing one, and a single printer object still becomes a list of one.
TEST(FactsReader, ReadsADocumentLeniently) {
    const Facts f = read_facts(
                        R"({"spooler":null,"printers":{"name":"A","offline":true},"jobs":[{"printer":"A","age":"1"}],)"
                        R"("legacy_default":0,"spool_bytes":5000000000})")
                        .value();
    EXPECT_FALSE(f.spooler);
    ASSERT_EQ(f.printers.size(), 1u);
    EXPECT_TRUE(f.printers[0].offline);
    ASSERT_EQ(f.jobs.size(), 1u);
    EXPECT_EQ(f.jobs[0].age, -1);
    EXPECT_EQ(f.legacy_default, 0);
    EXPECT_EQ(f.spool_bytes, 5000000000);
    // Not an object: nothing to read, and nothing thrown.
    EXPECT_FALSE(read_facts("[1,2]"));
    EXPECT_FALSE(read_facts(R"("x")"));
}

// The reader scans the text itself; it must take exactly the texts the JSON library takes
// (and among them the objects), or a snapshot would be read where it should be refused.
bool library_reads(const std::string& text) {
    // The order of the two calls matters: accept reports bad text by returning false, while parse
    // would throw on it.
    return nlohmann::json::accept(text) && nlohmann::json::parse(text).is_object();
}

TEST(ReadFacts, AcceptsExactlyWhatTheJsonLibraryAccepts) {
    // Ten thousand nested arrays are valid JSON. A reader that recursed once per bracket would
    // need as many stack frames, so this text also tests that depth alone neither fails nor
    // crashes the read.
    std::string deep = "{\"x\":";
    for (int i = 0; i < 10000; ++i) deep += '[';
    for (int i = 0; i < 10000; ++i) deep += ']';
    deep += '}';
    // No expected result is written beside these texts, since the library gives it at run time.
    // Many come in close pairs around a limit: 1e400 overflows a double and is refused, while
    // 1.5e-400 merely underflows and is taken. Texts containing a NUL byte are built with an
    // explicit length, because a plain literal would end at that byte.
    const std::vector<std::string> texts = {
        "{}", " {} \t\r\n", "\xEF\xBB\xBF{}", "\xEF\xBB{}", "\xEF{}", " \xEF\xBB\xBF{}", "{}x", "{} {}", "{}}",
        "", " ", "\f{}", "{}\f", "[]", "1", "\"x\"", "null",
        // numbers
        R"({"a":0})", R"({"a":-0})", R"({"a":01})", R"({"a":-01})", R"({"a":-})", R"({"a":1.})", R"({"a":.5})",
        R"({"a":1e})", R"({"a":1e+})", R"({"a":1E5})", R"({"a":1e-5})", R"({"a":+1})", R"({"a":0x10})",
        R"({"a":1.5e-400})", R"({"a":-1e400})", R"({"a":1e400})", R"({"a":0.00001e-400})", R"({"a":123.4e306})", R"({"a":99999999999999999999})", R"({"a":-9223372036854775809})",
        R"({"a":18446744073709551615})", R"({"a":18446744073709551616})", R"({"a":-})", R"({"a":2.})",
        R"({"a":1.0e+})", R"({"a":00})", R"({"a":-.1})", R"({"a":1-2})", R"({"a":Infinity})", R"({"a":NaN})",
        // strings and escapes
        R"({"a":"\u00e9"})", R"({"a":"\uD83D\uDE00"})", R"({"a":"\uD83D"})", R"({"a":"\uDE00"})",
        R"({"a":"\uD83D\u0041"})", R"({"a":"\uD83Dx"})", R"({"a":"\u12G4"})", R"({"a":"\u12"})", R"({"a":"\x"})",
        R"({"a":"\/\b\f\n\r\t\"\\"})", R"({"a":"\u0000"})", R"({"a":"\'"})", "{\"a\":\"\t\"}", "{\"a\":\"\x7f\"}",
        "{\"a\":\"\x1f\"}", "{\"a\":\"a\nb\"}", R"({"a":"unclosed})", "{\"a\":\"\\",
        // UTF-8
        "{\"a\":\"\xC3\xA9\"}", "{\"a\":\"\xC0\xAF\"}", "{\"a\":\"\xC1\xBF\"}", "{\"a\":\"\xE0\x80\xAF\"}",
        "{\"a\":\"\xE0\xA0\x80\"}", "{\"a\":\"\xED\xA0\x80\"}", "{\"a\":\"\xED\x9F\xBF\"}",
        "{\"a\":\"\xF0\x9F\x98\x80\"}", "{\"a\":\"\xF0\x8F\xBF\xBF\"}", "{\"a\":\"\xF4\x8F\xBF\xBF\"}",
        "{\"a\":\"\xF4\x90\x80\x80\"}", "{\"a\":\"\xF5\x80\x80\x80\"}", "{\"a\":\"\xE4\xB8\"}", "{\"a\":\"\xE4\xB8",
        "{\"a\":\"\x80\"}", "{\"a\":\"\xFF\"}", "{\"\xE5\x8D\xB0\":1}", "{\"a\":1}\xC3\xA9",
        // structure
        R"({"a":[1,]})", R"({"a":[,1]})", "{,}", R"({"a" 1})", R"({"a":1,})", R"({"a":tru})", R"({"a":nulll})",
        R"({"a":truefalse})", R"({"a":[[[[]]]]})", R"({"a":{"b":{}}})", R"({"a":[1 2]})", R"({"a":1 "b":2})",
        R"({a:1})", R"({1:1})", R"({"a":[})", R"({"a":]})", R"({"a":[1}])", R"({"a":{]})", "{\"a\":1", "{\"a\":",
        "{\"a\"", "{", deep, std::string("{\"a\":1}\0", 8), std::string("{\"a\":\"\0\"}", 8),
        std::string("{\"a\":1} \0x", 10), std::string("{\"a\":\0}", 7), std::string("\0{}", 3),
    };
    // The message is cut to 80 bytes because the deeply nested text is over 20000 bytes long.
    for (const std::string& t : texts)
        EXPECT_EQ(read_facts(t).has_value(), library_reads(t)) << "\"" << t.substr(0, 80) << "\"";
}

TEST(ReadFacts, AgreesWithTheJsonLibraryOnMangledSnapshots) {
    // Bytes of a real snapshot line replaced, dropped or doubled at random (a fixed seed):
    // where the library refuses the text, so does the reader, and the other way round.
    const std::string base = SINGLE.substr(std::string(MARKER).size());
    // Brackets, quotes, digits, letters of the literals and stray UTF-8 bytes are chosen so that
    // an edit is likely to touch the grammar or the encoding, where two parsers could disagree.
    const std::string pieces = "{}[]\",:\\0123456789eE.-+tfnu \x80\xC3\xA9\xED\xF0\xEF";
    // The C++ standard fixes the output of this generator, and plain remainders are used in place
    // of the library's distributions, whose results may differ between implementations. A given
    // seed therefore yields the same texts everywhere. Adding or moving a call to random() changes
    // the texts after it.
    std::mt19937 random(20261215);
    for (int i = 0; i < 5000; ++i) {
        std::string t = base;
        const int edits = 1 + static_cast<int>(random() % 3);
        // The check for an empty string guards the remainder below, which would otherwise divide
        // by zero.
        for (int e = 0; e < edits && !t.empty(); ++e) {
            const std::size_t at = random() % t.size();
            const char piece = pieces[random() % pieces.size()];
            switch (random() % 3) {
                case 0: t[at] = piece; break;
                case 1: t.erase(at, 1); break;
                default: t.insert(at, 1, piece); break;
            }
        }
        // Stops at the first disagreement and prints the whole text, which is then enough to
        // repeat the case by itself.
        ASSERT_EQ(read_facts(t).has_value(), library_reads(t)) << "\"" << t << "\"";
    }
}

TEST(ReadFacts, DecodesStringsAndNumbersAsTheJsonLibraryDoes) {
    const std::vector<std::string> devices = {
        R"("plain")", R"("\u00e9\u4e2d\uD83D\uDE00")", R"("\/\b\f\n\r\t\"\\")", R"("\u0000x")",
        "\"\xE5\x8D\xB0\xE8\xA1\xA8\xE6\xA9\x9F\"", R"("a\\u0041")", R"("")",
    };
    for (const std::string& d : devices) {
        const std::string text = R"({"device":)" + d + "}";
        const auto f = read_facts(text);
        ASSERT_TRUE(f) << d;
        EXPECT_EQ(f->device, nlohmann::json::parse(text)["device"].get<std::string>()) << d;
    }
    struct Number {
        const char* json;
        std::int64_t want;  // spool_bytes: 0 when absent or unreadable
    };
    // Fractions are cut towards zero, so 5.9 gives 5, -5.9 gives -5 and 25e-1, which is 2.5, gives
    // 2. Integers just past either end of the 64-bit range are not clamped but read as 0. The
    // smallest value comes from numeric_limits because C++ reads the minus sign apart from the
    // digits, and the digits alone do not fit a signed 64-bit type.
    const std::vector<Number> numbers = {
        {"0", 0}, {"-0", 0}, {"42", 42}, {"-42", -42}, {"9223372036854775807", 9223372036854775807},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()}, {"9223372036854775808", 0},
        {"18446744073709551616", 0}, {"5.0", 5}, {"5.9", 5}, {"-5.9", -5}, {"1e3", 1000}, {"1E+2", 100},
        {"25e-1", 2}, {"1e-400", 0}, {"-1e-400", 0}, {"0.000001", 0}, {"-99999999999999999999", 0},
    };
    for (const Number& n : numbers) {
        const auto f = read_facts(std::string(R"({"spool_bytes":)") + n.json + "}");
        ASSERT_TRUE(f) << n.json;
        EXPECT_EQ(f->spool_bytes, n.want) << n.json;
    }
}

// No timeout is passed to read_state, so the 90 seconds seen by the runner are its default. The
// script text is compared as a whole, which shows that it reaches the runner unchanged.
TEST(ReadState, RunsTheSnapshotScriptAndReadsItsMarkerLine) {
    std::string script;
    int timeout = 0;
    System fake = real_system();
    // Just this member is replaced, so no PowerShell is started. The lambda stores its arguments
    // in the locals above by reference, and they are checked after the call.
    fake.run_ps = [&](const std::string& s, int t) {
        script = s;
        timeout = t;
        return RunResult{1, "WARNING: x\r\n" + SINGLE + "\r\n"};  // the exit code is not looked at
    };
    const StateRead r = read_state(fake);
    EXPECT_EQ(script, GATHER_PS);
    EXPECT_EQ(timeout, 90);
    ASSERT_TRUE(r.facts) << r.error;
    EXPECT_EQ(r.facts->printers.size(), 1u);
}

// The runner's text comes back unchanged as the error, and the 90 in it shows that the given
// timeout reached the runner. The kind of failure must come from RunEnd, since parse_state_output
// sees nothing but text.
TEST(ReadState, PassesRunnerFailuresOn) {
    System fake = real_system();
    fake.run_ps = [](const std::string&, int t) {
        return RunResult{1, "逾時（超過 " + std::to_string(t) + " 秒沒有回應）", RunEnd::timed_out};
    };
    const StateRead r = read_state(fake, 90);
    EXPECT_FALSE(r.facts);
    EXPECT_EQ(r.error, "逾時（超過 90 秒沒有回應）");
    EXPECT_EQ(r.failure, ReadFailure::timed_out);
}

// A PowerShell that cannot start says nothing about the spooler.
TEST(ReadState, TellsAProgramThatCannotStartFromOneThatHangs) {
    System fake = real_system();
    fake.run_ps = [](const std::string&, int) {
        // The exit code is 1 here, as in the time-out test and even in the successful read, so it
        // cannot tell these cases apart. RunEnd does.
        return RunResult{1, "執行 PowerShell 失敗：No such file or directory", RunEnd::not_started};
    };
    const StateRead r = read_state(fake, 90);
    EXPECT_EQ(r.error, "執行 PowerShell 失敗：No such file or directory");
    EXPECT_EQ(r.failure, ReadFailure::not_started);
}

// The bounded reads' report: a read of an unknown kind or a record without its kind is left
// out, a single record is a list of one, and a probe answer it does not know reads as none.
TEST(ParseStateOutput, SlowReadsAndTheProbeAreReadLeniently) {
    struct Row {
        const char* json;
        std::vector<std::pair<SlowRead::Kind, std::string>> reads;
        SpoolerProbe probe;
    };
    // A missing name reads as empty and does not cost the record, as the jobs entry shows. The
    // bare text "cim" is dropped although it names a known kind, because a record has to be an
    // object. The events entry stays despite its unreadable secs.
    const std::vector<Row> rows = {
        {R"("slow_reads":[{"read":"printers","name":"","secs":5},{"read":"jobs","secs":5}],"spooler_probe":"no_answer")",
         {{SlowRead::Kind::printers, ""}, {SlowRead::Kind::jobs, ""}},
         SpoolerProbe::no_answer},
        {R"("slow_reads":{"read":"connection","name":"\\\\S\\P","secs":10},"spooler_probe":"answered")",
         {{SlowRead::Kind::connection, "\\\\S\\P"}},
         SpoolerProbe::answered},
        // unknown kind, kind of the wrong type, no kind at all, a bare text
        {R"("slow_reads":[{"read":"ports"},{"read":3},{"name":"x"},"cim",{"read":"events","secs":"x"}],"spooler_probe":1)",
         {{SlowRead::Kind::events, ""}},
         SpoolerProbe::not_probed},
        {R"("slow_reads":null,"spooler_probe":"maybe")", {}, SpoolerProbe::not_probed},
        {R"("spooler_probe":"")", {}, SpoolerProbe::not_probed},
    };
    for (const Row& row : rows) {
        const StateRead r = parse_state_output(std::string(MARKER) + "{" + row.json + "}");
        ASSERT_TRUE(r.facts) << row.json;
        std::vector<std::pair<SlowRead::Kind, std::string>> got;
        // Just the kind and the name are collected, so these rows say nothing about the value that
        // secs ends up with.
        for (const SlowRead& s : r.facts->slow_reads) got.emplace_back(s.read, s.name);
        EXPECT_EQ(got, row.reads) << row.json;
        EXPECT_EQ(r.facts->spooler_probe, row.probe) << row.json;
    }
}

}  // namespace
