// Error records as Windows PowerShell 5.1 prints them for a script given with -Command:
// the message, the position ("At line:L char:C"), the statement underlined, and the
// CategoryInfo and FullyQualifiedErrorId lines.
#pragma once

#include <string>

namespace winsim {

struct PsErrorRecord {
    std::string cmdlet;  // "Start-Service"; empty for a `throw`
    std::string message;
    std::string statement;  // the statement's text as it stands in the script
    std::string category;   // "OpenError: (...) [Start-Service], ServiceCommandException"
    std::string error_id;   // "CouldNotStartService,Microsoft.PowerShell.Commands.StartServiceCommand"
};

// The record's lines (each ending in CRLF). The position is that of `statement` in `script`
// (the full script as received, preamble included); line 1 char 1 when it is not found.
std::string ps_error(const std::string& script, const PsErrorRecord& e);

// Lines joined with CRLF after each.
std::string crlf(const std::string& text);

}  // namespace winsim
