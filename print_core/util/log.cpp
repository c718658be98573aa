/*
 * Turns a log tag into fixed static text; none, or a value outside the enum, ends at the empty
 * string.
 */
#include "log.h"

namespace print_core {

const char* tag_name(LogTag tag) {
    switch (tag) {
    case LogTag::cmd:
        return "cmd";
    case LogTag::dim:
        return "dim";
    case LogTag::ok:
        return "ok";
    case LogTag::warn:
        return "warn";
    case LogTag::err:
        return "err";
    case LogTag::none:
        break;
    }
    return "";
}

}  // namespace print_core
