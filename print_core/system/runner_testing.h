// What the tests of runner.h reach besides it: how the real runner finds PowerShell and the
// console's code page.
#pragma once

#include <string>

#include "print_core/system/runner.h"

namespace print_core {

// "cp" and the console code page number.
std::string _oem();

// %SystemRoot%\System32\WindowsPowerShell\v1.0\powershell.exe, or "powershell.exe" when
// that file is missing.
std::string _powershell();

// The path _powershell() tries first ("C:\Windows" standing in for an unset or empty
// SystemRoot), with the system's own separators.
std::string _powershell_path();

}  // namespace print_core
