// The catalogue of the eight repairs and the runner that executes a plan.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backup.h"
#include "facts.h"
#include "log.h"

namespace print_core {

struct RepairContext {
    Facts facts;
    Backup& backup;
    std::string target;  // the printer selected in the window's list, "" for none
};

struct Repair {
    std::string key;
    std::string name;
    std::string hint;
    std::function<bool(RepairContext&, const LogFn&)> run;
    bool backup = false;
    bool heavy = false;
    bool needs_target = false;
};

// The eight repairs in display order, and the same records by key.
const std::vector<Repair>& REPAIRS();
const std::map<std::string, const Repair*>& REPAIR();
// The record of a key; throws std::out_of_range for a key not in the catalogue.
const Repair& repair(const std::string& key);

// Runs the keys in order with one Backup for the run; returns that Backup (its path is
// empty when nothing was saved). A step that throws is logged and the run goes on.
std::shared_ptr<Backup> run_repairs(const std::vector<std::string>& keys, const Facts& facts,
                                    const LogFn& log, std::shared_ptr<Backup> backup = nullptr,
                                    const std::string& target = "");

std::vector<Printer> _targets(const RepairContext& ctx, const std::function<bool(const Printer&)>& want);

// The script texts of the repairs that are not in control.h.
std::string test_page_script(const std::string& name);
std::string remove_printer_script(const std::string& name);
std::string remove_driver_script(const std::string& driver);

bool _r_clear_queue(RepairContext& ctx, const LogFn& log);
bool _r_restart_spooler(RepairContext& ctx, const LogFn& log);
bool _r_spooler_auto(RepairContext& ctx, const LogFn& log);
bool _r_resume_printer(RepairContext& ctx, const LogFn& log);
bool _r_set_default(RepairContext& ctx, const LogFn& log);
bool _r_test_page(RepairContext& ctx, const LogFn& log);
bool _r_remove_printer(RepairContext& ctx, const LogFn& log);
bool _r_open_settings(RepairContext& ctx, const LogFn& log);

}  // namespace print_core
