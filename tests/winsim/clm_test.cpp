// Constrained Language Mode: the rule checker on single constructs, and every script the
// tool sends, preamble included, run through it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "clm.h"
#include "print_core/printers/settings.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/field_report.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spooler/service.h"
#include "print_core/system/runner.h"

namespace {

using winsim::ClmConstruct;
using winsim::clm_refusals;

// One row of the rule table: a script handed to clm_refusals, and the construct its first refusal
// must have. The why text is printed with a failure, so it is what tells one row from another in
// the test output.
struct Case {
    const char* script;
    // Only the kind of the first refusal is compared, so a script with several refused constructs
    // has to be listed under the one the checker reports first.
    std::optional<ClmConstruct> refused;  // none: the mode runs it
    const char* why;
};

// Puts each refusal on a line of its own as the construct's name, a colon and the script text that
// caused it. No refusals give an empty string. The result is used only as text for failure
// messages.
std::string _describe(const std::vector<winsim::ClmRefusal>& found) {
    std::string out;
    for (const auto& r : found) out += std::string("  ") + winsim::clm_construct_name(r.what) + ": " + r.text + "\n";
    return out;
}

// Runs each script alone through clm_refusals, so the order of the rows carries no meaning.
// Several rows come as near neighbours that fix a rule from both sides: assigning to
// [Console]::OutputEncoding is a static_setter, while reading [Text.Encoding]::UTF8 into a
// variable is no refusal.
TEST(ClmRules, EachConstructAsTheModeDocumentsIt) {
    // Some rows need two statements because the verdict on the second depends on the first.
    // $o['a'] = 2 is an index_setter after $o = [ordered]@{...} but allowed after $o = @{...}, so
    // the checker has to remember what a variable was given. The last three rows do the same for
    // control flow: a -ne 'FullLanguage' block frees the rest of the script only if it returns.
    const std::vector<Case> cases = {
        // Setting a static property of a type that is not a core type.
        {"[Console]::OutputEncoding=[Text.Encoding]::UTF8", ClmConstruct::static_setter, "Console is no core type"},
        {"[Console]::OutputEncoding = [Text.Encoding]::UTF8", ClmConstruct::static_setter, "spaces change nothing"},
        {"$e = [Text.Encoding]::UTF8", std::nullopt, "reading a static property is not limited"},
        {"$inv = [Globalization.CultureInfo]::InvariantCulture", std::nullopt, "CultureInfo is allowed"},
        // Static methods: only on allowed types.
        {"[IO.File]::WriteAllLines('a', [string[]]$l)", ClmConstruct::static_method, "File is not allowed"},
        {"$ps = [PowerShell]::Create()", ClmConstruct::static_method, "no runspaces of one's own"},
        {"$n = [math]::Round(1.5)", ClmConstruct::static_method, "Math is not on the list"},
        {"[WildcardPattern]::Escape('a[1]')", ClmConstruct::static_method, "not on the 5.1 list"},
        {"[array]::Reverse($deps)", std::nullopt, "Array is an allowed type"},
        {"[string]::Join(',', $a)", std::nullopt, "String is an allowed type"},
        {"[regex]::Escape('a.b')", std::nullopt, "Regex is an allowed type"},
        // Methods on objects.
        {"$s = Get-Service Spooler\n$s.Refresh()", ClmConstruct::instance_method, "ServiceController"},
        {"$l = New-Object System.Collections.ArrayList", ClmConstruct::new_object, "ArrayList is not allowed"},
        {"$x.Add(1)", ClmConstruct::instance_method, "an Add on an object of unknown type may be ArrayList's"},
        {"$h = @{}\n$h.Add('a', 1)\n$h.ContainsKey('a')", std::nullopt, "Hashtable is allowed"},
        {"$t.ToString('yyyy', $inv)", std::nullopt, "ToString is always allowed"},
        {"(Get-Date).AddSeconds(5)", std::nullopt, "a DateTime method"},
        {"$r[1].AsyncWaitHandle.WaitOne(5)", ClmConstruct::instance_method, "WaitHandle"},
        // [ordered]: written, but not used.
        {"$o = [ordered]@{ 'a' = 1 }", std::nullopt, "[ordered]@{} may be written in 5.1"},
        {"$o = [ordered]@{ 'a' = 1 }\n$o['a'] = 2", ClmConstruct::index_setter, "OrderedDictionary is no core type"},
        {"$o = @{ 'a' = 1 }\n$o['a'] = 2", std::nullopt, "a Hashtable's item"},
        {"$w.WorkOffline = $true", ClmConstruct::property_setter, "a CIM instance's property"},
        // Conversion and types.
        {"$a = [int64]$x; $b = [string[]]$l; [void]$h", std::nullopt, "core types and [void]"},
        {"$l = [Collections.ArrayList]$x", ClmConstruct::conversion, "ArrayList is not allowed"},
        {"Add-Type -TypeDefinition $code", ClmConstruct::add_type, "no code of one's own"},
        {"Add-Type -AssemblyName System.Drawing", std::nullopt, "signed assemblies load"},
        {"New-Object -ComObject WScript.Shell", ClmConstruct::new_object, "not one of the three COM objects"},
        {"New-Object -ComObject Scripting.Dictionary", std::nullopt, "one of the three"},
        // Text that only looks like code.
        {"'[IO.File]::Delete(x)'", std::nullopt, "inside a string"},
        {"# [IO.File]::Delete(x)", std::nullopt, "a comment"},
        // What never runs in the mode.
        {"if ($ExecutionContext.SessionState.LanguageMode -eq 'FullLanguage') { [Console]::OutputEncoding=[Text.Encoding]::UTF8 }",
         std::nullopt, "a FullLanguage-only block"},
        {"if ([string]$ExecutionContext.SessionState.LanguageMode -ne 'FullLanguage') { 'x'; return }\n$ps = [PowerShell]::Create()",
         std::nullopt, "the rest after the script left"},
        {"if ($ExecutionContext.SessionState.LanguageMode -ne 'FullLanguage') { 'x' }\n$ps = [PowerShell]::Create()",
         ClmConstruct::static_method, "a block that does not leave guards nothing"},
    };
    for (const Case& c : cases) {
        const auto found = clm_refusals(c.script);
        if (!c.refused) {
            EXPECT_TRUE(found.empty()) << c.why << "\n" << c.script << "\n" << _describe(found);
        } else {
            // ASSERT and not EXPECT, because found.front() on an empty vector is undefined. A
            // failure here leaves the whole test, so the rows after it are not tried in that run.
            ASSERT_FALSE(found.empty()) << c.why << "\n" << c.script;
            EXPECT_EQ(found.front().what, *c.refused) << c.why << "\n" << c.script << "\n" << _describe(found);
        }
    }
}

TEST(ClmRules, TheErrorRecordIsPowerShells) {
    const std::string script = "$s = Get-Service Spooler\n$s.Refresh()";
    const auto found = clm_refusals(script);
    // Exactly one refusal: Get-Service on the first line must not be reported, and found[0] is
    // read on the next line.
    ASSERT_EQ(found.size(), 1u);
    const std::string err = winsim::clm_error_record(script, found[0]);
    EXPECT_NE(err.find("Cannot invoke method. Method invocation is supported only on core types in this language mode."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("At line:2 char:1"), std::string::npos) << err;
    EXPECT_NE(err.find("FullyQualifiedErrorId : MethodInvocationNotSupportedInConstrainedLanguage"), std::string::npos);
}

// Every script the tool can send, as run_ps sends it.
std::vector<std::pair<std::string, std::string>> _every_script() {
    using namespace print_core;
    // The list below is kept by hand. A new script, or a new variant of one that takes another
    // path, needs its own row, or the tests that loop over this list pass without having looked at
    // it.
    const std::string name = "EPSON L4160 Series";
    std::vector<std::pair<std::string, std::string>> s = {
        {"snapshot", GATHER_PS},
        {"field report", ENVIRONMENT_PS},
        {"spooler status", SPOOLER_STATUS_PS},
        {"stop", stop_spooler_script(STOP_POLLS)},
        {"stop (hung)", stop_spooler_script(HUNG_STOP_POLLS)},
        {"start", start_spooler_script({})},
        {"start with dependents", start_spooler_script({"BrStMonW", "Fax"})},
        {"stop and start", stop_start_spooler_script(STOP_POLLS, "C:\\t\\stopped.txt", "C:\\t\\go.txt")},
        {"stop and start, naming the printers",
         stop_start_spooler_script(STOP_POLLS, "C:\\t\\stopped.txt", "C:\\t\\go.txt", true)},
        {"printers from the registry", "$lines = @()\n" + spooler_printers_lines() + "$lines"},
        {"set start type", set_start_type_script("Automatic")},
        {"resume", set_printer_state_script(name, false, false)},
        {"pause offline", set_printer_state_script(name, true, true)},
        {"default", set_default_printer_script(name, 1)},
        {"default, legacy removed", set_default_printer_script(name, -1)},
        {"test page", test_page_script(name)},
        {"remove printer", remove_printer_script(name)},
        {"remove driver", remove_driver_script(name)},
    };
    // The binding is a reference, so the preamble goes into the strings held by s; a plain auto
    // would change copies. The test that looks for the language mode near the start depends on
    // this step.
    for (auto& [what, text] : s) text = PS_PREAMBLE + text;
    return s;
}

// A script passes in two ways: it uses only what the mode allows, or it returns under a
// LanguageMode test before the first refused construct. Moving such a construct above that test
// makes its row fail. EXPECT lets one run report on all the scripts.
TEST(ClmRules, EveryScriptTheToolSendsRunsInConstrainedLanguageOrLeavesFirst) {
    for (const auto& [what, text] : _every_script()) {
        const auto found = clm_refusals(text);
        EXPECT_TRUE(found.empty()) << what << " uses what Constrained Language Mode refuses:\n" << _describe(found);
    }
}

// The fleet tools' detection and remediation scripts say they run in the mode: they must.
TEST(ClmRules, FleetScriptsRunInConstrainedLanguage) {
    for (const char* name : {"detect.ps1", "remediate.ps1"}) {
        // Binary mode hands the checker the bytes as they are on disk, line ends included.
        std::ifstream in(std::string(FLEET_DIR) + "/" + name, std::ios::binary);
        // A file that did not open would leave the text empty, and the check below would then say
        // nothing about the script.
        ASSERT_TRUE(in) << name;
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto found = clm_refusals(text);
        EXPECT_TRUE(found.empty()) << name << ":\n" << _describe(found);
    }
}

// Looks for the statement in the script's source, not in its output, and only in the first 300
// bytes. The whole searched text must fit in that window, so lines added to the preamble ahead of
// the statement can fail this test although the statement is still there.
TEST(ClmRules, EveryScriptStatesItsLanguageModeFirst) {
    for (const auto& [what, text] : _every_script())
        EXPECT_NE(text.substr(0, 300).find("'LANGUAGE_MODE=' + $ExecutionContext.SessionState.LanguageMode"),
                  std::string::npos)
            << what;
}

}  // namespace
