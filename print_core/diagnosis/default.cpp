// The default printer check: whether a default is set, and to a real printer.
#include "judge.h"

#include <optional>

namespace print_core::judging {

void Judge::_default() {
    constexpr CheckId ID = CheckId::default_printer;
    if (_skip_unread(ID)) return;
    // The default printer is a per-user setting: run as another account, the snapshot
    // holds that account's, and neither a warning nor a repair would reach the person.
    // When the person's own hive was read, their default is judged, never changed.
    const bool theirs = f_.run_as.other();
    if (theirs && f_.person_sid.empty()) {
        put(ID, CheckState::skip, Reason::default_run_as, _run_as());
        return;
    }
    if (physical_.empty()) {
        put(ID, CheckState::skip, Reason::no_physical);
        return;
    }
    // Which printer is the default comes from Win32_Printer: unread, it is unknown
    // (the person's comes from their hive instead).
    if (!f_.cim_err.empty() && !theirs) {
        put(ID, CheckState::skip, Reason::default_unread, {_t(first_chars(f_.cim_err, ERR_CHARS))});
        return;
    }
    if (const SlowRead* slow = slow_read(f_, SlowRead::Kind::cim)) {
        put(ID, CheckState::skip, Reason::default_slow, {_n(slow->secs)});
        return;
    }
    const std::optional<Printer> d = default_printer(f_);
    const bool managed = windows_manages_default(f_);
    const bool one = physical_.size() == 1;
    const Value whose = theirs ? _p(Reason::default_whose_note, {_person()}) : Value{};
    const Value first = _name(physical_.front().name);
    if (!d) {
        put(ID, CheckState::warn, Reason::default_none, {whose});
        // With several printers only the user knows which one is meant.
        if (!one) return;
        if (theirs) {
            candidate(4, Reason::cause_no_default_run_as, {first, _p(Reason::run_as_not_offered, _run_as())});
        } else {
            candidate(4, Reason::cause_no_default, {first});
            add(RepairId::set_default);
        }
        return;
    }
    if (is_virtual(*d)) {
        const Value name = _name(d->name);
        put(ID, CheckState::warn, Reason::default_virtual,
            {name, managed ? _p(Reason::default_virtual_managed_note) : Value{}, whose});
        Value advice;
        if (theirs) {
            advice = _p(Reason::run_as_not_offered, _run_as());
        } else if (one) {
            advice = _p(Reason::cause_virtual_default_one, {first});
            add(RepairId::set_default);
        } else {
            advice = _p(Reason::cause_virtual_default_choose);
        }
        candidate(4, Reason::cause_virtual_default,
                  {name, managed ? _p(Reason::cause_virtual_default_managed) : Value{}, advice});
        return;
    }
    put(ID, CheckState::ok, Reason::default_named,
        {_name(d->name), managed ? _p(Reason::default_managed_note) : Value{}, whose});
}

}  // namespace print_core::judging
