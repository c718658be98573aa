// What the checks found, apart from how it is said: each check's state and the reason for
// it with the names and numbers involved, and the causes the verdict chooses from.
// diagnosis/texts.h words them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "repair_id.h"

namespace print_core {

// How a check came out. `wait` is a row whose check is still under way.
enum class CheckState { ok, warn, fail, skip, wait };

// The eight checks, in row order.
enum class CheckId { spooler, stability, printers, jobs, spool, status, connection, default_printer };
inline constexpr CheckId ALL_CHECKS[] = {CheckId::spooler, CheckId::stability, CheckId::printers,
                                         CheckId::jobs,    CheckId::spool,     CheckId::status,
                                         CheckId::connection, CheckId::default_printer};

// The check's name as the JSON report and the self-check write it ("spooler", …, "default").
const char* check_key(CheckId id);

// Why a row or a cause says what it says: one reason for each sentence the texts have.
enum class Reason {
    // parts of sentences
    unjudged,
    names_joined,
    names_described,
    documents,
    no_printer,
    more_left_out,
    read_jobs,
    read_printer_list,
    job_waiting,
    these_documents,
    stuck_others_note,
    run_as_not_offered,
    // rows
    cannot_judge,
    not_running,
    no_list,
    no_physical,
    normal,
    spooler_unread,
    spooler_disabled,
    spooler_pending,
    spooler_stopped,
    spooler_no_probe_answer,
    spooler_list_refused,
    spooler_silent,
    spooler_slow,
    spooler_running,
    stability_unread,
    stability_calm,
    stability_calm_own_note,
    stability_crashes,
    stability_crashes_own_note,
    printers_only_virtual_unknown_person,
    printers_only_virtual,
    printers_listed,
    printers_virtual_note,
    jobs_slow,
    jobs_stuck,
    jobs_waiting,
    jobs_queued,
    jobs_done_note,
    jobs_done,
    jobs_empty,
    jobs_unread,
    jobs_no_answer,
    spool_unread,
    spool_none,
    spool_spooler_stopped,
    spool_person_unknown,
    spool_queues_unread,
    spool_of_jobs,
    spool_leftovers_empty_queue,
    spool_leftovers,
    spool_others_note,
    status_paused,
    status_reported,
    status_also_note,
    connection_offline_mode,
    connection_problem,
    connection_also_note,
    connection_ping_only,
    connection_ping_only_also_note,
    connection_warns,
    connection_notes,
    connection_reached,
    connection_kind,
    connection_server_silent,
    connection_server_slow,
    connection_usb_missing,
    connection_wsd_offline,
    connection_offline,
    default_unread,
    default_slow,
    default_none,
    default_virtual,
    default_virtual_managed_note,
    default_named,
    default_managed_note,
    default_whose_note,
    default_run_as,
    // causes (verdict candidates)
    cause_unread_retry,
    cause_unread_ask_it,
    cause_spooler_hung_unread,
    cause_spooler_disabled,
    cause_spooler_pending,
    cause_spooler_stopped,
    cause_spooler_no_probe_answer,
    cause_list_refused,
    cause_spooler_silent,
    cause_spooler_slow,
    cause_crashes,
    cause_no_physical,
    cause_stuck_jobs,
    cause_jobs_unread,
    cause_jobs_no_answer,
    cause_spool_leftovers,
    cause_paused,
    cause_toner_low,
    cause_printer_warns,
    cause_printer_fails,
    cause_server_state,
    cause_also_reported,
    cause_offline_mode,
    cause_server_silent,
    cause_usb_missing,
    cause_network_unreachable,
    cause_offline,
    cause_also_unreachable,
    cause_ping_only,
    cause_no_default,
    cause_no_default_run_as,
    cause_virtual_default,
    cause_virtual_default_managed,
    cause_virtual_default_one,
    cause_virtual_default_choose,
};

struct Phrase;

// One value a sentence names. `name` marks text from the PC (a printer, a document, an
// account), which a terminal must show escaped; a value may be a phrase of its own (an
// optional part of the sentence), and an empty value leaves that part out.
struct Value {
    std::string text;
    bool name = false;
    std::vector<Phrase> phrase;  // none, or the one phrase this value is
};

struct Phrase {
    Reason reason;
    std::vector<Value> values;
};

struct Finding {
    CheckId check;
    CheckState state = CheckState::skip;
    Phrase what;
};

// A cause the verdict may name: the lowest priority wins, the next is added as a line.
struct Cause {
    int priority;
    Phrase what;
};

struct Findings {
    std::vector<Finding> checks;  // one per check, in row order
    std::vector<Cause> causes;    // in the order the checks found them
    std::size_t waiting = 0;      // documents that wait for their printer while nothing is stuck
    std::vector<RepairId> plan;   // distinct, in order
};

// The finding of one check (its row always exists).
const Finding& finding(const Findings& f, CheckId id);

}  // namespace print_core
