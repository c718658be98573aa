// Streaming reader of the snapshot JSON: fills the record straight from the parser's events,
// with no document tree in between, so a snapshot of thousands of jobs reads in a few ms.
#pragma once

#include <optional>
#include <string_view>

#include "print_core/model/facts.h"

namespace print_core {

// The record of a JSON text, read leniently: the record comes from another program's output,
// so a field that is missing, null or of the wrong JSON type reads as its default, and a
// list given as a single record reads as a list of one. None when the text is no valid
// JSON or its value is no object. Never throws.
std::optional<Facts> read_facts(std::string_view text);

}  // namespace print_core
