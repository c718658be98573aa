// The snapshot script. Every step stands in its own guard so that one failing source keeps
// its defaults and the rest is still read. Keys are set up front so the JSON keeps their order.
// Dates are formatted with the invariant culture: ':' in a .NET format is the culture's time
// separator. The script holds no double quotes, which the command line would have to escape.
// Every read that asks the spooler has a bound of its own: this PC's printer list, its queues
// and Win32_Printer LOCAL_WAIT_SECS or SHARED_WAIT_SECS, each printer connection's server
// SHARED_WAIT_SECS (Windows asks the computer that shares it, which may be out of reach). A
// read that runs out is named in `slow_reads` and its printers marked `unanswered`, instead
// of holding the whole snapshot up. Beside them a quick probe of the local spooler (its port
// list, PROBE_WAIT_SECS) tells slow connections from a spooler that does not answer at all:
// `spooler_probe` "no_answer", and the other reads are stopped then.
// The script needs FullLanguage: runspaces of its own, lists, [ordered] tables and [math] are
// what Constrained Language Mode refuses (about_Language_Modes). In any other mode it says
// only which mode that is, so that no half-read state (an empty printer list, a queue that
// looks empty) is ever judged or repaired.
#include <string>

#include "gather.h"

namespace print_core {

// The result has to reach parse_state_output as one line, since only the first marker line is
// read; hence -Compress on both exits. The wait bounds and CRASH_DAYS are spliced in as decimal
// text between the raw literals, and the code handed to Start-Read is itself single-quoted, so a
// quote inside it is doubled. Bounds count from the shared $started, so waits overlap rather than
// add up: a read bounded at 20 s and first waited for after 15 s gets 5 s more. Wait-Read returns
// $null only for a stopped, finished or unstarted read; the leading comma keeps an empty answer
// distinct from that.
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
  'slow_reads' = @()
  'spooler_probe' = ''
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
# Every read that asks the spooler runs on a runspace of its own, started together, each
# waited for up to its own bound: a read still running then is stopped and named in
# slow_reads, and its part of the record stays unknown. Windows opens every printer
# connection for a full printer list, and a dead print server holds that call until RPC
# times out (PRINTER_INFO_4 remarks,
# learn.microsoft.com/windows/win32/printdocs/printer-info-4); the names themselves come
# from the registry, as that structure's level does, so each connection can be read apart.
$started = Get-Date
$reads = New-Object System.Collections.ArrayList
$slow = New-Object System.Collections.ArrayList
function Start-Read($kind, $names, $secs, $code, $arg) {
  try {
    $ps = [PowerShell]::Create()
    [void]$ps.AddScript($code).AddArgument($arg)
    $r = @{ 'ps' = $ps; 'h' = $ps.BeginInvoke(); 'kind' = $kind; 'names' = $names; 'secs' = $secs }
    [void]$reads.Add($r)
    return $r
  } catch { return $null }
}
function Stop-Read($r, $secs) {
  try { [void]$r['ps'].BeginStop($null, $null) } catch { }
  foreach ($n in $r['names']) { [void]$slow.Add([ordered]@{ 'read' = $r['kind']; 'name' = [string]$n; 'secs' = $secs }) }
  $r['done'] = $true
}
# The read's output, or $null when it ran out of its bound (it is then stopped and named).
function Wait-Read($r) {
  if ($null -eq $r -or $r['done']) { return $null }
  $left = [int][math]::Max(0, ($started.AddSeconds($r['secs']) - (Get-Date)).TotalMilliseconds)
  if (-not $r['h'].AsyncWaitHandle.WaitOne($left)) { Stop-Read $r $r['secs']; return $null }
  $r['done'] = $true
  try { return ,@($r['ps'].EndInvoke($r['h'])) } catch { return ,@() }
}
$localNames = @()
try {
  $localNames = @(Get-ChildItem -LiteralPath 'HKLM:\SYSTEM\CurrentControlSet\Control\Print\Printers' -ErrorAction Stop | ForEach-Object { [string]$_.PSChildName })
} catch { }
$servers = @{}
$connections = New-Object System.Collections.ArrayList
foreach ($key in @('HKCU:\Printers\Connections', 'HKLM:\SYSTEM\CurrentControlSet\Control\Print\Connections')) {
  try {
    foreach ($c in @(Get-ChildItem -LiteralPath $key -ErrorAction SilentlyContinue)) {
      $parts = ([string]$c.PSChildName) -split ','
      if ($parts.Count -lt 4 -or -not $parts[2]) { continue }
      $n = '\\' + $parts[2] + '\' + (($parts[3..($parts.Count - 1)]) -join ',')
      if ($connections -contains $n) { continue }
      [void]$connections.Add($n)
      if (-not $servers.ContainsKey($parts[2])) { $servers[$parts[2]] = New-Object System.Collections.ArrayList }
      [void]$servers[$parts[2]].Add($n)
    }
  } catch { }
}
$probe = $null
if ($o['spooler']['status'] -eq 'Running') {
  $probe = Start-Read 'printers' @() )PS" + std::to_string(PROBE_WAIT_SECS) + R"PS( 'try { @{ v = @(Get-PrinterPort -ErrorAction Stop) } } catch { @{ v = @(); e = [string]$_.Exception.Message } }' $null
}
$listRead = Start-Read 'printers' @('') )PS" + std::to_string(LOCAL_WAIT_SECS) + R"PS( 'param($names) $v = New-Object System.Collections.ArrayList; $e = $null
if (@($names).Count -eq 0) {
  try { foreach ($p in @(Get-Printer -ErrorAction Stop)) { if ([string]$p.Type -ne ''Connection'') { [void]$v.Add($p) } } } catch { $e = $_ }
} else {
  foreach ($n in $names) { try { [void]$v.Add((Get-Printer -Name ([WildcardPattern]::Escape($n)) -ErrorAction Stop)) } catch { $e = $_ } }
}
$m = ''; $id = ''
if ($e) { $m = [string]$e.Exception.Message; $id = [string]$e.FullyQualifiedErrorId }
@{ v = $v.ToArray(); e = $m; id = $id }' $localNames
$jobRead = Start-Read 'jobs' @('') )PS" + std::to_string(LOCAL_WAIT_SECS) + R"PS( 'param($names) if (@($names).Count -eq 0) { try { $names = @(Get-Printer -ErrorAction Stop | Where-Object { [string]$_.Type -ne ''Connection'' } | ForEach-Object { [string]$_.Name }) } catch { } }
foreach ($n in $names) { try { @{ n = $n; j = @(Get-PrintJob -PrinterName $n -ErrorAction Stop) } } catch { @{ n = $n; e = [string]$_.Exception.Message } } }' $localNames
$cimRead = Start-Read 'cim' @('') )PS" + std::to_string(SHARED_WAIT_SECS) + R"PS( 'try { @{ v = @(Get-CimInstance Win32_Printer -ErrorAction Stop | ForEach-Object { @{ n = [string]$_.Name; d = [bool]$_.Default; w = [bool]$_.WorkOffline } }) } } catch { @{ e = [string]$_.Exception.Message } }' $null
$remote = New-Object System.Collections.ArrayList
foreach ($srv in @($servers.Keys)) {
  $r = Start-Read 'connection' $servers[$srv].ToArray() )PS" + std::to_string(SHARED_WAIT_SECS) + R"PS( 'param($names) foreach ($n in $names) { $p = $null; $j = $null; try { $p = Get-Printer -Name ([WildcardPattern]::Escape($n)) -ErrorAction Stop } catch { }; try { $j = @(Get-PrintJob -PrinterName $n -ErrorAction Stop) } catch { }; @{ n = $n; p = $p; j = $j } }' $servers[$srv].ToArray()
  if ($r) { [void]$remote.Add($r) }
}
# A spooler that does not even list its ports in time hangs: the other reads are stopped.
$portList = $null
if ($probe) {
  $portList = Wait-Read $probe
  if ($null -eq $portList) {
    $o['spooler_probe'] = 'no_answer'
    foreach ($r in $reads) { if (-not $r['done']) { Stop-Read $r )PS" + std::to_string(PROBE_WAIT_SECS) + R"PS( } }
  } else { $o['spooler_probe'] = 'answered' }
}
$cim = @{}
$x = Wait-Read $cimRead
if ($x) {
  foreach ($w in @($x[0].v)) { $cim[[string]$w.n] = $w }
  if ($x[0].e) { $o['cim_err'] = [string]$x[0].e }
}
$plist = @()
$x = Wait-Read $listRead
if ($x) {
  $plist = @($x[0].v)
  if ($plist.Count -eq 0 -and $x[0].e) {
    $o['printer_err'] = [string]$x[0].e
    $o['printer_err_id'] = [string]$x[0].id
  }
}
function Add-Jobs($list, $name, $items) {
  foreach ($j in $items) {
    $t = $j.SubmittedTime
    $age = -1; $sub = ''
    if ($t) {
      # The spooler keeps the time in UTC (JOB_INFO_1's Submitted,
      # learn.microsoft.com/windows/win32/printdocs/job-info-1); whichever kind of time the
      # cmdlet hands over, its Kind says so, and both ends are taken in UTC.
      $age = [int64][math]::Round(([DateTime]::UtcNow - $t.ToUniversalTime()).TotalSeconds)
      $sub = $t.ToLocalTime().ToString('yyyy-MM-dd HH:mm', $inv)
    }
    [void]$list.Add([ordered]@{
      'printer' = $name; 'doc' = [string]$j.DocumentName; 'status' = [string]$j.JobStatus
      'submitted' = $sub; 'age' = $age; 'id' = [int64]$j.Id
    })
  }
}
$localJobs = @{}
$x = Wait-Read $jobRead
if ($x) {
  foreach ($q in $x) {
    # With no printer listed (a spooler that is not running) a failed queue read says nothing more.
    if ($q.e) { if ($plist.Count -gt 0) { $o['job_err'] = [string]$q.e } } else { $localJobs[[string]$q.n] = @($q.j) }
  }
}
$answers = @{}
foreach ($r in $remote) {
  $x = Wait-Read $r
  if ($x) { foreach ($a in $x) { $answers[[string]$a.n] = $a } }
}
$printers = New-Object System.Collections.ArrayList
$jobs = New-Object System.Collections.ArrayList
$ids = @{}
function Add-Printer($name, $p, $type) {
  $w = $cim[$name]
  $rec = [ordered]@{
    'name' = $name; 'status' = ''; 'port' = ''; 'driver' = ''; 'type' = $type
    'default' = [bool]($w -and $w.d); 'offline' = [bool]($w -and $w.w); 'unanswered' = $false
  }
  if ($p) {
    $rec['status'] = [string]$p.PrinterStatus; $rec['port'] = [string]$p.PortName
    $rec['driver'] = [string]$p.DriverName; $rec['type'] = [string]$p.Type
  }
  [void]$printers.Add($rec)
  return $rec
}
foreach ($p in $plist) {
  try {
    $name = [string]$p.Name
    [void](Add-Printer $name $p 'Local')
    if ($localJobs.ContainsKey($name)) { Add-Jobs $jobs $name $localJobs[$name] }
  } catch { }
}
foreach ($n in $connections) {
  try {
    $a = $answers[$n]
    $p = $null
    if ($a) { $p = $a.p }
    $rec = Add-Printer $n $p 'Connection'
    if ($a -and $null -ne $a.j) { Add-Jobs $jobs $n @($a.j) } else { $rec['unanswered'] = $true }
  } catch { }
}
foreach ($r in $jobs) { $ids[$r['id']] = $true }
$o['printers'] = $printers
$o['jobs'] = $jobs
if ($portList) {
  try {
    if ($portList[0].e) { throw [string]$portList[0].e }
    $pl = New-Object System.Collections.ArrayList
    foreach ($q in @($portList[0].v)) {
      $num = [int64]0
      if ($q.PortNumber) { $num = [int64]$q.PortNumber }
      [void]$pl.Add([ordered]@{
        'name' = [string]$q.Name; 'host' = [string]$q.PrinterHostAddress; 'number' = $num
        'protocol' = [string]$q.Protocol
      })
    }
    $o['ports'] = $pl
  } catch { }
}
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
# The service control manager's crash events carry the display name in the system's display
# language as their first string and the service's key name, UTF-16, as their binary data
# (event 7031, learn.microsoft.com/previous-versions/windows/it-pro/windows-server-2008-R2-and-2008/cc756337(v=ws.10)):
# the key name holds whatever the language; the names are for events without binary data.
function Get-EventService($e) {
  try {
    $hex = [string]([xml]$e.ToXml()).Event.EventData.Binary
    if ($hex.Length -lt 4) { return '' }
    $bytes = New-Object byte[] ([int]($hex.Length / 2))
    for ($i = 0; $i -lt $bytes.Length; $i++) { $bytes[$i] = [Convert]::ToByte($hex.Substring(2 * $i, 2), 16) }
    return ([Text.Encoding]::Unicode.GetString($bytes).Split([char]0)[0])
  } catch { return '' }
}
try {
  $names = @('Print Spooler', 'Spooler')
  if ($svcName) { $names += $svcName }
  $ev = @(Get-WinEvent -FilterHashtable @{ LogName='System'; Id=7031,7034; StartTime=(Get-Date).AddDays(-)PS" +
                              std::to_string(CRASH_DAYS) + R"PS() } -ErrorAction Stop)
  $hit = @($ev | Where-Object { (Get-EventService $_) -eq 'Spooler' -or ($_.Properties.Count -gt 0 -and $names -contains [string]$_.Properties[0].Value) })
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
$o['slow_reads'] = $slow
'CORVELIN_JSON=' + (ConvertTo-Json -InputObject $o -Depth 5 -Compress)
)PS";

}  // namespace print_core
