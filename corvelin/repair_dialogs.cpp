// The three ways the window changes the system, each explained and confirmed first:
// the one-click repair, the single repairs of the grid and the undo.
#include <algorithm>

#include "app.h"
#include "deck_ui/logbox.h"
#include "dialogs.h"
#include "one_click.h"
#include "print_core/classify.h"
#include "print_core/report.h"
#include "print_core/text.h"
#include "repair_texts.h"

namespace corvelin {

namespace pc = print_core;

// A check that finished less than a minute ago, with nothing run since, still holds:
// its plan is asked at once instead of checking again.
void CorvelinApp::fix() {
    if (busy) return;
    if (std::optional<int> age = _fresh_check_age()) {
        _write(_reuse_check_text(*age), pc::LogTag::dim);
        return _confirm_plan(_plan);
    }
    check(CheckFor::fix);
}

// Only FixStart::confirm gets past the switch; the other outcomes log a line, show the verdict and
// run nothing.
void CorvelinApp::_confirm_plan(const std::vector<std::string>& plan) {
    switch (const FixStart start = fix_start(checks, plan)) {
    case FixStart::all_normal:
        _write(fix_start_log(start, verdict), pc::LogTag::ok);
        return show_information(root, FIX_TITLE, verdict);
    case FixStart::cannot_fix:
        _write(fix_start_log(start, verdict), pc::LogTag::warn);
        return show_warning(root, FIX_TITLE, verdict);
    case FixStart::confirm:
        break;
    }
    if (!ask_yes_no(root, FIX_TITLE, _plan_text(verdict, plan), Icon::question, true)) return;
    // Stored before the run because _after_fix needs the keys that were run, beside _plan, to word
    // its advice.
    _fix_keys = plan;
    _run(plan, CheckFor::fix_result);
}

// Reads checks, verdict and facts as they stand, so they must already be those of the check made
// after the repair.
void CorvelinApp::_after_fix() {
    const std::string line = after_fix_log(checks, verdict);
    if (pc::all_ok(checks)) {
        _write(line, pc::LogTag::ok);
        // A test page only proves something on a printer that prints on paper.
        const std::optional<pc::Printer> def = facts ? pc::default_printer(*facts) : std::nullopt;
        // Without facts or a default printer def is empty, and the notice is given an empty name.
        if (def && !pc::is_virtual(*def)) {
            if (ask_yes_no(root, FIX_TITLE, _fixed_text(verdict), Icon::question, true))
                _run({"test_page"}, std::nullopt);
        } else {
            show_information(root, FIX_TITLE, _fixed_no_test_page_text(verdict, def ? def->name : ""));
        }
        return;
    }
    _write(line, pc::LogTag::warn);
    show_warning(root, NOT_FIXED_TITLE, verdict + not_fixed_advice(_plan, _fix_keys));
}

// The questions come in order: a missing target, a virtual printer, then the repair's own
// confirmation. A No at any of them returns before anything has changed.
void CorvelinApp::single(const std::string& key) {
    if (busy) return;
    const pc::Repair& r = pc::find_repair(key);
    // A copy, since sel_name may be cleared below before the target reaches _run.
    const std::string target = sel_name;
    if (r.needs_target && target.empty()) {
        show_information(root, r.name, facts ? PICK_PRINTER : CHECK_FIRST);
        return;
    }
    // Stays empty before a first check, or when the last one did not list the selected name; the
    // question about virtual printers is then not asked.
    std::optional<pc::Printer> printer;
    if (facts) {
        auto it = std::find_if(facts->printers.begin(), facts->printers.end(),
                               [&](const pc::Printer& p) { return p.name == target; });
        if (it != facts->printers.end()) printer = *it;
    }
    if (r.warns_virtual_target && printer && pc::is_virtual(*printer) &&
        !ask_yes_no(root, r.name, _virtual_default_text(target), Icon::warning, false))
        return;
    if (r.confirm != pc::Confirm::at_once) {
        // Confirm::warn brings the warning icon and No as the default button; other confirmations
        // default to Yes.
        const bool warn = r.confirm == pc::Confirm::warn;
        if (!ask_yes_no(root, r.name, _single_text(r, target, facts), warn ? Icon::warning : Icon::question, !warn))
            return;
    }
    // Left until all questions are answered, so that a No keeps the selection.
    if (r.clears_selection) sel_name.clear();
    const std::optional<CheckFor> then =
        r.then == pc::Then::check ? std::optional(CheckFor::report) : std::nullopt;
    // A repair that acts on the whole PC gets an empty target even while a printer is selected.
    _run({r.key}, then, r.acts_on == pc::ActsOn::pc ? "" : target);
}

void CorvelinApp::restore() {
    if (busy) return;
    // Held while the backups are read, so that no other repair starts meanwhile; _on_undo_offer
    // releases it.
    _set_busy(true);
    _start_undo_offer();  // reads the backups; _on_undo_offer asks
}

void CorvelinApp::_on_undo_offer(const pc::LatestBackup& latest) {
    // Released first, so that having nothing to undo or a No leaves the window usable; a Yes sets
    // it again for the restore itself.
    _set_busy(false);
    const std::optional<std::string> nothing = _no_undo_text(latest);
    if (nothing) {
        // An empty error means the backups could be read but offer nothing to undo, which is a
        // warning; a failed read is logged as an error.
        _write(*nothing, latest.error.empty() ? pc::LogTag::warn : pc::LogTag::err);
        return;
    }
    if (!ask_yes_no(root, RESTORE_TITLE, _restore_text(pc::describe_undo(latest)), Icon::question, true))
        return;
    _set_busy(true);
    _start_restore();
}

}  // namespace corvelin
