// The self-check mode (--selftest): the logic checks of print_core, then the window built
// hidden on a sample snapshot and exercised with every question answered "no"; the lines
// go to standard output and to selftest_result.txt next to the program.
#pragma once

#include "print_core/self_check/self_check.h"

namespace corvelin {

inline constexpr char SELF_CHECK_HEADER[] = "=== 印表機一鍵修復 自我檢查 ===";
inline constexpr char SELF_CHECK_RESULT_FILE[] = "selftest_result.txt";

// Runs the mode on `sys`, the logic checks judging with `judge`; returns the exit code, 0
// when everything passed, else 1. Needs a QApplication.
int self_check(const print_core::System& sys, const print_core::EvaluateFn& judge);

}  // namespace corvelin
