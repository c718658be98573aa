// What a PC's administrator forbids the tool to change, as Group Policy (the template in
// packaging/policy) and Intune's registry settings write it under
// HKLM\SOFTWARE\Policies\Corvelin; the snapshot reads it (Facts::policy_*). A forbidden
// repair still has its problem named; it is only left out of what the tool does.
#pragma once

#include <string>
#include <vector>

#include "diagnosis.h"
#include "print_core/model/facts.h"
#include "print_core/model/repair_id.h"
#include "print_core/repair/repairs.h"

namespace print_core {

// The forbidden repairs, in the catalogue's order: those DisabledRepairs names
// (one a line, or several in one text separated by commas, semicolons or blanks; letter case
// does not matter), remove_printer with NeverRemovePrinters, set_default with
// NeverChangeDefaultPrinter. A name that is no repair's is left out.
std::vector<RepairId> forbidden_repairs(const Facts& f);
bool repair_forbidden(const Facts& f, RepairId id);

// "此電腦的管理者停用了「移除這台印表機」": why a repair is not done, and not offered.
std::string forbidden_text(const Repair& r);

// The judgement with the forbidden repairs taken out of its plan, the verdict ending with a
// line for each (evaluate applies it, so every front and the JSON see the same plan).
Evaluation apply_policy(const Facts& f, Evaluation e);

}  // namespace print_core
