// The status check: what the printers report of themselves (paused, paper, toner, doors,
// their server).
#include "judge.h"

#include <algorithm>

namespace print_core::judging {

// Judges what the physical printers report of themselves and puts one row for the status check. It
// stops early when the state could not be read or no physical printer exists, and a paused printer
// outranks whatever else is reported. Otherwise one report is picked for the row and the cause,
// and the other reporting printers are only counted in the row and named in the cause.
void Judge::_status() {
    constexpr CheckId ID = CheckId::status;
    if (_skip_unread(ID)) return;
    if (physical_.empty()) {
        put(ID, CheckState::skip, Reason::no_physical);
        return;
    }
    std::vector<Printer> paused;
    // The pointer refers to an element of physical_, so that vector must not change while the list
    // is in use.
    struct Reported {
        const Printer* printer;
        std::string flag;
    };
    std::vector<Reported> reported;
    for (const Printer& p : physical_) {
        const auto flags = status_flags(p.status);
        if (std::find(flags.begin(), flags.end(), "Paused") != flags.end()) paused.push_back(p);
        for (const std::string& flag : flags)
            if (physical_tip(flag)) reported.push_back({&p, flag});
    }
    if (!paused.empty()) {
        const Value names = _p(Reason::names_joined, _names(paused));
        put(ID, CheckState::fail, Reason::status_paused, {names});
        candidate(2, Reason::cause_paused, {names});
        add(RepairId::resume_printer);
        return;
    }
    if (reported.empty()) {
        put(ID, CheckState::ok, Reason::normal);
        return;
    }
    // A fault that stops printing is preferred to an earlier one that only warns.
    auto warns = [](const Reported& r) {
        return std::find(PHYSICAL_WARN.begin(), PHYSICAL_WARN.end(), r.flag) != PHYSICAL_WARN.end();
    };
    // With A reporting TonerLow and B PaperJam, this picks B's fault though A comes first, and the
    // row fails. With A alone nothing is found, so the first report is taken and the row only
    // warns.
    auto pick = std::find_if_not(reported.begin(), reported.end(), warns);
    const bool fails = pick != reported.end();
    const Reported& r = fails ? *pick : reported.front();
    std::vector<std::string> others;  // the other printers that report something
    // The picked printer's own further flags are skipped by pointer, and a printer with several
    // flags enters once by name.
    for (const Reported& o : reported)
        if (o.printer != r.printer && std::find(others.begin(), others.end(), o.printer->name) == others.end())
            others.push_back(o.printer->name);
    const Value also = others.empty() ? Value{} : _p(Reason::status_also_note, {_n(others.size())});
    const Value name = _name(r.printer->name);
    put(ID, fails ? CheckState::fail : CheckState::warn, Reason::status_reported, {name, _t(r.flag), also});
    const Value also_line = others.empty() ? Value{} : _p(Reason::cause_also_reported, {_names_of(others)});
    // Lower numbers come first in the verdict: a warning at 7 yields to the crash cause at 6, a
    // real fault at 2 does not.
    if (!fails) {
        // A warning names itself and the person's next step, never "all normal".
        candidate(7, r.flag == "TonerLow" ? Reason::cause_toner_low : Reason::cause_printer_warns,
                  {name, _t(r.flag), also_line});
        return;
    }
    const bool server = std::find(SERVER_STATES.begin(), SERVER_STATES.end(), r.flag) != SERVER_STATES.end();
    candidate(2, server ? Reason::cause_server_state : Reason::cause_printer_fails, {name, _t(r.flag), also_line});
}

}  // namespace print_core::judging
