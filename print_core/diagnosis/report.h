// The texts the user reads: whether a set of checks is good, and one printer's line.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "diagnosis.h"
#include "print_core/model/classify.h"
#include "print_core/model/facts.h"

namespace print_core {

// True when no check has failed.
bool all_ok(const std::vector<CheckResult>& checks);

// "★ NAME　｜　STATUS　｜　KIND[　｜　排隊 N]"
std::string printer_line(const Printer& p, const Facts& f);

// What printer_line looks up in the snapshot, gathered once so that writing the lines of a
// whole list costs time in proportion to its size.
struct LineIndex {
    PortMap ports;
    std::map<std::string, std::size_t> queued;  // jobs per printer name
    std::map<std::string, std::string> unreached;  // printer name -> why it cannot be reached
};
LineIndex line_index(const Facts& f);
std::string printer_line(const Printer& p, const LineIndex& index);

// The lines of every printer of the snapshot, in its order.
std::vector<std::string> printer_lines(const Facts& f);

}  // namespace print_core
