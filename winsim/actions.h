// What the scripts of the tool do to the machine, and what Windows PowerShell answers.
#pragma once

#include <string>
#include <vector>

#include "machine.h"
#include "output.h"
#include "recognize.h"
#include "root.h"
#include "spool.h"

namespace winsim {

// Runs a recognised script. `full` is the script as received (for error positions).
Output run_script(const SimRoot& r, const std::string& full, const Script& s);

// JobStatus a new job gets on printer `p`: "" when it just waits or prints, else the
// error the printer's state gives it.
std::string new_job_status(const Machine& m, const Printer& p);

// A job that has printed and stays in the queue ("Printed, Retained"): it waits for nothing.
bool job_printed(const SpoolJob& j);

// Prints (deletes, or keeps as "Printed, Retained" on a queue that keeps printed jobs) the waiting jobs of the named printers (all printers when `printers` is
// empty) that are ready now; a job in error holds up the jobs behind it on its printer.
int drain_ready_jobs(Machine& m, const SimRoot& r, const std::vector<std::string>& printers = {});

// The spooler process starts and, as Windows' does, builds its queues from the spool
// folder: every job file pair there is a job again (numbers go on after the highest), and
// the jobs of printers that no longer exist are deleted. Returns the jobs queued.
int rebuild_queues(Machine& m, const SimRoot& r);

// Ends the spooler process: it is Stopped and its faults are gone with it.
void end_spooler_process(Machine& m);

// taskkill /F /IM spoolsv.exe: the process ends, and Windows logs it as a crash (7034, or
// 7031 with the restart queued when the spooler has a failure action).
void force_end_spooler(Machine& m);

// The service control manager's queued restart, once its time has come: the spooler runs
// again and reads its queues from the spool folder. Whether the machine changed.
bool recover_spooler(Machine& m, const SimRoot& r);

}  // namespace winsim
