// Sends every script the tool has, once, to a fresh sim root at ROOT, through the real
// runner, and checks each answer. The transcript it leaves is what the PowerShell grammar
// check reads afterwards. Exit code 0 when every answer was as expected.
#include <cstdio>
#include <filesystem>
#include <string>

#include "make_printer.h"
#include "print_core/model/facts.h"
#include "print_core/platform/env.h"
#include "print_core/printers/settings.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/snapshot/person_printers.h"
#include "print_core/spooler/service.h"
#include "print_core/system/runner.h"
#include "print_core/system/system.h"
#include "print_core/undo/undo.h"
#include "print_core/undo/undo_testing.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"
#include "root.h"
#include "scenario.h"

namespace {

// Raised by expect and turned into the exit code at the end of main.
int failures = 0;

// Prints one line for each check and carries on after a failure, so the scripts that follow still
// run and reach the transcript. Later checks therefore cannot count on earlier ones having passed.
void expect(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

}  // namespace

// Returns 2 for a wrong call, 1 when a check failed and 0 otherwise. The steps share one simulated
// machine and build on each other, so their order matters.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: winsim_tour ROOT\n");
        return 2;
    }
    namespace pc = print_core;
    // Deletes everything under ROOT before laying out the scenario, so ROOT must be a folder that
    // holds nothing else.
    std::filesystem::remove_all(argv[1]);
    winsim::SimRoot r = winsim::init_root(argv[1], "healthy", WINSIM_EXE);
    // The runner finds the simulated programs through SystemRoot, so this has to come before the
    // first script is sent.
    pc::platform::set_env("SystemRoot", r.root.string());
    pc::System sys = pc::real_system();
    sys.backup_dir = r.root / "appdata" / "Corvelin" / "backups";
    // Waits return at once, so the product's pauses cost the tour no time.
    sys.sleep = [](double) {};
    pc::LogFn log = pc::discard_log;

    // Names with the characters that quoting must survive (the grammar check does not know
    // the typographic quotes, so they are left to the unit tests).
    const std::string odd = "O'Neil $(x) `y; 'z' 印表機";
    // Adds two printers that share one driver, and two dependent services. The removal steps at
    // the end rely on that sharing, and the service checks rely on the order of the dependents.
    winsim::transact(r, [&](winsim::Machine& m) {
        m.printers.push_back(winsim_test::make_printer(odd, "USB002", "Driver 'A'"));
        m.printers.push_back(winsim_test::make_printer("Second [2F]*", "USB003", "Driver 'A'"));
        m.drivers.push_back("Driver 'A'");
        m.dependents.push_back({"Mon 'A' $(x)", "Maker's monitor", "Running"});
        m.dependents.push_back({"FaxMon", "Fax monitor", "Running"});
        return true;
    });

    auto read = pc::read_state(sys, 30);
    // The healthy scenario brings six printers and the two added above make eight.
    expect(read.facts && read.facts->printers.size() == 8, "snapshot query");
    // No such account here: the script still goes through, and into the transcript.
    const pc::PersonRead person = pc::read_person_printers(sys, "OFFICE\\O'Neil $(x)");
    expect(person.sid.empty() && pc::contains(person.error, "accounts found: 0"), "the person's printers");
    expect(pc::spooler_status(sys) == "Running", "(Get-Service Spooler).Status");
    expect(pc::stop_spooler(sys, log), "stop script");
    expect(pc::start_spooler(sys, log), "start script with the dependent services");
    // Loaded afresh after the scripts ran, because a Machine loaded earlier is a copy that does
    // not follow later changes.
    auto m = winsim::load_machine(r);
    expect(m.dependents[0].status == "Running" && m.dependents[1].status == "Running", "dependents running again");
    // Set only after the ordinary stop and start have been checked. Nothing in the tour switches
    // the fault off again.
    winsim::transact(r, [](winsim::Machine& mm) {
        mm.faults.stop_hangs = true;
        mm.faults.stop_wait_secs = 0;
        return true;
    });
    expect(pc::stop_spooler(sys, log, true), "stop script, short attempt on a hung spooler");
    expect(pc::start_spooler(sys, log), "start script");
    // The hand-shake files live beside the backups: a folder name that quoting must survive.
    sys.backup_dir = r.root / "Mei's data $(x)" / "Corvelin" / "backups";
    bool stopped_between = false;
    // The flag starts as false, so the check fails if the work in between never ran. It is read
    // only after the call has returned, since && evaluates from left to right. The first dependent
    // must also be running again by then.
    expect(pc::stop_and_start_spooler(
               sys, log, false,
               [&] { stopped_between = winsim::load_machine(r).spooler.status == "Stopped"; }) &&
               stopped_between && winsim::load_machine(r).dependents[0].status == "Running",
           "stop-and-start script, the work in between with the spooler stopped");
    // Stays empty until a report arrives with the status Stopped, which keeps "never reported"
    // apart from "reported no printers".
    std::optional<std::set<std::string>> seen_printers;
    expect(pc::stop_and_start_spooler(sys, log, false, true,
                                      [&](const pc::StopSeen& seen, const pc::StillStopped&) {
                                          if (seen.status == "Stopped") seen_printers = seen.printers;
                                      }) &&
               seen_printers && seen_printers->count(odd),
           "stop-and-start script naming the printers before its stop");
    std::string printers_error;
    // A failed read becomes an empty set, so it fails this check just as a missing printer does.
    expect(pc::read_spooler_printers(sys, printers_error).value_or(std::set<std::string>{}).count(odd),
           "the printers from the registry");
    sys.backup_dir = r.root / "appdata" / "Corvelin" / "backups";
    // Goes through the restore step of the undo and then loads the machine, so an "ok" without the
    // actual change is not enough. Automatic comes last and is what the later steps start from.
    for (const char* start : {"Manual", "Disabled", "Automatic"}) {
        auto res = pc::_apply_restore("spooler", {{"start", start}}, {sys});
        expect(res.ok() && winsim::load_machine(r).spooler.start == start, std::string("Set-Service ") + start);
    }
    // Runs the four combinations and ends with both false, so the printer is left neither paused
    // nor offline.
    for (bool paused : {true, false})
        for (bool offline : {true, false})
            expect(pc::set_printer_state(sys, odd, paused, offline).ok(), "set_printer_state");
    {
        // Several settings in one run, a missing printer among them: each item answers on its own.
        const std::vector<pc::Outcome> items = pc::run_batch(
            sys, {pc::set_printer_state_script(odd, true, false),
                  pc::set_printer_state_script("Nobody", false, false),
                  pc::set_default_printer_script(odd, 1), pc::set_start_type_script("Automatic")});
        // The second item names a printer that does not exist, and the two after it must still
        // succeed. The size is tested first because it guards the indexing.
        expect(items.size() == 4 && items[0].ok() && !items[1].ok() && items[2].ok() && items[3].ok(), "settings batch");
        // The size is tested again because expect does not stop the tour when the check before it
        // fails.
        expect(items.size() == 4 && items[1].detail.find("找不到這台印表機") != std::string::npos,
               "settings batch: the failing item says why");
        std::string error;
        expect(pc::set_start_type_and_start(sys, "Automatic", {}, log, error).value_or(false),
               "Set-Service and Start-Service");
    }
    // Each value is sent once with a printer name and once without, six runs in all.
    for (int legacy : {0, 1, -1}) {
        expect(pc::set_default_printer(sys, odd, legacy).ok(),
               "set_default_printer " + std::to_string(legacy));
        expect(pc::set_default_printer(sys, "", legacy).ok(), "set_default_printer without a name");
    }
    // Success is read from RV=0 in the output; the exit code is not looked at.
    expect(pc::test_page_script(odd).size() > 0 &&
               pc::run_ps(sys, pc::test_page_script(odd), 30).out.find("RV=0") != std::string::npos,
           "test page");
    // Read as a PowerShell wildcard, this name would not match itself: [2F] stands for a single
    // character, 2 or F. The script has to take the name literally.
    expect(pc::run_ps(sys, pc::remove_printer_script("Second [2F]*"), 30).code == 0, "Remove-Printer");
    // The odd-named printer still uses the driver, so removal is refused. Once that printer is
    // gone, the same script answers DRV=removed. Swapping the steps would lose one of the two
    // answers.
    expect(pc::run_ps(sys, pc::remove_driver_script("Driver 'A'"), 30).out == "DRV=inuse\r\n",
           "driver in use");
    expect(pc::run_ps(sys, pc::remove_printer_script(odd), 30).code == 0, "Remove-Printer (odd name)");
    expect(pc::run_ps(sys, pc::remove_driver_script("Driver 'A'"), 30).out == "DRV=removed\r\n",
           "driver removed");
    std::printf("%d failure(s); transcript in %s\n", failures, pc::path_u8(r.transcript_dir()).c_str());
    return failures == 0 ? 0 : 1;
}
