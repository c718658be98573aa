// The texts the user reads: whether a set of checks is good, and one printer's line.
#pragma once

#include <string>
#include <vector>

#include "diagnosis.h"
#include "facts.h"

namespace print_core {

// True when no result has the state "fail".
bool all_ok(const std::vector<CheckResult>& checks);

// "★ NAME　｜　STATUS　｜　KIND[　｜　排隊 N]"
std::string printer_line(const Printer& p, const Facts& f);

}  // namespace print_core
