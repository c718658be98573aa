// The answer to the snapshot query: the marker line with the record that the query's steps
// read from this machine and its spool folder.
#pragma once

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "machine.h"
#include "root.h"

namespace winsim {

// What Windows says when the spooler does not answer printer and queue reads.
extern const std::string SPOOLER_NOT_REACHABLE;

nlohmann::ordered_json snapshot_record(const Machine& m, const SimRoot& r, TimePoint at);

// How the snapshot's bounded reads go on this machine: the seconds the query takes (on the
// simulated PC's clock), what ran out of its bound, and whether the spooler answered the probe.
struct SnapshotWaits {
    double secs = 0;
    bool probed = false;     // the spooler runs, so the query probes it
    bool no_answer = false;  // the probe got no answer: every other read was stopped
    bool cim_slow = false;   // Win32_Printer ran out of its bound
    std::set<std::string> slow_servers;  // name keys of servers whose reads ran out
    nlohmann::ordered_json slow_reads = nlohmann::ordered_json::array();
};
SnapshotWaits snapshot_waits(const Machine& m);

// "CORVELIN_JSON=" and the record as ConvertTo-Json -Compress writes it, CRLF at the end.
std::string snapshot_line(const Machine& m, const SimRoot& r, TimePoint at);

// Compact JSON as Windows PowerShell 5.1 writes it: <, >, & and ' inside strings are
// written as \u003c, \u003e, \u0026 and \u0027; other characters as themselves.
std::string ps_compact_json(const nlohmann::ordered_json& j);

}  // namespace winsim
