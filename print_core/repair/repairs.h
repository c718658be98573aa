// The catalogue of the eight repairs and the runner that executes a plan.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "print_core/backup/store.h"
#include "print_core/model/facts.h"
#include "print_core/model/repair_id.h"
#include "print_core/system/system.h"
#include "print_core/util/log.h"
#include "print_core/util/outcome.h"

namespace print_core {

// A yes/no question put to the person while a repair runs; no answer counts as "no".
using AskFn = std::function<bool(const std::string& question)>;

struct RepairContext {
    const System& system;  // what the repairs run their programs and scripts on
    Facts facts;
    Backup& backup;
    std::string target;  // the printer selected in the window's list, "" for none
    // Asked before documents would go without a copy that undo finds; empty: never agreed.
    AskFn agree_to_delete = {};
};

// Which printer a single repair acts on; its confirmation names it.
enum class ActsOn {
    pc,                   // the whole PC: it is given no printer
    selected,             // the printer selected in the list (or, with none, all that need it)
    selected_or_default,  // the printer selected in the list, or else the default printer
};

// How a single repair is confirmed before it runs.
enum class Confirm {
    at_once,  // not asked: it only opens a page of Windows' settings
    ask,      // a question, "yes" the default button
    warn,     // a warning, "no" the default button: it cannot be taken back
};

// What follows the run of a single repair.
enum class Then {
    check,    // a new check shows what it changed
    nothing,  // nothing a check would see (a test page is judged on paper)
};

// A repair and the rules of its button, so that the window asks the record, never the id.
struct Repair {
    RepairId id;
    std::string name;
    std::string hint;
    // Logs what it does and says how it went: the message is the words of the line that said
    // so where the step wrote one itself, "" where the spooler's own lines told it.
    std::function<Outcome(RepairContext&, const LogFn&)> run;
    bool backup = false;            // saves the settings it changes first (undo can restore them)
    bool heavy = false;             // drawn as a danger button
    bool needs_target = false;      // refused until a printer is selected in the list
    bool changes_pc = true;         // a run that saved nothing is still noted for the undo
    ActsOn acts_on = ActsOn::pc;
    Confirm confirm = Confirm::ask;
    bool warns_virtual_target = false;  // asks again when the selected printer only makes files
    bool refuses_virtual_target = false;  // refused on a printer that only makes files
    Then then = Then::check;
    bool clears_selection = false;  // the selected printer is gone after the run
};

// The eight repairs in display order.
const std::vector<Repair>& repair_catalogue();
// The record of a repair.
const Repair& find_repair(RepairId id);

// Repairs to run in order: records of the catalogue, which lives as long as the program.
// An id is looked up once where it comes in (a button, a check's plan); from there on the
// record travels.
using RepairSteps = std::vector<std::reference_wrapper<const Repair>>;
// The records of the repairs in their order.
RepairSteps find_repairs(const std::vector<RepairId>& ids);

// How one step of a run went.
struct StepOutcome {
    RepairId id;
    Outcome outcome;
};

// A run of repairs: the Backup of the run (its path is empty when nothing was saved) and
// each step's outcome in the order they ran.
struct RepairsOutcome {
    std::shared_ptr<Backup> backup;
    std::vector<StepOutcome> steps;
    // Every step done (or found nothing left to change).
    bool ok() const;
};

// Runs the steps in order with one Backup for the run. A step that throws is logged, fails
// with the exception's words, and the run goes on.
RepairsOutcome run_repairs(const System& sys, const RepairSteps& steps, const Facts& facts, const LogFn& log,
                           std::shared_ptr<Backup> backup = nullptr, const std::string& target = "",
                           AskFn agree_to_delete = {});

// The script texts of the repairs that are not in spooler/service.h or printers/settings.h.
std::string test_page_script(const std::string& name);
std::string remove_printer_script(const std::string& name);
std::string remove_driver_script(const std::string& driver);

// The question put before a clear whose documents cannot be kept for undo ("no" keeps them).
std::string delete_without_copy_question(const std::string& problem, std::size_t files);

}  // namespace print_core
