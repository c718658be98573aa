// The printers of the person the tool works for, when it runs as another account (an IT
// administrator's password at the elevation prompt, or SYSTEM under a fleet tool). Printer
// connections (\\server\queue) and the default printer are per-user settings kept in the
// user's own hive: the running account's PowerShell lists only its own connections and
// the printers of this PC, so the person's are read from HKU\<SID> of their logged-on hive.
#pragma once

#include <string>
#include <vector>

#include "print_core/model/facts.h"
#include "print_core/system/system.h"

namespace print_core {

inline constexpr const char* PERSON_MARKER = "CORVELIN_PERSON=";
// Seconds the script waits, all connections together, for the computers that share them.
inline constexpr int PERSON_WAIT_SECS = SHARED_WAIT_SECS;

// What the script found for one account.
struct PersonRead {
    std::string sid;                // "" when the account or its hive could not be found
    std::string error;              // why not, in the script's words; "" on success
    std::vector<Printer> printers;  // the person's connections (person = true)
    std::vector<Job> jobs;
    std::string device;  // their Device value ("NAME,winspool,PORT"), "" when none
    std::int64_t legacy_default = -1;
};

// The script for `account` ("DOMAIN\name" or "name", as valid_account_name accepts it).
std::string person_printers_script(const std::string& account);

// Runs the script; a failure to run or to read its answer gives a PersonRead with an error.
PersonRead read_person_printers(const System& sys, const std::string& account);

// The reading half, on the script's output.
PersonRead parse_person_output(const std::string& output);

// Puts the person's connections, their jobs and their default printer into the snapshot
// in place of the running account's default; nothing changes when no hive was read.
void add_person_printers(Facts& f, const PersonRead& person);

}  // namespace print_core
