// What the tests of repairs.h reach besides it: each repair's step on its own, and the
// printers a step acts on.
#pragma once

#include <functional>
#include <vector>

#include "print_core/repair/repairs.h"

namespace print_core {

std::vector<Printer> _targets(const RepairContext& ctx, const std::function<bool(const Printer&)>& want);

Outcome _r_clear_queue(RepairContext& ctx, const LogFn& log);
Outcome _r_restart_spooler(RepairContext& ctx, const LogFn& log);
Outcome _r_spooler_auto(RepairContext& ctx, const LogFn& log);
Outcome _r_resume_printer(RepairContext& ctx, const LogFn& log);
Outcome _r_set_default(RepairContext& ctx, const LogFn& log);
Outcome _r_test_page(RepairContext& ctx, const LogFn& log);
Outcome _r_remove_printer(RepairContext& ctx, const LogFn& log);
Outcome _r_open_settings(RepairContext& ctx, const LogFn& log);

}  // namespace print_core
