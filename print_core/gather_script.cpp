// The snapshot script. Every step stands in its own guard so that one failing source keeps
// its defaults and the rest is still read. Keys are set up front so the JSON keeps their order.
// Dates are formatted with the invariant culture: ':' in a .NET format is the culture's time
// separator. The script holds no double quotes, which the command line would have to escape.
// For a printer connection Windows asks the computer that shares it; those queues are read
// on runspaces of their own, one per server, started first and waited for together with one
// bound, so that a server out of reach costs at most SHARED_WAIT_SECS and marks its printers
// `unanswered` instead of holding the whole snapshot up.
// The script needs FullLanguage: runspaces of its own, lists, [ordered] tables and [math] are
// what Constrained Language Mode refuses (about_Language_Modes). In any other mode it says
// only which mode that is, so that no half-read state (an empty printer list, a queue that
// looks empty) is ever judged or repaired.
#include <string>

#include "gather.h"

namespace print_core {

const std::string GATHER_PS = R"PS(if ([string]$ExecutionContext.SessionState.LanguageMode -ne 'FullLanguage') {
  'CORVELIN_JSON=' + (ConvertTo-Json -Compress -InputObject @{ 'language_mode' = [string]$ExecutionContext.SessionState.LanguageMode })
  return
}
$o = [ordered]@{
  'spooler' = [ordered]@{ 'status' = ''; 'start' = '' }
  'printer_err' = ''
  'printer_err_id' = ''
  'job_err' = ''
  'cim_err' = ''
  'printers' = @()
  'jobs' = @()
  'ports' = @()
  'spool_dir' = ''
  'spool_files' = 0
  'spool_bytes' = [int64]0
  'spool_orphans' = -1
  'spool_others' = @()
  'spool_err' = ''
  'legacy_default' = -1
  'device' = ''
  'policy_disabled' = @()
  'policy_never_remove' = $false
  'policy_never_default' = $false
  'crashes' = 0
  'crash_err' = ''
  'crash_last' = ''
  'crash_events' = @()
  'language_mode' = [string]$ExecutionContext.SessionState.LanguageMode
}
$inv = [Globalization.CultureInfo]::InvariantCulture
$svcName = ''
try {
  $svc = Get-Service Spooler -ErrorAction SilentlyContinue
  if ($svc) {
    $o['spooler'] = [ordered]@{ 'status' = [string]$svc.Status; 'start' = [string]$svc.StartType }
    $svcName = [string]$svc.DisplayName
  }
} catch { }
$cim = @{}
try {
  foreach ($w in @(Get-CimInstance Win32_Printer -ErrorAction Stop)) { $cim[[string]$w.Name] = $w }
} catch {
  $cim = @{}
  $o['cim_err'] = [string]$_.Exception.Message
}
$plist = @()
try { $plist = @(Get-Printer -ErrorAction Stop) } catch {
  $o['printer_err'] = [string]$_.Exception.Message
  $o['printer_err_id'] = [string]$_.FullyQualifiedErrorId
}
function Add-Jobs($list, $name, $items) {
  foreach ($j in $items) {
    $t = $j.SubmittedTime
    $age = -1; $sub = ''
    if ($t) {
      $age = [int64][math]::Round(((Get-Date) - $t).TotalSeconds)
      $sub = $t.ToString('yyyy-MM-dd HH:mm', $inv)
    }
    [void]$list.Add([ordered]@{
      'printer' = $name; 'doc' = [string]$j.DocumentName; 'status' = [string]$j.JobStatus
      'submitted' = $sub; 'age' = $age; 'id' = [int64]$j.Id
    })
  }
}
$servers = @{}
foreach ($p in $plist) {
  if ([string]$p.Type -ne 'Connection') { continue }
  $srv = [string](([string]$p.Name -split '\\')[2])
  if (-not $servers.ContainsKey($srv)) { $servers[$srv] = New-Object System.Collections.ArrayList }
  [void]$servers[$srv].Add([string]$p.Name)
}
$readers = New-Object System.Collections.ArrayList
$remote = @{}
foreach ($srv in @($servers.Keys)) {
  try {
    $ps = [PowerShell]::Create()
    [void]$ps.AddScript('param($names) foreach ($n in $names) { try { @{ n = $n; j = @(Get-PrintJob -PrinterName $n -ErrorAction Stop) } } catch { } }').AddArgument($servers[$srv].ToArray())
    [void]$readers.Add(@($ps, $ps.BeginInvoke()))
    foreach ($n in $servers[$srv]) { $remote[$n] = $true }
  } catch { }
}
$until = (Get-Date).AddSeconds()PS" +
                              std::to_string(SHARED_WAIT_SECS) + R"PS()
$printers = New-Object System.Collections.ArrayList
$ids = @{}
$queues = New-Object System.Collections.ArrayList
$later = New-Object System.Collections.ArrayList
foreach ($p in $plist) {
  try {
    $name = [string]$p.Name
    $w = $cim[$name]
    $rec = [ordered]@{
      'name' = $name; 'status' = [string]$p.PrinterStatus; 'port' = [string]$p.PortName
      'driver' = [string]$p.DriverName; 'type' = [string]$p.Type
      'default' = [bool]($w -and $w.Default); 'offline' = [bool]($w -and $w.WorkOffline)
      'unanswered' = $false
    }
    [void]$printers.Add($rec)
  } catch { continue }
  $mine = New-Object System.Collections.ArrayList
  [void]$queues.Add($mine)
  if ($rec['type'] -eq 'Connection' -and $remote.ContainsKey($name)) {
    [void]$later.Add(@($rec, $name, $mine))
    continue
  }
  try { Add-Jobs $mine $name @(Get-PrintJob -PrinterName $name -ErrorAction Stop) } catch {
    $mine.Clear()
    $o['job_err'] = [string]$_.Exception.Message
  }
}
$answers = @{}
foreach ($r in $readers) {
  $left = [int][math]::Max(0, ($until - (Get-Date)).TotalMilliseconds)
  if ($r[1].AsyncWaitHandle.WaitOne($left)) {
    try { foreach ($x in $r[0].EndInvoke($r[1])) { $answers[[string]$x.n] = @($x.j) } } catch { }
  } else {
    try { [void]$r[0].BeginStop($null, $null) } catch { }
  }
}
foreach ($l in $later) {
  if ($answers.ContainsKey($l[1])) { Add-Jobs $l[2] $l[1] $answers[$l[1]] } else { $l[0]['unanswered'] = $true }
}
$jobs = New-Object System.Collections.ArrayList
foreach ($q in $queues) { foreach ($r in $q) { [void]$jobs.Add($r); $ids[$r['id']] = $true } }
$o['printers'] = $printers
$o['jobs'] = $jobs
try {
  $pl = New-Object System.Collections.ArrayList
  foreach ($q in @(Get-PrinterPort -ErrorAction Stop)) {
    $num = [int64]0
    if ($q.PortNumber) { $num = [int64]$q.PortNumber }
    [void]$pl.Add([ordered]@{
      'name' = [string]$q.Name; 'host' = [string]$q.PrinterHostAddress; 'number' = $num
      'protocol' = [string]$q.Protocol
    })
  }
  $o['ports'] = $pl
} catch { }
$dir = ''
try {
  $dir = [string](Get-ItemProperty -Path 'HKLM:\SYSTEM\CurrentControlSet\Control\Print\Printers' -Name 'DefaultSpoolDirectory' -ErrorAction Stop).DefaultSpoolDirectory
} catch { $dir = '' }
if (-not $dir) {
  try { $dir = Join-Path $env:SystemRoot 'System32\spool\PRINTERS' } catch { $dir = 'System32\spool\PRINTERS' }
}
$o['spool_dir'] = $dir
try {
  $files = @(Get-ChildItem -LiteralPath $dir -File -Force -ErrorAction Stop)
  $sum = [int64]0
  $count = 0
  $orphans = 0
  $others = New-Object System.Collections.ArrayList
  foreach ($f in $files) {
    if ([string]$f.Name -match '^(?:FP)?([0-9]{1,8})[.](?:SHD|SPL|TMP)$') {
      $count++
      $sum += [int64]$f.Length
      if (-not $ids.ContainsKey([int64]$Matches[1])) { $orphans++ }
    } else { [void]$others.Add([string]$f.Name) }
  }
  $o['spool_files'] = $count
  $o['spool_bytes'] = $sum
  $o['spool_orphans'] = $orphans
  $o['spool_others'] = $others
} catch { $o['spool_err'] = [string]$_.Exception.Message }
try {
  $k = Get-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows NT\CurrentVersion\Windows' -ErrorAction SilentlyContinue
  if ($k -and $null -ne $k.LegacyDefaultPrinterMode) { $o['legacy_default'] = [int]$k.LegacyDefaultPrinterMode }
  if ($k -and $null -ne $k.Device) { $o['device'] = [string]$k.Device }
} catch { }
try {
  $pol = Get-ItemProperty -Path 'HKLM:\SOFTWARE\Policies\Corvelin' -ErrorAction SilentlyContinue
  if ($pol) {
    $o['policy_disabled'] = @($pol.DisabledRepairs | Where-Object { $_ } | ForEach-Object { [string]$_ })
    $o['policy_never_remove'] = ([string]$pol.NeverRemovePrinters -eq '1')
    $o['policy_never_default'] = ([string]$pol.NeverChangeDefaultPrinter -eq '1')
  }
} catch { }
try {
  $names = @('Print Spooler', 'Spooler')
  if ($svcName) { $names += $svcName }
  $ev = @(Get-WinEvent -FilterHashtable @{ LogName='System'; Id=7031,7034; StartTime=(Get-Date).AddDays(-)PS" +
                              std::to_string(CRASH_DAYS) + R"PS() } -ErrorAction Stop)
  $hit = @($ev | Where-Object { $_.Properties.Count -gt 0 -and $names -contains [string]$_.Properties[0].Value })
  $o['crashes'] = $hit.Count
  if ($hit.Count -gt 0) { $o['crash_last'] = $hit[0].TimeCreated.ToString('yyyy-MM-dd HH:mm', $inv) }
  $o['crash_events'] = @($hit | ForEach-Object {
    [ordered]@{
      'utc' = $_.TimeCreated.ToUniversalTime().ToString('yyyy-MM-dd HH:mm:ss', $inv)
      'local' = $_.TimeCreated.ToString('yyyy-MM-dd HH:mm', $inv)
    }
  })
} catch {
  if ([string]$_.FullyQualifiedErrorId -notlike 'NoMatchingEventsFound*') { $o['crash_err'] = [string]$_.Exception.Message }
}
'CORVELIN_JSON=' + (ConvertTo-Json -InputObject $o -Depth 5 -Compress)
)PS";

}  // namespace print_core
