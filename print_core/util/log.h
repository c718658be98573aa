// The log callback every operation reports through: a message and what kind of line it is.
#pragma once

#include <functional>
#include <string>

namespace print_core {

// What a log line is, for how it is shown.
enum class LogTag {
    none,  // plain text
    cmd,   // opens an operation or a step
    dim,   // a detail
    ok,
    warn,
    err,
};

// The tag's short name ("cmd", "dim", "ok", "warn", "err"; "" for none), for log lines
// kept as text.
const char* tag_name(LogTag tag);

using LogFn = std::function<void(const std::string& message, LogTag tag)>;

// A callback that drops everything, for callers that do not want progress.
inline void discard_log(const std::string&, LogTag) {}

}  // namespace print_core
