// The printers check: whether any real (not virtual) printer is installed.
#include "judge.h"

namespace print_core::judging {

void Judge::_printers() {
    constexpr CheckId ID = CheckId::printers;
    if (f_.printers.empty() && !running_) {
        put(ID, CheckState::skip, Reason::not_running);
        return;
    }
    if (list_unread_) {
        put(ID, CheckState::skip, Reason::no_list);
        return;
    }
    if (physical_.empty()) {
        const Value names =
            virtual_.empty() ? _p(Reason::no_printer) : _p(Reason::names_joined, _names(virtual_, LIST_NAMES));
        // Run as another account without the person's hive, their shared printers are
        // unknown: no advice to install drivers they may well have.
        if (f_.run_as.other() && f_.person_sid.empty()) {
            put(ID, CheckState::skip, Reason::printers_only_virtual_unknown_person, {names, _person()});
            return;
        }
        put(ID, CheckState::fail, Reason::printers_only_virtual, {names});
        candidate(1, Reason::cause_no_physical);
        return;
    }
    const Value more = virtual_.empty() ? Value{} : _p(Reason::printers_virtual_note, {_n(virtual_.size())});
    put(ID, CheckState::ok, Reason::printers_listed,
        {_n(physical_.size()), _p(Reason::names_joined, _names(physical_, LIST_NAMES)), more});
}

}  // namespace print_core::judging
