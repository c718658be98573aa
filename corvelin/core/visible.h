// Text from the system (printer and document names, error texts) made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace corvelin {

inline constexpr bool KEEP_NEWLINES = true;

// `text` with every control character shown instead of obeyed: C0 controls as their
// control pictures (ESC as "␛", CR as "␍", tab as "␉"), DEL as "␡", a C1 control as "␛"
// and its 7-bit form (CSI U+009B as "␛["), bytes that are not UTF-8 as U+FFFD. So a
// document named with escape sequences cannot move the cursor, draw a fake row or retitle
// the terminal. With KEEP_NEWLINES a line feed stays a line feed (for texts of several
// lines built by the program itself).
std::string visible(std::string_view text, bool keep_newlines = false);

}  // namespace corvelin
