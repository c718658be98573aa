// The log callback every operation reports through: a message and an optional tag.
// Tags: "cmd" (opens an operation or step), "dim" (detail), "ok", "warn", "err"; "" for none.
#pragma once

#include <functional>
#include <string>

namespace print_core {

using LogFn = std::function<void(const std::string& message, const std::string& tag)>;

// A callback that drops everything, for callers that do not want progress.
inline void discard_log(const std::string&, const std::string&) {}

}  // namespace print_core
