// The stand-in of the Windows shell on POSIX systems.
#include "shell.h"

#include <string>

#include "print_core/util/text.h"
#include "process.h"

namespace print_core::platform {

bool shell_runas(const std::string&, const std::string&, const std::string&) { return false; }

Outcome shell_open(const std::string& target) {
    const ProcessOutcome o = run_process({"xdg-open", target}, 30);
    // The exit code is looked at last, once the program is known to have started and to have ended
    // in time.
    if (!o.started) return Outcome::failed("", o.error);
    if (o.timed_out) return Outcome::failed("", "xdg-open did not answer within 30 seconds");
    if (o.exit_code == 0) return Outcome::done();
    // Error output is joined last, so it is what survives the cut to 200. A silent failure with
    // code 3 is told by that number instead.
    const std::string said = tail(utf8_sanitize(o.out + o.err), 200);
    if (!said.empty()) return Outcome::failed("", said);
    return Outcome::failed("", "xdg-open ended with exit code " + std::to_string(o.exit_code));
}

}  // namespace print_core::platform
