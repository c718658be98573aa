// The PowerShell texts of the spooler service: stop, start, both with a hand-shake between,
// the start type and the printer list.
#include "service.h"

#include <string>
#include <vector>

#include "marks.h"
#include "print_core/system/runner.h"
#include "print_core/util/text.h"

namespace print_core {

const std::string SPOOLER_STATUS_PS = "(Get-Service Spooler).Status";

namespace {

constexpr int GO_CHECKS_PER_SEC = 10;

// The lines of the stop, given the wait and what becomes of each report line ("'STATE='
// + $s.Status" printed, or kept in a list).
std::string _stop_lines(int polls, const std::string& dependent_lines, const std::string& state_prefix) {
    return "$s = Get-Service Spooler -ErrorAction Stop\n" + dependent_lines +
           "Stop-Service Spooler -Force -NoWait -ErrorAction SilentlyContinue\n"
           "for($i = 0; $i -lt " +
           std::to_string(polls) +
           "; $i++){ $s = Get-Service Spooler; if($s.Status -eq 'Stopped'){ break }; Start-Sleep -Seconds 1 }\n" +
           state_prefix + "'STATE=' + $s.Status\n"
           "if($s.Status -ne 'Stopped'){ taskkill.exe /F /IM spoolsv.exe 2>&1 | Out-Null; Start-Sleep -Seconds 2 }\n"
           "taskkill.exe /F /IM PrintIsolationHost.exe 2>&1 | Out-Null\n"
           "$s = Get-Service Spooler\n" +
           state_prefix + "'FINAL=' + $s.Status";
}

const std::string START_LINES = "Start-Service Spooler -ErrorAction Continue\n"
                                 "$s = Get-Service Spooler\n"
                                 "for($i = 0; $i -lt " +
                                 std::to_string(START_POLLS) +
                                 "; $i++){ $s = Get-Service Spooler; if($s.Status -eq 'Running'){ break }; Start-Sleep -Seconds 1 }\n"
                                 "'STATE=' + $s.Status";

// Start-Service reads -Name as a wildcard pattern: the service is found by its exact name
// and given as the object. (WildcardPattern is no core type, so Constrained Language Mode
// refuses its Escape.)
std::string _start_dependents(const std::string& names) {
    return "if($s.Status -eq 'Running'){ foreach($n in " + names +
           "){ try { $sv = @(Get-Service -ErrorAction SilentlyContinue | Where-Object { $_.Name -eq $n }); "
           "if($sv.Count -eq 0){ throw 'NoServiceFoundForGivenName' }; "
           "Start-Service -InputObject $sv[0] -ErrorAction Stop; 'STARTED=' + $n } "
           "catch { 'NOTSTARTED=' + $n + \"`t\" + $_.Exception.Message } } }";
}

}  // namespace

std::string stop_spooler_script(int polls) {
    return _stop_lines(polls,
                       "$s.DependentServices | Where-Object { $_.Status -eq 'Running' } | "
                       "ForEach-Object { 'DEPENDENT=' + $_.Name + \"`t\" + $_.DisplayName }\n",
                       "");
}

std::string spooler_printers_lines() {
    // The spooler builds its printers from these keys when it starts, and drops a job whose
    // printer is not among them (PRINTER_INFO_4 remarks,
    // learn.microsoft.com/windows/win32/printdocs/printer-info-4): a connection's key is
    // ",,SERVER,NAME" for \\SERVER\NAME. HKEY_USERS holds the hive of every person logged
    // on, whose connections the spooler serves too.
    return "$pk = 'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Print'\n"
           "try {\n"
           "  foreach($k in @(Get-ChildItem -LiteralPath ($pk + '\\Printers') -ErrorAction Stop)){ $lines += 'PRINTER=' + "
           "[string]$k.PSChildName }\n"
           "  $ck = @(Get-ChildItem -LiteralPath ($pk + '\\Connections') -ErrorAction SilentlyContinue)\n"
           "  foreach($h in @(Get-ChildItem -LiteralPath 'Registry::HKEY_USERS' -ErrorAction Stop)){ $ck += "
           "@(Get-ChildItem -LiteralPath ($h.PSPath + '\\Printers\\Connections') -ErrorAction SilentlyContinue) }\n"
           "  foreach($c in $ck){ $p = ([string]$c.PSChildName) -split ','; if($p.Count -ge 4 -and $p[2]){ "
           "$lines += 'PRINTER=\\\\' + $p[2] + '\\' + ($p[3..($p.Count - 1)] -join ',') } }\n"
           "} catch { $lines += 'PRINTERS_ERR=' + ($_.Exception.Message -replace '\\s+', ' ') }\n";
}

std::string stop_start_spooler_script(int polls, const std::string& stopped, const std::string& go,
                                      bool report_printers) {
    return _stop_lines(polls,
                       "$deps = @($s.DependentServices | Where-Object { $_.Status -eq 'Running' })\n"
                       "$lines = @($deps | ForEach-Object { 'DEPENDENT=' + $_.Name + \"`t\" + $_.DisplayName })\n" +
                           (report_printers ? spooler_printers_lines() : ""),
                       "$lines += ") +
           "\n$stopped = " + ps_str(stopped) + "\n$go = " + ps_str(go) +
           "\n"
           "Set-Content -LiteralPath ($stopped + '.tmp') -Value ([string[]]$lines) -Encoding UTF8\n"
           "Move-Item -LiteralPath ($stopped + '.tmp') -Destination $stopped -Force\n"
           "for($i = 0; $i -lt " +
           std::to_string(GO_WAIT_SECS * GO_CHECKS_PER_SEC) +
           "; $i++){ if(Test-Path -LiteralPath $go){ break }; "
           "if((Get-Service Spooler).Status -ne 'Stopped' -and -not (Test-Path -LiteralPath ($stopped + '" +
           BACK_SUFFIX + "'))){ Set-Content -LiteralPath ($stopped + '" + BACK_SUFFIX +
           "') -Value 'back' }; Start-Sleep -Milliseconds " +
           std::to_string(1000 / GO_CHECKS_PER_SEC) +
           " }\n"
           "[array]::Reverse($deps)\n" +
           START_LINES + "\n" + _start_dependents("($deps | ForEach-Object { $_.Name })");
}

std::string start_spooler_script(const std::vector<std::string>& dependents) {
    std::string script = START_LINES;
    if (dependents.empty()) return script;
    std::vector<std::string> names;
    for (const std::string& d : dependents) names.push_back(ps_str(d));
    return script + "\n" + _start_dependents("@(" + join(names, ", ") + ")");
}

std::string set_start_type_script(const std::string& start) {
    return "Set-Service Spooler -StartupType " + start + " -ErrorAction Stop";
}

std::string set_start_type_and_start_script(const std::string& start, const std::vector<std::string>& dependents) {
    return set_start_type_script(start) + "\n" + start_spooler_script(dependents);
}

}  // namespace print_core
