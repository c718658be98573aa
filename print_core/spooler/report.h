// What the spooler service scripts report: their marker lines read into one record.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "marks.h"

namespace print_core {

struct ServiceReport {
    std::optional<std::string> state;
    std::optional<std::string> final;
    std::vector<DependentService> dependents;  // running before the stop
    std::vector<std::string> started;
    std::vector<std::pair<std::string, std::string>> not_started;  // name, why
    std::set<std::string> printers;
    std::optional<std::string> printers_error;
    std::string rest;  // every other line
};

// The report in the output `out` of a service script; lines without a marker go to `rest`.
ServiceReport read_service_report(const std::string& out);

}  // namespace print_core
