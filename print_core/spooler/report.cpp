#include "report.h"

#include <string>
#include <utility>
#include <vector>

#include "print_core/util/text.h"

namespace print_core {

namespace {

// Marker lines of the service scripts.
const std::string STATE_MARK = "STATE=";  // the state the wait ended in
const std::string FINAL_MARK = "FINAL=";  // the stop script's last reading, after a forced end
const std::string DEPENDENT_MARK = "DEPENDENT=";
const std::string STARTED_MARK = "STARTED=";
const std::string NOT_STARTED_MARK = "NOTSTARTED=";
const std::string PRINTER_MARK = "PRINTER=";
const std::string PRINTERS_ERROR_MARK = "PRINTERS_ERR=";

// Splits "NAME<tab>TEXT".
std::pair<std::string, std::string> _tab_pair(const std::string& s) {
    std::size_t tab = s.find('\t');
    if (tab == std::string::npos) return {s, ""};
    return {s.substr(0, tab), s.substr(tab + 1)};
}

}  // namespace

ServiceReport read_service_report(const std::string& out) {
    ServiceReport r;
    std::vector<std::string> rest;
    for (const std::string& line : split_lines(out)) {
        auto value = [&](const std::string& mark) { return line.substr(mark.size()); };
        if (starts_with(line, STATE_MARK)) {
            r.state = trim(value(STATE_MARK));
        } else if (starts_with(line, FINAL_MARK)) {
            r.final = trim(value(FINAL_MARK));
        } else if (starts_with(line, DEPENDENT_MARK)) {
            auto [name, display] = _tab_pair(value(DEPENDENT_MARK));
            if (!name.empty()) r.dependents.push_back({name, display.empty() ? name : trim(display)});
        } else if (starts_with(line, STARTED_MARK)) {
            r.started.push_back(value(STARTED_MARK));
        } else if (starts_with(line, NOT_STARTED_MARK)) {
            r.not_started.push_back(_tab_pair(value(NOT_STARTED_MARK)));
        } else if (starts_with(line, PRINTER_MARK)) {
            r.printers.insert(trim(value(PRINTER_MARK)));
        } else if (starts_with(line, PRINTERS_ERROR_MARK)) {
            r.printers_error = trim(value(PRINTERS_ERROR_MARK));
        } else {
            rest.push_back(line);
        }
    }
    r.rest = join(rest, "\n");
    return r;
}

}  // namespace print_core
