/*
 * Works out which known script a text is by building candidates and comparing them whole, not by
 * parsing PowerShell. The few values that vary, such as names and file paths, are read from the
 * text's own literals and put into the print_core script builders; a match must be equal byte for
 * byte. recognize() tries the composite forms first, which call it again for their parts, then the
 * fixed scripts, and then those built from values in the body. The candidates pile up in one list,
 * so that a text without a match can be compared with the nearest of them.
 */
#include "recognize.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "print_core/model/facts.h"
#include "print_core/printers/settings.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/field_report.h"
#include "print_core/snapshot/gather.h"
#include "print_core/snapshot/person_printers.h"
#include "print_core/spooler/service.h"
#include "print_core/util/text.h"
#include "ps_literal.h"

namespace winsim {

namespace {

// Pairs the exact text of a script with the parameters that produced it, so a match hands back the
// parameters without any parsing.
struct Candidate {
    std::string text;
    Script script;
};

Script _make(ScriptKind k, std::string name = "") {
    Script s;
    s.kind = k;
    s.name = std::move(name);
    return s;
}

std::vector<Candidate> _fixed() {
    std::vector<Candidate> c = {
        {print_core::GATHER_PS, _make(ScriptKind::snapshot)},
        {print_core::ENVIRONMENT_PS, _make(ScriptKind::environment)},
        {"(Get-Service Spooler).Status", _make(ScriptKind::spooler_status)},
        {print_core::start_spooler_script({}), _make(ScriptKind::start_spooler)},
        {"$lines = @()\n" + print_core::spooler_printers_lines() + "$lines", _make(ScriptKind::spooler_printers)},
    };
    // The poll count is part of the script text, so each count needs a candidate of its own.
    for (int polls : {print_core::STOP_POLLS, print_core::HUNG_STOP_POLLS}) {
        Script s = _make(ScriptKind::stop_spooler);
        s.polls = polls;
        c.push_back({print_core::stop_spooler_script(polls), s});
    }
    for (const char* t : {"Automatic", "Manual", "Disabled"}) {
        Script s = _make(ScriptKind::set_start_type);
        s.start_type = t;
        c.push_back({std::string("Set-Service Spooler -StartupType ") + t + " -ErrorAction Stop", s});
    }
    return c;
}

// Every script the tool can make for the name `n`.
void _for_name(const std::string& n, std::vector<Candidate>& out) {
    // The flags and the legacy value change the generated text, so each combination is a
    // candidate: four states, three legacy values and four plain scripts make eleven per name.
    for (bool paused : {false, true}) {
        for (bool offline : {false, true}) {
            Script s = _make(ScriptKind::set_printer_state, n);
            s.paused = paused;
            s.offline = offline;
            out.push_back({print_core::set_printer_state_script(n, paused, offline), s});
        }
    }
    for (int legacy : {1, 0, -1}) {
        Script s = _make(ScriptKind::set_default_printer, n);
        s.legacy = legacy;
        out.push_back({print_core::set_default_printer_script(n, legacy), s});
    }
    out.push_back({print_core::test_page_script(n), _make(ScriptKind::test_page, n)});
    out.push_back({print_core::remove_printer_script(n), _make(ScriptKind::remove_printer, n)});
    out.push_back({print_core::remove_driver_script(n), _make(ScriptKind::remove_driver, n)});
    out.push_back({print_core::person_printers_script(n), _make(ScriptKind::person_printers, n)});
}

// The start script with the dependent services its list names, in order: the literals
// that follow "@(" one after another, each followed by ", " or the closing ")".
void _for_dependents(const std::string& body, std::vector<Candidate>& out) {
    const std::string open = "foreach($n in @(";
    // This reading can be loose, because recognize() accepts the result only if the script rebuilt
    // from the names equals the whole body.
    std::size_t at = body.find(open);
    if (at == std::string::npos) return;
    at += open.size();
    std::vector<std::string> names;
    while (true) {
        std::vector<PsLiteral> lits = read_ps_literals(std::string_view(body).substr(at)).literals;
        // Offsets count from at, so begin must be 0: the literal has to stand right here, not
        // somewhere further on.
        if (lits.empty() || lits.front().begin != 0) return;
        names.push_back(lits.front().value);
        // end is relative to the substring, hence the addition. For 'A', 'B') the first literal
        // ends at 3, the ", " moves at to 5, and after 'B' the ")" ends the loop with the names A
        // and B.
        at += lits.front().end;
        if (body.compare(at, 1, ")") == 0) break;
        if (body.compare(at, 2, ", ") != 0) return;
        at += 2;
    }
    Script s = _make(ScriptKind::start_spooler);
    s.dependents = names;
    out.push_back({print_core::start_spooler_script(names), s});
}

// The stop-and-start script with the hand-shake files its literals after "$stopped = " and
// "$go = " name, for either wait.
void _for_handshake(const std::string& body, std::vector<Candidate>& out) {
    // Gives the literal that directly follows the first occurrence of lead, or nullopt if lead is
    // missing or something else comes after it.
    auto literal_after = [&](const std::string& lead) -> std::optional<std::string> {
        std::size_t at = body.find(lead);
        if (at == std::string::npos) return std::nullopt;
        at += lead.size();
        std::vector<PsLiteral> lits = read_ps_literals(std::string_view(body).substr(at)).literals;
        if (lits.empty() || lits.front().begin != 0) return std::nullopt;
        return lits.front().value;
    };
    // The leading \n ties the match to the start of a line, so the same words further along a line
    // are not taken for the assignment.
    std::optional<std::string> stopped = literal_after("\n$stopped = ");
    std::optional<std::string> go = literal_after("\n$go = ");
    if (!stopped || !go) return;
    // The body is not examined for its wait or its printer report; all four combinations are built
    // and the comparison picks the right one.
    for (int polls : {print_core::STOP_POLLS, print_core::HUNG_STOP_POLLS}) {
        for (bool printers : {false, true}) {
            Script s = _make(ScriptKind::stop_start_spooler);
            s.polls = polls;
            s.stopped = *stopped;
            s.go = *go;
            s.report_printers = printers;
            out.push_back({print_core::stop_start_spooler_script(polls, *stopped, *go, printers), s});
        }
    }
}

// "line 3 char 12: expected «...», got «...»" for the first difference.
std::string _difference(const std::string& want, const std::string& got) {
    // After the loop i is the first differing byte, or the length of the shorter text if one
    // begins with the other.
    std::size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    while (i > 0 && (static_cast<unsigned char>(want[i]) & 0xC0) == 0x80) --i;  // start of a character
    std::size_t line = 1 + static_cast<std::size_t>(std::count(want.begin(), want.begin() + i, '\n'));
    std::size_t ls = want.rfind('\n', i == 0 ? 0 : i - 1);
    // ls is the start of the line that holds i; with i at 0 there is no earlier line break to
    // find.
    ls = (ls == std::string::npos || i == 0) ? 0 : ls + 1;
    std::size_t col = print_core::char_count(want.substr(ls, i - ls)) + 1;
    auto excerpt = [](const std::string& s, std::size_t from) {
        if (from >= s.size()) return std::string("(end of script)");
        std::string e = print_core::first_chars(s.substr(from), 40);
        // Line breaks become spaces so that the excerpt stays on one line of the message.
        for (auto& ch : e)
            if (ch == '\n') ch = ' ';
        return "\"" + e + "\"";
    };
    return "line " + std::to_string(line + 2) + " char " + std::to_string(col) + ": the tool's script has " +
           excerpt(want, i) + ", this one has " + excerpt(got, i);
}

}  // namespace

// These names end up in the refusal message for an unknown script, after "nearest known script".
const char* kind_name(ScriptKind k) {
    switch (k) {
        case ScriptKind::snapshot:
            return "snapshot query";
        case ScriptKind::spooler_status:
            return "spooler status";
        case ScriptKind::stop_spooler:
            return "Stop-Service";
        case ScriptKind::start_spooler:
            return "Start-Service";
        case ScriptKind::stop_start_spooler:
            return "Stop-Service and Start-Service";
        case ScriptKind::set_start_type:
            return "Set-Service";
        case ScriptKind::set_printer_state:
            return "set_printer_state";
        case ScriptKind::set_default_printer:
            return "set_default_printer";
        case ScriptKind::test_page:
            return "test page";
        case ScriptKind::remove_printer:
            return "Remove-Printer";
        case ScriptKind::remove_driver:
            return "driver removal";
        case ScriptKind::environment:
            return "environment";
        case ScriptKind::person_printers:
            return "person's printers";
        case ScriptKind::set_start_type_and_start:
            return "Set-Service and Start-Service";
        case ScriptKind::batch:
            return "settings batch";
        case ScriptKind::spooler_printers:
            return "printers from the registry";
    }
    return "?";
}

namespace {

// The kinds that may stand inside a batch. A batch is not among them, so batches cannot be nested.
bool _batchable(ScriptKind k) {
    return k == ScriptKind::set_printer_state || k == ScriptKind::set_default_printer || k == ScriptKind::set_start_type;
}

// A batch: "'ITEM=N'", "try {", one of the settings scripts, its catch line, for N = 0, 1...
// An item ends at the first catch line after which the item is a known script.
std::optional<Script> _batch(const std::string& body) {
    const std::string catch_lead = "\n} catch { ";
    Script batch = _make(ScriptKind::batch);
    std::size_t at = 0;
    while (at < body.size()) {
        // The number is the count of items read so far, so the items must run 0, 1, 2 without
        // gaps; the second has to start with 'ITEM=1'.
        const std::string head = "'ITEM=" + std::to_string(batch.items.size()) + "'\ntry {\n";
        if (body.compare(at, head.size(), head) != 0) return std::nullopt;
        at += head.size();
        std::optional<Script> item;
        std::size_t end = at;
        // The catch text might also occur inside an item, for example in a printer name. So each
        // occurrence is tried as the end until the text before it is a settings script; if none
        // fits, the body is no batch.
        while (!item) {
            end = body.find(catch_lead, end);
            if (end == std::string::npos) return std::nullopt;
            Recognition r = recognize(body.substr(at, end - at));
            if (r.script && _batchable(r.script->kind)) item = r.script;
            else ++end;
        }
        batch.items.push_back(*item);
        batch.item_texts.push_back(body.substr(at, end - at));
        // Skips the rest of the catch line. end points at the \n that begins catch_lead, so the
        // search starts one further on. No further line break means that this was the last item.
        at = body.find('\n', end + 1);
        if (at == std::string::npos) break;
        ++at;
    }
    // The loop did not look at what the catch lines say. Rebuilding the batch from its item texts
    // and comparing it with the body checks them, along with whatever else was skipped.
    if (batch.items.empty() || print_core::batch_script(batch.item_texts) != body) return std::nullopt;
    return batch;
}

// "Set-Service Spooler -StartupType T -ErrorAction Stop", then a start script.
std::optional<Script> _start_type_and_start(const std::string& body) {
    const std::size_t eol = body.find('\n');
    if (eol == std::string::npos) return std::nullopt;
    // The first line holds no line break, so this call cannot come back into
    // _start_type_and_start. The call for the rest gets a shorter text each time, so the recursion
    // ends.
    Recognition type = recognize(body.substr(0, eol));
    Recognition start = recognize(body.substr(eol + 1));
    if (!type.script || type.script->kind != ScriptKind::set_start_type) return std::nullopt;
    if (!start.script || start.script->kind != ScriptKind::start_spooler) return std::nullopt;
    // Starts from the start script to keep its dependents, then adds the start type from the first
    // line.
    Script s = *start.script;
    s.kind = ScriptKind::set_start_type_and_start;
    s.start_type = type.script->start_type;
    if (print_core::set_start_type_and_start_script(s.start_type, s.dependents) != body) return std::nullopt;
    return s;
}

}  // namespace

Recognition recognize(const std::string& body) {
    // A body that looks like a batch but fails the check falls through to the candidates below, so
    // it still gets a reason in why.
    if (print_core::starts_with(body, "'ITEM=0'\n"))
        if (std::optional<Script> batch = _batch(body)) return {batch, ""};
    if (print_core::starts_with(body, "Set-Service Spooler -StartupType ") && body.find('\n') != std::string::npos)
        if (std::optional<Script> both = _start_type_and_start(body)) return {both, ""};
    std::vector<Candidate> candidates = _fixed();
    for (const auto& c : candidates)
        if (c.text == body) return {c.script, ""};

    std::size_t dependents = candidates.size();
    _for_dependents(body, candidates);
    // _for_dependents adds one candidate or none. The size check keeps back() from being an older
    // candidate that has already been compared.
    if (candidates.size() > dependents && candidates.back().text == body) return {candidates.back().script, ""};

    std::size_t handshakes = candidates.size();
    _for_handshake(body, candidates);
    for (std::size_t i = handshakes; i < candidates.size(); ++i)
        if (candidates[i].text == body) return {candidates[i].script, ""};

    // The empty name is tried for every body. It puts the per-name scripts among the candidates
    // even when the body has no literals, so they can be reported as the nearest. The set drops
    // names that occur twice.
    std::set<std::string> names = {""};
    for (const auto& lit : read_ps_literals(body).literals) names.insert(lit.value);
    for (const auto& n : names) {
        // Only the candidates added for this name are compared; the earlier ones have already
        // failed.
        std::size_t first = candidates.size();
        _for_name(n, candidates);
        for (std::size_t i = first; i < candidates.size(); ++i)
            if (candidates[i].text == body) return {candidates[i].script, ""};
    }

    // Unknown: name the nearest known script and where this one departs from it.
    const Candidate* best = nullptr;
    std::size_t best_len = 0;
    for (const auto& c : candidates) {
        std::size_t i = 0;
        while (i < c.text.size() && i < body.size() && c.text[i] == body[i]) ++i;
        // Only a longer common start replaces the best one, so on a tie the earlier candidate
        // stays, and the fixed scripts come first. best points into candidates, which must not
        // grow from here on.
        if (!best || i > best_len) {
            best = &c;
            best_len = i;
        }
    }
    Recognition r;
    // With not even the first character in common, no script counts as near and why stays empty;
    // powershell_main then leaves that sentence out.
    if (best && best_len > 0)
        r.why = std::string("nearest known script: ") + kind_name(best->script.kind) + "; " +
                _difference(best->text, body);
    return r;
}

}  // namespace winsim
