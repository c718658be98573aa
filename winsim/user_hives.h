// The answer to the script that reads the person's own printers from their hive, when the
// tool runs as another account: the account found by Win32_UserAccount, its loaded hive
// under HKEY_USERS, and the connections there as the computers that share them answer.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "machine.h"
#include "root.h"

namespace winsim {

nlohmann::ordered_json person_record(const Machine& m, const SimRoot& r, const std::string& account,
                                     TimePoint at);

// "CORVELIN_PERSON=" and the record, CRLF at the end.
std::string person_line(const Machine& m, const SimRoot& r, const std::string& account, TimePoint at);

}  // namespace winsim
