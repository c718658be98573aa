// The three ways the window changes the system, each explained and confirmed first:
// the one-click repair, the single repairs of the grid and the undo.
#include <algorithm>

#include "corvelin/core/one_click.h"
#include "corvelin/core/repair_texts.h"
#include "corvelin/core/session.h"
#include "corvelin/window/app.h"
#include "corvelin/window/dialogs.h"
#include "deck_ui/logbox.h"
#include "print_core/diagnosis/policy.h"
#include "print_core/diagnosis/report.h"
#include "print_core/model/classify.h"
#include "print_core/util/text.h"

namespace corvelin {

namespace pc = print_core;

// A check that finished less than a minute ago, with nothing run since, still holds:
// its plan is asked at once instead of checking again.
void CorvelinApp::fix() {
    // A request made while a task is under way is dropped, since both paths below lead to another
    // task.
    if (session.busy) return;
    if (std::optional<int> age = session.fresh_check_age(now())) {
        _write(reuse_check_text(*age), pc::LogTag::dim);
        return _confirm_plan();
    }
    // Returns at once: the check runs in the background, and _on_diag calls _confirm_plan when it
    // brings back facts. Without facts nothing is asked.
    check(CheckFor::fix);
}

void CorvelinApp::_confirm_plan() {
    switch (const FixStart start = session.fix_start()) {
    case FixStart::all_normal:
        _write(fix_start_log(start, session.verdict), pc::LogTag::ok);
        return show_information(root, FIX_TITLE, session.verdict);
    case FixStart::cannot_fix:
        // check() resets _verdict_in_log, so on a check reused by fix() a second press passes true
        // here and the log text can allow for a verdict already written.
        _write(fix_start_log(start, session.verdict, _verdict_in_log), pc::LogTag::warn);
        _verdict_in_log = true;
        return show_warning(root, FIX_TITLE, session.verdict);
    case FixStart::confirm:
        break;
    }
    // A "no" leaves before begin_fix, with nothing started.
    if (!ask_yes_no(root, FIX_TITLE, plan_text(session.verdict, session.plan, session.facts ? &*session.facts : nullptr), Icon::question, true)) return;
    // When the steps end, fix_result makes _on_ran start a new check, and that check's facts lead
    // to _after_fix. If another repair holds the lock, no check follows.
    _run(session.begin_fix(), CheckFor::fix_result);
}

void CorvelinApp::_after_fix() {
    _verdict_in_log = true;  // each way out below logs it
    switch (session.fix_end()) {
    case FixEnd::fixed_test_page: {
        _write(session.fix_end_log(), session.fix_end_tag());
        const std::optional<pc::Printer> def = session.default_printer();
        // The test page is run with no follow-up check, so this outcome is not judged a second
        // time.
        if (ask_yes_no(root, FIX_TITLE, fixed_text(session.verdict, def ? def->name : ""), Icon::question, true))
            _run({pc::find_repair(pc::RepairId::test_page)}, std::nullopt);
        return;
    }
    case FixEnd::fixed: {
        _write(session.fix_end_log(), session.fix_end_tag());
        const std::optional<pc::Printer> def = session.default_printer();
        return show_information(root, FIX_TITLE, fixed_no_test_page_text(session.verdict, def ? def->name : ""));
    }
    case FixEnd::not_fixed:
        _write(session.fix_end_log(), pc::LogTag::warn);
        return show_warning(root, NOT_FIXED_TITLE, session.verdict + session.not_fixed_advice());
    }
}

void CorvelinApp::single(pc::RepairId id) {
    if (session.busy) return;
    const pc::Repair& r = pc::find_repair(id);
    // Before the first check there are no facts to judge by, and this gate is passed over.
    if (session.facts && pc::repair_forbidden(*session.facts, id)) {
        _write("\u3000" + pc::forbidden_text(r) + "，沒有執行。", pc::LogTag::warn);
        return;
    }
    const std::string target = session.selected;
    if (r.needs_target && target.empty()) {
        show_information(root, r.name, session.facts ? PICK_PRINTER : CHECK_FIRST);
        return;
    }
    const std::optional<pc::Printer> printer = session.selected_printer();
    // A test page on a printer that only makes files proves nothing and leaves a file
    // dialog or a stray document behind.
    const std::optional<pc::Printer> acted_on =
        printer || r.acts_on != pc::ActsOn::selected_or_default ? printer : session.default_printer();
    // A selected printer takes precedence; the default stands in only for repairs marked
    // selected_or_default. With nothing selected and Microsoft Print to PDF as default, acted_on
    // is that printer, and !printer tells the text it was not picked by hand.
    if (r.refuses_virtual_target && acted_on && pc::is_virtual(*acted_on)) {
        _write("\u3000" + r.name + "：「" + acted_on->name + "」是存成檔案的虛擬印表機，沒有送出。", pc::LogTag::warn);
        return show_information(root, r.name, virtual_test_page_text(acted_on->name, !printer));
    }
    // Looks at printer, not acted_on: only a printer the user selected raises this question. A
    // "yes" still goes on to the confirmation below.
    if (r.warns_virtual_target && printer && pc::is_virtual(*printer) &&
        !ask_yes_no(root, r.name, virtual_default_text(target), Icon::warning, false))
        return;
    if (r.confirm != pc::Confirm::at_once) {
        // Confirm::warn shows the warning icon and preselects "no"; the other confirmed repairs
        // preselect "yes".
        const bool warn = r.confirm == pc::Confirm::warn;
        if (!ask_yes_no(root, r.name, single_text(r, target, session.facts), warn ? Icon::warning : Icon::question,
                        !warn))
            return;
    }
    // Read before the selection is cleared, so the task still gets the target that was confirmed.
    const std::string given = session.target_of(r);
    if (r.clears_selection) session.selected.clear();
    _run({r}, Session::after_single(r), given);
}

void CorvelinApp::restore() {
    if (session.busy) return;
    // Set before the background read starts, so fix, single and restore all return early until
    // _on_undo_offer clears it.
    _set_busy(true);
    _start_undo_offer();  // reads the backups; _on_undo_offer asks
}

void CorvelinApp::_on_undo_offer(const pc::LatestBackup& latest) {
    _set_busy(false);
    const std::optional<std::string> nothing = no_undo_text(latest);
    if (nothing) {
        // A failed read of the backups is logged as an error, a plain lack of anything to undo as
        // a warning.
        _write(*nothing, latest.error.empty() ? pc::LogTag::warn : pc::LogTag::err);
        return;
    }
    if (!ask_yes_no(root, RESTORE_TITLE, restore_text(pc::describe_undo(latest)), Icon::question, true))
        return;
    // Busy again only after a "yes"; _on_ran clears it when the restore ends and then starts a
    // fresh check.
    _set_busy(true);
    _start_restore();
}

}  // namespace corvelin
