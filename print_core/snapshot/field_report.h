// What a help desk sends from a real PC so that we learn what it answered: the PowerShell
// that describes the PC's own setting (language mode, versions, display languages, code
// pages), and the zip that carries it with the snapshot's raw answer (corvelin-cli --collect).
#pragma once

#include <string>

namespace print_core {

// Lines "Name: value" about the PowerShell and the Windows the tool runs on. Cmdlets and
// property reads only, so that it answers under Constrained Language Mode too, and says so.
extern const std::string ENVIRONMENT_PS;

}  // namespace print_core
