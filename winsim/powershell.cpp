// The fake powershell.exe: takes exactly the argument list and the preamble the tool
// uses, keeps every script in the transcript, and runs the scripts it recognises.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "actions.h"
#include "clm.h"
#include "print_core/util/text.h"
#include "programs.h"
#include "ps_error.h"
#include "recognize.h"
#include "root.h"

namespace winsim {

namespace {

const std::vector<std::string> EXPECTED_ARGS = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                                "-Command"};

Output _refuse(const std::string& message, const std::string& error_id) {
    Output o;
    o.code = 1;
    o.err = crlf(message) + "    + CategoryInfo          : NotImplemented: (:) [], " + error_id + "\r\n" +
            "    + FullyQualifiedErrorId : " + error_id + "\r\n \r\n";
    return o;
}

// Constrained Language Mode: a script that uses what the mode refuses gets PowerShell's error
// record for each such construct and changes nothing. (PowerShell itself would go on with
// the statements around them; the tool's scripts must not lean on that, and the check over
// them proves that they use none.)
Output _constrained(const std::string& full) {
    Output o;
    o.code = 0;
    for (const ClmRefusal& r : clm_refusals(full)) {
        o.err += clm_error_record(full, r);
        o.code = 1;
    }
    return o;
}

// Saves the script as transcript/NNNN.ps1 and returns that path.
std::string _keep(const SimRoot& r, const std::string& script) {
    std::filesystem::path file;
    transact(r, [&](Machine& m) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.ps1", m.next_transcript++);
        std::filesystem::create_directories(r.transcript_dir());
        file = r.transcript_dir() / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << script;
        return true;
    });
    return print_core::path_u8(file);
}

}  // namespace

Output powershell_main(const std::string& argv0, const std::vector<std::string>& args) {
    auto root = find_root(argv0);
    if (!root)
        return _refuse("winsim: no simulated PC here (no winsim/machine.json above " + argv0 +
                           " nor under %SystemRoot%)",
                       "WinsimNoRoot");
    bool has_script = args.size() == EXPECTED_ARGS.size() + 1;
    std::string kept = has_script ? _keep(*root, args.back()) : "";
    std::vector<std::string> head(args.begin(), args.begin() + std::min(args.size(), EXPECTED_ARGS.size()));
    if (!has_script || head != EXPECTED_ARGS)
        return _refuse(
            "winsim: powershell.exe takes exactly -NoProfile -NonInteractive -ExecutionPolicy Bypass "
            "-Command SCRIPT; got " +
                std::to_string(args.size()) + " arguments: " + print_core::join(head, " "),
            "WinsimBadArguments");
    const std::string& full = args.back();
    if (!print_core::starts_with(full, PS_PREAMBLE))
        return _refuse(
            "winsim: the script does not begin with the two preamble lines "
            "([Console]::OutputEncoding=... and $ProgressPreference=...). Saved as " +
                kept,
            "WinsimNoPreamble");
    const std::string mode = load_machine(*root).language_mode;
    const std::string mode_line = "LANGUAGE_MODE=" + mode + "\r\n";
    if (mode != "FullLanguage") {
        if (Output refused = _constrained(full); refused.code != 0) {
            refused.out = mode_line;
            return refused;
        }
    }
    Recognition rec = recognize(full.substr(PS_PREAMBLE.size()));
    if (!rec.script)
        return _refuse("winsim: this script is not one the tool sends, so the simulated PC refuses it. " +
                           (rec.why.empty() ? std::string() : rec.why + ". ") + "Saved as " + kept,
                       "WinsimUnknownScript");
    if (mode != "FullLanguage") {
        // The snapshot leaves at once outside FullLanguage, saying which mode it met.
        if (rec.script->kind == ScriptKind::snapshot)
            return {mode_line + "CORVELIN_JSON={\"language_mode\":\"" + mode + "\"}\r\n", "", 0};
    }
    Output o = run_script(*root, full, *rec.script);
    o.out = mode_line + o.out;
    return o;
}

}  // namespace winsim
