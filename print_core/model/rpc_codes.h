// How Windows says that a remote procedure call got no answer, as the printer cmdlets report
// it: the spooler (spoolsv.exe) serves its printers over RPC, so a spooler that hangs or has
// gone makes every call fail with one of these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "print_core/util/text.h"

namespace print_core {

// HRESULT_FROM_WIN32 of RPC_S_CALL_FAILED (1726, the call failed), RPC_S_CALL_FAILED_DNE
// (1727, it failed and did not run on the server) and RPC_S_SERVER_UNAVAILABLE (1722), in
// lower case (System Error Codes 1700-3999,
// learn.microsoft.com/windows/win32/debug/system-error-codes--1700-3999-; RPC Return Values,
// learn.microsoft.com/windows/win32/rpc/rpc-return-values). Any other error (access denied, a
// missing or broken printer module) says a read failed, not that the spooler hangs.
inline const std::vector<std::string> RPC_NO_ANSWER_CODES = {"0x800706be", "0x800706bf", "0x800706ba"};

// Whether `text` (an error's id or message, any letter case) names one of those codes.
inline bool names_rpc_no_answer_code(std::string_view text) {
    const std::string lower = ascii_lower(text);
    for (const std::string& code : RPC_NO_ANSWER_CODES)
        if (contains(lower, code)) return true;
    return false;
}

}  // namespace print_core
