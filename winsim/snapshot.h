// The answer to the snapshot query: the marker line with the record that the query's steps
// read from this machine and its spool folder.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "machine.h"
#include "root.h"

namespace winsim {

// What Windows says when the spooler does not answer printer and queue reads.
extern const std::string SPOOLER_NOT_REACHABLE;

nlohmann::ordered_json snapshot_record(const Machine& m, const SimRoot& r, TimePoint at);

// "CORVELIN_JSON=" and the record as ConvertTo-Json -Compress writes it, CRLF at the end.
std::string snapshot_line(const Machine& m, const SimRoot& r, TimePoint at);

// Compact JSON as Windows PowerShell 5.1 writes it: <, >, & and ' inside strings are
// written as \u003c, \u003e, \u0026 and \u0027; other characters as themselves.
std::string ps_compact_json(const nlohmann::ordered_json& j);

}  // namespace winsim
