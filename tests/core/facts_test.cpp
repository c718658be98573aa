// Reading the snapshot script's output: the marker line, its JSON, and the failure texts.
#include <gtest/gtest.h>

#include "print_core/facts.h"
#include "print_core/runner.h"
#include "print_core/text.h"
#include "sample_facts.h"

namespace {

using namespace print_core;

// Expected when a marker line exists but what follows it is not a valid JSON object.
const std::string UNREADABLE = "讀不懂印表機資料";
// Expected when the output holds nothing but blanks and line breaks.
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

// A lone object where a list belongs is read as a list with that one record, for printers, jobs
// and ports alike.
TEST(ParseStateOutput, SingleRecordsBecomeListsOfOne) {
    const StateRead r = parse_state_output(SINGLE + "\n");
    // Stops here on failure, since the record is dereferenced below; the error text is printed to
    // show the cause.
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
    EXPECT_EQ(f.legacy_default, 0);
    EXPECT_EQ(f.device, "EPSON,winspool,USB001");
    EXPECT_EQ(f.crashes, 1);
    EXPECT_EQ(f.crash_last, "2026-11-04 10:00");
    EXPECT_EQ(f.read_err, "");
    // The line carries no reach entry, so the map stays empty.
    EXPECT_TRUE(f.reach.empty());
}

// Missing keys are no error. The default of legacy_default is -1 rather than 0, which keeps "not
// reported" apart from a reported 0.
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

struct OutputCase {
    const char* name;
    std::string output;
    bool read;          // a record comes back
    // Ignored for rows that are read, where the error must be empty.
    std::string error;  // the error text when not
};

TEST(ParseStateOutput, Table) {
    // Has no line break of its own, so each row can choose the line ending and the text around it.
    const std::string good = R"(CORVELIN_JSON={"printers":[{"name":"A"}]})";
    std::string long_error;
    // Alternates one-byte and three-byte characters, so cutting by bytes instead of characters
    // would give a different text: the first 300 characters take 150 + 450 = 600 bytes.
    for (int i = 0; i < 1000; ++i) long_error += i % 2 ? "錯" : "e";
    // The first line starting with the marker decides: if its JSON is broken, a good line after it
    // is not tried. Without such a line the output itself becomes the error, trimmed and cut to
    // 300 characters, or the no-answer text if nothing is left after trimming.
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
    // The expected text above comes from first_chars itself, so its length is confirmed separately
    // here.
    EXPECT_EQ(char_count(first_chars(long_error, 300)), 300u);
}

// An error record says what went wrong in its first line; the lines after it only say where.
TEST(ParseStateOutput, AnErrorRecordGivesItsMessageLine) {
    // The second line is the one wanted. The warning before it is passed over, and the position,
    // source excerpt and category lines after it are dropped.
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

// The kind follows from how far reading got: blank output, a marker with broken JSON, text without
// a marker, or a record.
TEST(ParseStateOutput, SaysWhatKindOfFailureItIs) {
    EXPECT_EQ(parse_state_output(" \r\n").failure, ReadFailure::no_answer);
    EXPECT_EQ(parse_state_output("CORVELIN_JSON={\n").failure, ReadFailure::unparsable);
    EXPECT_EQ(parse_state_output("Get-Printer : 存取被拒。\r\n").failure, ReadFailure::error_output);
    EXPECT_EQ(parse_state_output(R"(CORVELIN_JSON={"printers":[]})").failure, ReadFailure::none);
}

// Fields of the wrong JSON type read as absent; the rest of the record still counts.
TEST(ParseStateOutput, WrongTypesReadAsAbsent) {
    // A wrong type costs only the field it sits in, unless that field is the name a record is
    // known by; then the whole record goes.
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
    // Of the six entries only A and C have a text name. The number 3 is not converted to one, and
    // the bare string, null and empty array are no records.
    ASSERT_EQ(f.printers.size(), 2u);  // records without a name are left out
    EXPECT_EQ(f.printers[0].name, "A");
    EXPECT_EQ(f.printers[0].status, "");
    // The text "true" is not taken as a boolean, and neither is the 1 given for offline.
    EXPECT_FALSE(f.printers[0].default_);
    EXPECT_FALSE(f.printers[0].offline);
    EXPECT_EQ(f.printers[1].name, "C");
    EXPECT_EQ(f.printers[1].port, "");
    // A lone job object is accepted in place of a list, but this one names no printer and is
    // dropped; the port without a name goes the same way.
    EXPECT_TRUE(f.jobs.empty());
    EXPECT_TRUE(f.ports.empty());
    EXPECT_EQ(f.spool_dir, "");
    EXPECT_EQ(f.spool_files, 0);
    // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit integer, so it reads as
    // absent instead of wrapping to -1.
    EXPECT_EQ(f.spool_bytes, 0);
    EXPECT_EQ(f.legacy_default, -1);
    EXPECT_EQ(f.device, "");
    // 2.0 is written as a floating-point number but has a whole value, so it counts as 2.
    EXPECT_EQ(f.crashes, 2);
    EXPECT_EQ(f.crash_last, "");
    // An entry needs an array of a boolean and a text. B is a bare string and C starts with the
    // number 1, so only A is kept.
    ASSERT_EQ(f.reach.size(), 1u);
    EXPECT_TRUE(f.reach.at("A").ok);
}

TEST(ParseStateOutput, NumbersOfWrongKindInRecords) {
    const StateRead r = parse_state_output(
        R"(CORVELIN_JSON={"jobs":[{"printer":"A","age":"5"},{"printer":"A","age":1e300},{"printer":"A","age":12}],)"
        R"("ports":[{"name":"P","number":"9100"},{"name":"Q","number":9100}]})");
    ASSERT_TRUE(r.facts);
    ASSERT_EQ(r.facts->jobs.size(), 3u);
    // The quoted "5" is not converted; the job stays in the list with the age of one that has no
    // submission time.
    EXPECT_EQ(r.facts->jobs[0].age, -1);
    // 1e300 is a valid JSON number but far beyond any integer type, so it must be rejected before
    // conversion.
    EXPECT_EQ(r.facts->jobs[1].age, -1);
    EXPECT_EQ(r.facts->jobs[2].age, 12);
    ASSERT_EQ(r.facts->ports.size(), 2u);
    // A bad port number falls back to 0 without losing the port, because its name is still usable.
    EXPECT_EQ(r.facts->ports[0].number, 0);
    EXPECT_EQ(r.facts->ports[1].number, 9100);
}

TEST(FactsJson, KeepsKeyOrderAndRoundTrips) {
    Facts f = sample::base();
    f.jobs = {Job{"EPSON L4160 Series", "報價單.pdf", "Error, Printing", "2026-11-05 09:00", 30}};
    // Larger than a 32-bit integer can hold, so a narrower type anywhere on the way out or back
    // would change the value.
    f.spool_bytes = 5'000'000'000;
    f.read_err = "PowerShell 沒有回應（列印服務可能卡死了）";
    f.read_fail = ReadFailure::no_answer;
    f.printer_err_id = "HRESULT 0x800706be,Get-Printer";
    f.printers[0].unanswered = true;
    f.reach["Brother"] = ReachResult{false, "192.168.1.50 沒有回應"};

    const auto j = facts_to_json(f);
    std::vector<std::string> keys;
    // Iteration follows the document's own order. The expected order is not alphabetical, so the
    // writer has to use a JSON type that keeps insertion order; one that sorts its keys would
    // fail.
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    const std::vector<std::string> want = {
        "spooler", "printer_err", "printer_err_id", "job_err",     "printers",       "jobs",
        "ports",   "spool_dir",   "spool_files",    "spool_bytes", "legacy_default", "device",
        "crashes", "crash_last",  "read_err",       "read_fail",   "reach"};
    EXPECT_EQ(keys, want);

    // Putting the marker before the dumped document gives a line of the script's form, so the
    // record returns through the same reader as real output.
    const StateRead back = parse_state_output(std::string(MARKER) + j.dump());
    ASSERT_TRUE(back.facts) << back.error;
    // Both sides are compared as JSON, which covers every written field at once; a field the
    // writer left out would escape this, hence the key list above.
    EXPECT_EQ(facts_to_json(*back.facts), j);
    EXPECT_EQ(back.facts->read_fail, ReadFailure::no_answer);
    EXPECT_TRUE(back.facts->printers[0].unanswered);

    f.spooler.reset();
    // A missing spooler is left out of the document altogether, not written as null.
    EXPECT_FALSE(facts_to_json(f).contains("spooler"));
}

// Nested values where a scalar belongs, repeated keys (the later counts) and odd reach entries.
TEST(ParseStateOutput, NestedValuesAndRepeatedKeys) {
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
    // The nested object reads as absent, and reading must resume after its end, so that start,
    // which follows it, still arrives.
    EXPECT_EQ(f.spooler->status, "");
    EXPECT_EQ(f.spooler->start, "Manual");
    // Only A and C remain. The object inside the nested array is not lifted into the list, and B
    // loses its name to the later value 5.
    ASSERT_EQ(f.printers.size(), 2u);
    EXPECT_EQ(f.printers[0].driver, "");
    EXPECT_EQ(f.printers[0].port, "USB002");
    // Here default comes before name, so fields must be kept until the whole record has been seen.
    EXPECT_EQ(f.printers[1].name, "C");
    EXPECT_TRUE(f.printers[1].default_);
    // The repeated key replaces the earlier list with an empty one; the two are not merged.
    EXPECT_TRUE(f.ports.empty());
    // The later value counts even when its type is wrong: the earlier 4 is discarded and the
    // default returns.
    EXPECT_EQ(f.crashes, 0);
    // A has a third element, the second element of B is an object, and D is overwritten by null,
    // which leaves C.
    ASSERT_EQ(f.reach.size(), 1u);
    EXPECT_FALSE(f.reach.at("C").ok);
    EXPECT_EQ(f.reach.at("C").reason, "down");
}

// Starts from an already parsed document, without marker or text. The lone printer object, the
// quoted age and the null spooler are treated as they are in script output.
TEST(FactsFromJson, ReadsADocumentByTheSameRules) {
    const auto j = nlohmann::json::parse(
        R"({"spooler":null,"printers":{"name":"A","offline":true},"jobs":[{"printer":"A","age":"1"}],)"
        R"("legacy_default":0,"spool_bytes":5000000000})");
    const Facts f = facts_from_json(j);
    EXPECT_FALSE(f.spooler);
    ASSERT_EQ(f.printers.size(), 1u);
    EXPECT_TRUE(f.printers[0].offline);
    ASSERT_EQ(f.jobs.size(), 1u);
    EXPECT_EQ(f.jobs[0].age, -1);
    EXPECT_EQ(f.legacy_default, 0);
    EXPECT_EQ(f.spool_bytes, 5000000000);
    // Not an object: nothing to read, and nothing thrown.
    EXPECT_TRUE(facts_from_json(nlohmann::json::array({1, 2})).printers.empty());
    // Even for a plain string the result holds the ordinary defaults, not zeros throughout.
    EXPECT_EQ(facts_from_json(nlohmann::json("x")).legacy_default, -1);
}

TEST(ReadState, RunsTheSnapshotScriptAndReadsItsMarkerLine) {
    // Declared before the runner because its lambda writes to both through references.
    std::string script;
    int timeout = 0;
    // Stands in for PowerShell: it records what it was asked to run and answers with a canned
    // result.
    ScopedRunner fake(nullptr, [&](const std::string& s, int t) {
        script = s;
        timeout = t;
        return RunResult{1, "WARNING: x\r\n" + SINGLE + "\r\n"};  // the exit code is not looked at
    });
    const StateRead r = read_state();
    // The script has to reach the runner unaltered, and the call without arguments has to mean a
    // limit of 90 seconds.
    EXPECT_EQ(script, GATHER_PS);
    EXPECT_EQ(timeout, 90);
    ASSERT_TRUE(r.facts) << r.error;
    EXPECT_EQ(r.facts->printers.size(), 1u);
}

TEST(ReadState, PassesRunnerFailuresOn) {
    ScopedRunner fake(nullptr, [](const std::string&, int t) {
        // The text repeats the limit the runner was given, so the error checked below also shows
        // that the argument of read_state arrived.
        return RunResult{1, "逾時（超過 " + std::to_string(t) + " 秒沒有回應）", RunEnd::timed_out};
    });
    const StateRead r = read_state(90);
    EXPECT_FALSE(r.facts);
    EXPECT_EQ(r.error, "逾時（超過 90 秒沒有回應）");
    // By its text alone this would be ordinary error output, as it has no marker; the kind has to
    // come from how the run ended.
    EXPECT_EQ(r.failure, ReadFailure::timed_out);
}

// A PowerShell that cannot start says nothing about the spooler.
TEST(ReadState, TellsAProgramThatCannotStartFromOneThatHangs) {
    ScopedRunner fake(nullptr, [](const std::string&, int) {
        return RunResult{1, "執行 PowerShell 失敗：No such file or directory", RunEnd::not_started};
    });
    const StateRead r = read_state(90);
    EXPECT_EQ(r.error, "執行 PowerShell 失敗：No such file or directory");
    // Exit code 1 is the same as for the timed-out run, so only the RunEnd value can tell the two
    // apart.
    EXPECT_EQ(r.failure, ReadFailure::not_started);
}

}  // namespace
