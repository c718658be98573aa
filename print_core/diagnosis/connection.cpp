// The connection check: printers in offline mode, shared printers whose computer does not
// answer, network printers out of reach, USB and WSD printers gone.
#include "judge.h"

namespace print_core::judging {

// Sorts the physical printers into four lists in one pass, then reports just the most serious list
// that has entries: offline mode, then problems, then ping-only warnings, then notes. The lists
// are judged after the loop, so the order of the printers cannot change which kind of result wins.
void Judge::_connection() {
    constexpr CheckId ID = CheckId::connection;
    if (_skip_unread(ID)) return;
    if (physical_.empty()) {
        put(ID, CheckState::skip, Reason::no_physical);
        return;
    }
    std::vector<Printer> offline_set;
    std::vector<Problem> problems;
    std::vector<Value> warnings;  // reachable, yet nothing there takes print jobs
    std::vector<Value> notes;
    for (const Printer& p : physical_) {
        // There is no continue here: an offline printer still runs through the chain below, but
        // what it adds there is dropped, because a non-empty offline_set returns first.
        if (p.offline) offline_set.push_back(p);
        const std::string kind = port_kind(p, ports_);
        const bool offline_flag = has_flag(p, "Offline");
        if (kind == "shared" && p.unanswered) {
            const Value server = _name(share_server(p).empty() ? p.name : share_server(p));
            const SlowRead* slow = slow_read(f_, SlowRead::Kind::connection, p.name);
            // The entry keeps a pointer into physical_, so that container must stay unchanged
            // until _connection_problems has returned. The final true sets server_silent, which
            // later selects the cause.
            problems.push_back({&p, kind,
                                slow ? _p(Reason::connection_server_slow, {server, _n(slow->secs)})
                                     : _p(Reason::connection_server_silent, {server}),
                                true});
        } else if (kind == "network") {
            auto it = f_.reach.find(p.name);
            if (it == f_.reach.end()) continue;  // not probed: no judgement
            if (!it->second.ok)
                problems.push_back({&p, kind, _t(it->second.reason)});
            else if (it->second.ping_only)
                // The address answers ping but opens no print port: typically the printer got
                // a new address and another device now has the old one.
                warnings.push_back(
                    _p(Reason::connection_ping_only, {_name(p.name), _name(ports_.at(p.port).host)}));
            else
                notes.push_back(_p(Reason::connection_reached, {_name(p.name)}));
        } else if (kind == "usb" && offline_flag) {
            problems.push_back({&p, kind, _p(Reason::connection_usb_missing)});
        } else if (kind == "wsd" && offline_flag) {
            problems.push_back({&p, kind, _p(Reason::connection_wsd_offline)});
        } else if (offline_flag && !p.offline) {
            // A printer already in offline_set is kept out of this branch, so its flag is not
            // counted as a separate problem.
            problems.push_back({&p, kind, _p(Reason::connection_offline)});
        } else {
            notes.push_back(_p(Reason::connection_kind, {_name(p.name), _t(kind)}));
        }
    }
    if (!offline_set.empty()) {
        const Value names = _p(Reason::names_joined, _names(offline_set));
        put(ID, CheckState::fail, Reason::connection_offline_mode, {names});
        candidate(2, Reason::cause_offline_mode, {names});
        add(RepairId::resume_printer);
        return;
    }
    if (!problems.empty()) {
        _connection_problems(problems);
        return;
    }
    if (!warnings.empty()) {
        // Only the first warning is shown in full. With three warnings, the note carries the
        // number 2; with one, an empty Value fills the slot.
        const Value also =
            warnings.size() == 1 ? Value{} : _p(Reason::connection_ping_only_also_note, {_n(warnings.size() - 1)});
        put(ID, CheckState::warn, Reason::connection_warns, {warnings.front(), also});
        candidate(7, Reason::cause_ping_only, {warnings.front()});
        return;
    }
    if (notes.size() > LIST_NAMES) notes.resize(LIST_NAMES);
    // Notes can be empty even though printers exist, for example when all are network printers
    // that were not probed.
    if (notes.empty())
        put(ID, CheckState::ok, Reason::normal);
    else
        put(ID, CheckState::ok, Reason::connection_notes, std::move(notes));
}

// The row counts the other printers out of reach (one line in the window); the cause names them.
void Judge::_connection_problems(const std::vector<Problem>& problems) {
    // Needs a non-empty list, which the caller checks. The first problem found supplies the text
    // and the cause; the rest appear only as a count or as names.
    const Problem& pr = problems.front();
    std::vector<std::string> more;
    for (std::size_t i = 1; i < problems.size(); ++i) more.push_back(problems[i].printer->name);
    const Value also = more.empty() ? Value{} : _p(Reason::connection_also_note, {_n(more.size())});
    const Value name = _name(pr.printer->name);
    put(CheckId::connection, CheckState::fail, Reason::connection_problem, {name, pr.text, also});
    const Value also_line = more.empty() ? Value{} : _p(Reason::cause_also_unreachable, {_names_of(more)});
    // Tested before the kind, because a silent server has kind "shared" and would otherwise fall
    // through to the general offline cause.
    if (pr.server_silent) {
        const std::string server = share_server(*pr.printer);
        candidate(3, Reason::cause_server_silent, {name, server.empty() ? _t("?") : _name(server), also_line});
    } else if (pr.kind == "usb") {
        candidate(3, Reason::cause_usb_missing, {name, also_line});
    } else if (pr.kind == "network") {
        candidate(3, Reason::cause_network_unreachable, {name, pr.text, also_line});
    } else {
        // Takes WSD printers and those flagged offline on other kinds of port, including shared
        // ones not marked unanswered.
        candidate(3, Reason::cause_offline, {name, also_line});
    }
}

}  // namespace print_core::judging
