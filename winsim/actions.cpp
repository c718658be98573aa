#include "actions.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "clock.h"
#include "print_core/printers/settings.h"
#include "print_core/spooler/service.h"
#include "print_core/util/text.h"
#include "ps_error.h"
#include "ps_literal.h"
#include "snapshot.h"
#include "spool.h"
#include "user_hives.h"

namespace winsim {

namespace {

const std::string SERVICE = "Spooler";

std::string _service_label(const Machine& m) { return "'" + m.spooler.display_name + " (" + SERVICE + ")'"; }

// The statement starting at `keyword`, to the end of its line or the first `stop` char.
std::string _statement(const std::string& full, const std::string& keyword, char stop = '\n') {
    auto pos = full.find(keyword);
    if (pos == std::string::npos) return keyword;
    auto end = full.find_first_of(std::string("\n") + stop, pos);
    if (end == std::string::npos) end = full.size();
    return full.substr(pos, end - pos);
}

// The script's own `throw '...'`: its message and statement.
Output _thrown(const std::string& full) {
    Output o;
    o.code = 1;
    auto pos = full.find("throw ");
    std::string message = "ScriptHalted", statement = "throw";
    if (pos != std::string::npos) {
        auto lits = read_ps_literals(std::string_view(full).substr(pos));
        if (!lits.literals.empty()) {
            message = lits.literals.front().value;
            statement = full.substr(pos, lits.literals.front().end);
        }
    }
    o.err = ps_error(full, {"", message, statement,
                            "OperationStopped: (" + message + ":String) [], RuntimeException", message});
    return o;
}

Output _cim_failure(const std::string& full, const std::string& cmdlet, const std::string& message,
                    const std::string& statement, int code = 1) {
    Output o;
    o.code = code;
    o.err = ps_error(
        full, {cmdlet, message, statement,
               "NotSpecified: (MSFT_Printer:ROOT/StandardCimv2/MSFT_Printer) [" + cmdlet + "], CimException",
               "HRESULT 0x800706ba," + cmdlet});
    return o;
}

Output _not_found(const std::string& full, const std::string& cmdlet, const std::string& cls,
                  const std::string& name, const std::string& statement) {
    Output o;
    o.code = 1;
    o.err =
        ps_error(full, {cmdlet,
                        "No " + cls + " objects found with property 'Name' equal to '" + name +
                            "'.  Verify the value of the property and retry.",
                        statement, "ObjectNotFound: (" + name + ":String) [" + cmdlet + "], CimJobException",
                        "CmdletizationQuery_NotFound_Name," + cmdlet});
    return o;
}

// [WildcardPattern]::Escape: a backtick before * ? [ ] and `.
std::string _wildcard_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '`') out += '`';
        out += c;
    }
    return out;
}

// Why printer reads fail ("" when they work).
std::string _unreachable(const Machine& m) {
    if (m.spooler.status != "Running") return SPOOLER_NOT_REACHABLE;
    if (!m.faults.hung.empty()) return m.faults.hung_error;
    return "";
}

// Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq NAME } | Select-Object -First 1
Printer* _win32_printer(Machine& m, const std::string& name) {
    if (!spooler_answers(m)) return nullptr;  // the query gives no instances then
    return find_printer(m, name);
}

std::string _rv(int rv) { return "RV=" + std::to_string(rv) + "\r\n"; }

Output _status(const SimRoot& r) {
    Machine m = load_machine(r);
    return {m.spooler.status + "\r\n", "", 0};
}

// "NAME" of "NAME<tab>TEXT".
std::string _tab_head(const std::string& s) { return s.substr(0, s.find('\t')); }

// Sleeps what is left of the machine's budget for waits on a hung stop, at most `seconds`.
void _hung_wait(int& budget, int seconds) {
    const int real = std::max(0, std::min(budget, seconds));
    budget -= real;
    std::this_thread::sleep_for(std::chrono::seconds(real));
}

// The stop script: the running dependents are reported and stopped with the spooler; a
// stop that hangs is waited for (its polls), then spoolsv.exe is ended by taskkill.
Output _stop(const SimRoot& r, const Script& s) {
    Output o;
    bool stopped = false;
    int budget = 0;
    transact(r, [&](Machine& m) {
        budget = m.faults.stop_wait_secs;
        bool alive = spooler_alive(m);
        for (auto& d : m.dependents) {
            if (d.status != "Running") continue;
            o.out += "DEPENDENT=" + d.name + "\t" + d.display_name + "\r\n";
            if (alive) {
                d.status = "Stopped";
                note(m, "Stop-Service -Force: dependent " + d.name + " -> Stopped");
            }
        }
        if (m.spooler.status == "Stopped") {
            stopped = true;
            return true;
        }
        if (m.faults.stop_hangs && alive) {
            if (m.spooler.status != "StopPending")
                note(m, "Stop-Service: " + m.spooler.status + " -> StopPending (hangs)");
            m.spooler.status = "StopPending";
            return true;
        }
        note(m, "Stop-Service: " + m.spooler.status + " -> Stopped");
        end_spooler_process(m);
        stopped = true;
        return true;
    });
    std::string state = "Stopped";
    if (!stopped) {
        _hung_wait(budget, s.polls);
        state = load_machine(r).spooler.status;
        transact(r, [&](Machine& m) {
            if (spooler_alive(m)) force_end_spooler(m);
            return true;
        });
        _hung_wait(budget, 2);
    }
    o.out += "STATE=" + state + "\r\n";
    o.out += "FINAL=" + load_machine(r).spooler.status + "\r\n";
    return o;
}

// The start script: Start-Service (whose refusal is an error record that does not stop the
// script), the state it reached, then the dependent services it names.
Output _start(const SimRoot& r, const std::string& full, const Script& s) {
    Output o;
    transact(r, [&](Machine& m) {
        bool disabled = m.spooler.start == "Disabled";
        if (m.spooler.status == "StartPending") m.spooler.status = "Running";
        if (m.spooler.status == "Running") {
            // Start-Service on a running service does nothing.
        } else if (disabled || m.spooler.status == "StopPending") {
            o.err =
                ps_error(full, {"Start-Service",
                                "Service " + _service_label(m) +
                                    " cannot be started due to the following error: Cannot start service " +
                                    SERVICE + " on computer '.'.",
                                _statement(full, "Start-Service"),
                                "OpenError: (System.ServiceProcess.ServiceController:ServiceController) "
                                "[Start-Service], ServiceCommandException",
                                "CouldNotStartService,Microsoft.PowerShell.Commands.StartServiceCommand"});
            note(m, "Start-Service refused (" +
                        (disabled ? std::string("start type Disabled") : m.spooler.status) + ")");
        } else {
            m.spooler.status = "Running";
            int queued = rebuild_queues(m, r);
            note(m, "Start-Service: Stopped -> Running, " + std::to_string(queued) +
                        " job(s) read from the spool folder");
            drain_ready_jobs(m, r);
        }
        o.out = "STATE=" + m.spooler.status + "\r\n";
        if (m.spooler.status != "Running") return true;
        for (const std::string& name : s.dependents) {
            auto it = std::find_if(m.dependents.begin(), m.dependents.end(),
                                   [&](const DependentService& d) { return same_name(d.name, name); });
            if (it == m.dependents.end()) {
                o.out += "NOTSTARTED=" + name + "\tCannot find any service with service name '" + name + "'.\r\n";
                continue;
            }
            if (it->status != "Running") note(m, "Start-Service: dependent " + it->name + " -> Running");
            it->status = "Running";
            o.out += "STARTED=" + name + "\r\n";
        }
        return true;
    });
    return o;
}

// The printers the spooler keeps as their registry keys name them, one "PRINTER=" line each:
// this PC's printers and the connections of every loaded hive (HKEY_USERS holds the hive of
// each person logged on: "Registry entries for printing", https://support.microsoft.com/kb/102966).
// The registry answers whatever state the spooler is in.
std::string _printer_lines(const Machine& m) {
    std::string out;
    for (const Printer& p : m.printers) out += "PRINTER=" + p.name + "\r\n";
    for (const UserHive& h : m.user_hives)
        if (h.loaded)
            for (const Printer& p : h.connections) out += "PRINTER=" + p.name + "\r\n";
    return out;
}

// The stop-and-start script: the stop, its report lines written to the hand-shake file
// (as a whole, under a temporary name first), a wait for the tool's go file, and the start
// with the dependents the stop took down, the other way round.
Output _stop_start(const SimRoot& r, const std::string& full, const Script& s) {
    namespace fs = std::filesystem;
    const std::string printers = s.report_printers ? _printer_lines(load_machine(r)) : "";
    Output stopped = _stop(r, s);
    stopped.out = printers + stopped.out;
    Script start = s;
    for (const std::string& line : print_core::split_lines(stopped.out))
        if (print_core::starts_with(line, "DEPENDENT="))
            start.dependents.insert(start.dependents.begin(), _tab_head(line.substr(10)));
    const fs::path file = print_core::u8path(s.stopped);
    fs::path part = file;
    part += ".tmp";
    {
        // Set-Content -Encoding UTF8 writes a byte order mark first in Windows PowerShell 5.1
        // (learn.microsoft.com/powershell/module/microsoft.powershell.management/set-content?view=powershell-5.1).
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << "\xEF\xBB\xBF" << stopped.out;
    }
    std::error_code ec;
    fs::rename(part, file, ec);
    // While it waits, the run watches the service: a spooler that runs again (the service
    // manager's restart) is reported in the file "<stopped>.back".
    const fs::path back = print_core::u8path(s.stopped + ".back");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(print_core::GO_WAIT_SECS);
    while (!fs::exists(print_core::u8path(s.go), ec) && std::chrono::steady_clock::now() < until) {
        bool running = false;
        transact(r, [&](Machine& m) {
            const bool changed = recover_spooler(m, r);
            running = m.spooler.status != "Stopped";
            return changed;
        });
        if (running && !fs::exists(back, ec)) std::ofstream(back, std::ios::binary) << "back\r\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Output o = _start(r, full, start);
    o.err = stopped.err + o.err;
    return o;
}

Output _set_start(const SimRoot& r, const Script& s) {
    transact(r, [&](Machine& m) {
        note(m, "Set-Service: start type " + m.spooler.start + " -> " + s.start_type);
        m.spooler.start = s.start_type;
        return true;
    });
    return {};
}

Output _printer_state(const SimRoot& r, const std::string& full, const Script& s) {
    Output o;
    transact(r, [&](Machine& m) {
        Printer* p = _win32_printer(m, s.name);
        if (!p) {
            o = _thrown(full);
            return false;
        }
        p->work_offline = s.offline;
        int rv = s.paused ? p->pause_rv : p->resume_rv;
        if (rv == 0) p->paused = s.paused;
        note(m, "\"" + p->name + "\": WorkOffline=" + (s.offline ? "true" : "false") + ", " +
                    (s.paused ? "Pause" : "Resume") + " -> ReturnValue " + std::to_string(rv));
        drain_ready_jobs(m, r, {p->name});
        o.out = _rv(rv);
        return true;
    });
    return o;
}

Output _default_printer(const SimRoot& r, const std::string& full, const Script& s) {
    Output o;
    transact(r, [&](Machine& m) {
        if (s.legacy == 0 || s.legacy == 1) {
            m.registry.legacy_default = s.legacy;
            note(m, "LegacyDefaultPrinterMode = " + std::to_string(s.legacy));
        } else if (m.registry.legacy_default) {
            m.registry.legacy_default.reset();
            note(m, "LegacyDefaultPrinterMode removed");
        }
        if (s.name.empty()) {
            o.out = _rv(0);
            return true;
        }
        Printer* p = _win32_printer(m, s.name);
        if (!p) {
            o = _thrown(full);
            return true;  // the registry value was written before the throw
        }
        set_default(m, p);
        note(m, "default printer -> \"" + p->name + "\"");
        o.out = _rv(0);
        return true;
    });
    return o;
}

Output _test_page(const SimRoot& r, const std::string& full, const Script& s) {
    Output o;
    transact(r, [&](Machine& m) {
        Printer* p = _win32_printer(m, s.name);
        if (!p) {
            o = _thrown(full);
            return false;
        }
        o.out = _rv(0);
        if (printer_ready(m, *p)) {
            note(m, "test page printed on \"" + p->name + "\"");
            // Windows that manages the default makes the printer used last the default.
            if (windows_manages_default(m)) set_default(m, p);
            return true;
        }
        SpoolJob job;
        job.printer = p->name;
        job.document = "Test Page";
        job.status = new_job_status(m, *p);
        job.submitted = local_text(now());
        job.bytes = 180224;
        int id = add_job(m, r.spool_dir(), job);
        note(m, "test page queued on \"" + p->name + "\" as job " + std::to_string(id) +
                    (job.status.empty() ? "" : " (" + job.status + ")"));
        return true;
    });
    return o;
}

Output _remove_printer(const SimRoot& r, const std::string& full, const Script& s) {
    Output o;
    transact(r, [&](Machine& m) {
        std::string statement = _statement(full, "Remove-Printer");
        if (auto why = _unreachable(m); !why.empty()) {
            o = _cim_failure(full, "Remove-Printer", why, statement);
            return false;
        }
        Printer* p = find_printer(m, s.name);
        if (!p) {
            bool escaped = full.find(" -replace '[\\[\\]*?`]', '`$0')") != std::string::npos;
            o = _not_found(full, "Remove-Printer", "MSFT_Printer",
                           escaped ? _wildcard_escape(s.name) : s.name, statement);
            return false;
        }
        std::string name = p->name;
        bool was_default = p == default_printer(m);
        for (const auto& j : list_spool(r.spool_dir()).jobs)
            if (same_name(j.printer, name)) remove_job(r.spool_dir(), j.id);
        m.printers.erase(m.printers.begin() + (p - m.printers.data()));
        note(m, "Remove-Printer \"" + name + "\"");
        if (was_default) {
            const bool managed = windows_manages_default(m);
            set_default(m, managed && !m.printers.empty() ? &m.printers.front() : nullptr);
        }
        return true;
    });
    return o;
}

Output _remove_driver(const SimRoot& r, const std::string& full, const Script& s) {
    Output o;
    transact(r, [&](Machine& m) {
        std::string statement = _statement(full, "Remove-PrinterDriver", ';');
        if (auto why = _unreachable(m); !why.empty()) {
            // Get-Printer fails without stopping the script; the count is then 0 and
            // Remove-PrinterDriver fails in turn.
            Output first = _cim_failure(full, "Get-Printer", why, "Get-Printer");
            o = _cim_failure(full, "Remove-PrinterDriver", why, statement);
            o.err = first.err + o.err;
            return false;
        }
        for (const auto& p : m.printers) {
            if (same_name(p.driver, s.name)) {
                o.out = "DRV=inuse\r\n";
                return false;
            }
        }
        auto it = std::find_if(m.drivers.begin(), m.drivers.end(),
                               [&](const std::string& d) { return same_name(d, s.name); });
        if (it == m.drivers.end()) {
            bool escaped = full.find(" -replace '[\\[\\]*?`]', '`$0')") != std::string::npos;
            o = _not_found(full, "Remove-PrinterDriver", "MSFT_PrinterDriver",
                           escaped ? _wildcard_escape(s.name) : s.name, statement);
            return false;
        }
        note(m, "Remove-PrinterDriver \"" + *it + "\"");
        m.drivers.erase(it);
        o.out = "DRV=removed\r\n";
        return true;
    });
    return o;
}

// What the environment script prints on the PC winsim plays: Windows PowerShell 5.1 on
// Windows 10 22H2 in Traditional Chinese (Taiwan). Language mode: FullLanguage, the default
// where no application control policy applies
// (learn.microsoft.com/powershell/module/microsoft.powershell.core/about/about_language_modes);
// LCID 1028 and the code pages 950 (ANSI) and 950 (OEM) of zh-TW
// (learn.microsoft.com/windows/win32/intl/code-page-identifiers).
Output _environment(const SimRoot& r) {
    return {"LanguageMode: " + load_machine(r).language_mode + "\r\n"
            "PSVersion: 5.1.19041.5369\r\n"
            "PSEdition: Desktop\r\n"
            "Windows: Microsoft Windows 10 專業版\r\n"
            "WindowsVersion: 10.0.19045\r\n"
            "WindowsBuild: 19045\r\n"
            "OSLanguage: 1028\r\n"
            "SystemLocale: zh-TW\r\n"
            "Culture: zh-TW\r\n"
            "UICulture: zh-TW\r\n"
            "ACP: 950\r\n"
            "OEMCP: 950\r\n"
            "UserName: mei\r\n"
            "UserDomain: OFFICE\r\n",
            "", 0};
}

// Set-Service, then the start script of the same run.
Output _set_start_and_start(const SimRoot& r, const std::string& full, const Script& s) {
    _set_start(r, s);
    return _start(r, full, s);
}

// The message of an error record: its first line without the cmdlet's name.
std::string _error_message(const std::string& err) {
    std::string first = print_core::split_lines(err).empty() ? "" : print_core::split_lines(err).front();
    if (!first.empty() && first.back() == '\r') first.pop_back();
    const std::size_t colon = first.find(" : ");
    if (colon != std::string::npos && first.find(' ') == colon) first = first.substr(colon + 3);
    return first;
}

// Each item as its own script would run, inside a try: a terminating error is caught and
// printed on one line by the catch, and the next item runs all the same
// (learn.microsoft.com/powershell/module/microsoft.powershell.core/about/about_try_catch_finally).
Output _batch(const SimRoot& r, const Script& s) {
    Output o;
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        o.out += "ITEM=" + std::to_string(i) + "\r\n";
        const Output item = run_script(r, PS_PREAMBLE + s.item_texts[i], s.items[i]);
        o.out += item.out;
        if (item.code != 0) {
            std::string message = _error_message(item.err);
            for (char& c : message)
                if (c == '\t') c = ' ';
            o.out += "ERR=" + message + "\r\n";
        }
    }
    return o;
}

Output _snapshot(const SimRoot& r) {
    Machine m = load_machine(r);
    if (m.spooler.status == "Running" && m.faults.hung == "snapshot") {
        std::this_thread::sleep_for(std::chrono::seconds(std::max(0, m.faults.hang_secs)));
        m = load_machine(r);
    }
    // The reads' own waits, scaled to the simulated PC's clock.
    const double secs = snapshot_waits(m).secs * m.faults.time_scale;
    if (secs > 0) std::this_thread::sleep_for(std::chrono::duration<double>(secs));
    return {snapshot_line(m, r, now()), "", 0};
}

}  // namespace

// The JobStatus flags the spooler sets on a job its printer cannot take: Error with
// Offline or PaperOut when the printer reports those, Error alone for other faults; a
// paused or work-offline queue just holds its jobs.
// https://learn.microsoft.com/en-us/windows-hardware/drivers/ddi/printerextension/ne-printerextension-tagprintjobstatus
std::string new_job_status(const Machine& m, const Printer& p) {
    if (p.paused || p.work_offline) return "";
    auto has = [&](const char* f) { return std::find(p.flags.begin(), p.flags.end(), f) != p.flags.end(); };
    if (has("Offline")) return "Error, Offline";
    if (has("PaperOut")) return "Error, PaperOut";
    return printer_ready(m, p) ? "" : "Error, Printing";
}

bool job_printed(const SpoolJob& j) { return j.status.find("Printed") != std::string::npos; }

int drain_ready_jobs(Machine& m, const SimRoot& r, const std::vector<std::string>& printers) {
    int printed = 0;
    std::set<std::string> blocked;  // printers whose queue has a job in error ahead of the rest
    // A printer that just came back (named in `printers`) has the spooler retry the jobs its
    // fault held: the error flags its port set on them clear once the port writes again.
    // https://learn.microsoft.com/en-us/windows/win32/printdocs/setjob (job status set and
    // cleared by the port and language monitors)
    const bool retry = !printers.empty();
    for (auto j : list_spool(r.spool_dir()).jobs) {
        if (blocked.count(name_key(j.printer)) || job_printed(j)) continue;
        if (!j.status.empty() && j.status != "Printing" && !retry) {
            blocked.insert(name_key(j.printer));
            continue;
        }
        const Printer* p = find_printer(m, j.printer);
        if (!p || !printer_ready(m, *p)) continue;
        if (!printers.empty() && std::find(printers.begin(), printers.end(), p->name) == printers.end())
            continue;
        if (p->keep_printed) {
            j.status = "Printed, Retained";
            write_job_header(r.spool_dir(), j);
        } else {
            remove_job(r.spool_dir(), j.id);
        }
        note(m, "job " + std::to_string(j.id) + " (\"" + j.document + "\") printed on \"" + p->name + "\"");
        ++printed;
    }
    return printed;
}

int rebuild_queues(Machine& m, const SimRoot& r) {
    int queued = 0;
    for (const auto& j : list_spool(r.spool_dir()).jobs) {
        m.next_job = std::max(m.next_job, j.id + 1);
        if (!spooler_knows(m, j.printer)) {
            remove_job(r.spool_dir(), j.id);
            note(m, "job " + std::to_string(j.id) + " (\"" + j.document + "\") dropped: no printer \"" +
                        j.printer + "\"");
            continue;
        }
        ++queued;
    }
    return queued;
}

namespace {

std::int64_t _now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

}  // namespace

void force_end_spooler(Machine& m) {
    note(m, "taskkill spoolsv.exe: the spooler (" + m.spooler.status + ") ended");
    end_spooler_process(m);
    // The service control manager logs the unexpected end of the service: 7034 when no
    // failure action is set, 7031 when one is, and queues that action ("corrective action
    // will be taken in 60000 milliseconds: Restart the service"). A service that ends without
    // reporting SERVICE_STOPPED counts as failed.
    // https://learn.microsoft.com/en-us/windows/win32/api/winsvc/ns-winsvc-service_failure_actionsw
    // https://learn.microsoft.com/en-us/windows/win32/api/winsvc/ns-winsvc-sc_action
    if (m.spooler.restart_ms <= 0) {
        m.crashes.push_back({local_text(now()), 7034, m.spooler.system_display_name, "Spooler"});
        return;
    }
    m.crashes.push_back({local_text(now()), 7031, m.spooler.system_display_name, "Spooler"});
    const double real_ms = m.spooler.restart_ms * m.spooler.restart_scale;
    m.spooler.restart_due_ms = _now_ms() + static_cast<std::int64_t>(real_ms);
    note(m, "service control manager: restart of the spooler queued in " + std::to_string(m.spooler.restart_ms) +
                " ms (failure action)");
}

bool recover_spooler(Machine& m, const SimRoot& r) {
    if (m.spooler.restart_due_ms == 0 || _now_ms() < m.spooler.restart_due_ms) return false;
    m.spooler.restart_due_ms = 0;
    // SC_ACTION_RESTART starts the service as StartService would: a running one stays as it
    // is, a disabled one cannot start.
    if (m.spooler.status != "Stopped" || m.spooler.start == "Disabled") return true;
    m.spooler.status = "Running";
    const int queued = rebuild_queues(m, r);
    note(m, "service control manager: failure action restarted the spooler, " + std::to_string(queued) +
                " job(s) read from the spool folder");
    return true;
}

void end_spooler_process(Machine& m) {
    m.spooler.status = "Stopped";
    m.faults.hung.clear();
    m.faults.stop_hangs = false;
}

Output run_script(const SimRoot& r, const std::string& full, const Script& s) {
    transact(r, [&](Machine& m) { return recover_spooler(m, r); });
    switch (s.kind) {
        case ScriptKind::snapshot:
            return _snapshot(r);
        case ScriptKind::spooler_status:
            return _status(r);
        case ScriptKind::stop_spooler:
            return _stop(r, s);
        case ScriptKind::start_spooler:
            return _start(r, full, s);
        case ScriptKind::stop_start_spooler:
            return _stop_start(r, full, s);
        case ScriptKind::set_start_type:
            return _set_start(r, s);
        case ScriptKind::set_printer_state:
            return _printer_state(r, full, s);
        case ScriptKind::set_default_printer:
            return _default_printer(r, full, s);
        case ScriptKind::test_page:
            return _test_page(r, full, s);
        case ScriptKind::remove_printer:
            return _remove_printer(r, full, s);
        case ScriptKind::remove_driver:
            return _remove_driver(r, full, s);
        case ScriptKind::environment:
            return _environment(r);
        case ScriptKind::person_printers:
            return {person_line(load_machine(r), r, s.name, now()), "", 0};
        case ScriptKind::set_start_type_and_start:
            return _set_start_and_start(r, full, s);
        case ScriptKind::batch:
            return _batch(r, s);
        case ScriptKind::spooler_printers:
            return {_printer_lines(load_machine(r)), "", 0};
    }
    return {"", "unknown script kind\r\n", 1};
}

}  // namespace winsim
