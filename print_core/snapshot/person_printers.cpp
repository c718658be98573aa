#include "person_printers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "facts_reader.h"
#include "print_core/printers/settings.h"
#include "print_core/system/runner.h"
#include "print_core/util/text.h"

namespace print_core {

namespace {

// The Win32_UserAccount query, the hive's connection keys and the servers' answers
// together stay well inside this.
constexpr int PERSON_TIMEOUT = PERSON_WAIT_SECS + 35;

bool _same_printer(const std::string& a, const std::string& b) { return ascii_lower(a) == ascii_lower(b); }

// "S-1-" then the authority (1 to 13 digits) and 1 to 15 sub-authorities ("-" and 1 to 10
// digits each). By hand: GCC 12's std::regex warns falsely under the sanitizers' -Werror build.
bool _valid_sid(const std::string& sid) {
    if (sid.size() > 200 || sid.rfind("S-1-", 0) != 0) return false;
    std::vector<std::size_t> parts;  // the digit count of each part after "S-1-"
    std::size_t digits = 0;
    for (std::size_t i = 4; i < sid.size(); ++i) {
        if (sid[i] == '-') {
            parts.push_back(digits);
            digits = 0;
        } else if (sid[i] >= '0' && sid[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    parts.push_back(digits);
    if (parts.size() < 2 || parts.size() > 16 || parts[0] < 1 || parts[0] > 13) return false;
    return std::all_of(parts.begin() + 1, parts.end(), [](std::size_t n) { return n >= 1 && n <= 10; });
}

PersonRead _unread(std::string why) {
    PersonRead r;
    r.error = std::move(why);
    return r;
}

std::string _text_of(const nlohmann::json& j, const char* key) {
    auto at = j.find(key);
    return at != j.end() && at->is_string() ? at->get<std::string>() : std::string();
}

}  // namespace

// The account's SID from Win32_UserAccount (Name and Domain are its keys; asking for one
// instance spares a domain-wide enumeration):
//   https://learn.microsoft.com/windows/win32/cimwin32prov/win32-useraccount
// A logged-on user's hive is loaded under HKEY_USERS\<SID>; its Printers\Connections holds
// one key per printer connection, named with commas for backslashes (",,server,queue"),
// and Software\Microsoft\Windows NT\CurrentVersion\Windows\Device the default printer
// ("Registry entries for printing", https://support.microsoft.com/kb/102966).
// Each connection is asked of the computer that shares it, all at once as jobs, with one
// bound for all (Get-Printer and Get-PrintJob take -ComputerName and -AsJob):
//   https://learn.microsoft.com/powershell/module/printmanagement/get-printer
//   https://learn.microsoft.com/powershell/module/printmanagement/get-printjob
// A connection that does not answer in time is marked unanswered, as in the snapshot.
// The WQL text escapes an apostrophe as \' (WQL string literals); the name holds no
// backslash, since the domain is split off first.
std::string person_printers_script(const std::string& account) {
    return "$acct = " + ps_str(account) + R"PS(
$o = @{ 'sid' = ''; 'error' = ''; 'device' = ''; 'legacy_default' = -1; 'printers' = @(); 'jobs' = @() }
$inv = [Globalization.CultureInfo]::InvariantCulture
$parts = @($acct -split '\\')
try {
  $f = 'Name=''' + $parts[-1].Replace('''', '\''') + ''''
  if ($parts.Count -gt 1) { $f += ' AND Domain=''' + $parts[0].Replace('''', '\''') + '''' }
  $u = @(Get-CimInstance Win32_UserAccount -Filter $f -ErrorAction Stop)
  if ($u.Count -eq 1) { $o['sid'] = [string]$u[0].SID } else { $o['error'] = 'accounts found: ' + $u.Count }
} catch { $o['error'] = [string]$_.Exception.Message }
$hive = ''
if ($o['sid']) {
  $hive = 'Registry::HKEY_USERS\' + $o['sid']
  if (-not (Test-Path -LiteralPath $hive)) { $o['error'] = 'hive not loaded: ' + $o['sid']; $o['sid'] = ''; $hive = '' }
}
$conns = @()
if ($hive) {
  $ck = $hive + '\Printers\Connections'
  try {
    if (Test-Path -LiteralPath $ck) {
      foreach ($k in @(Get-ChildItem -LiteralPath $ck -ErrorAction Stop)) {
        $n = [string]$k.PSChildName
        $i = $n.IndexOf(',', 2)
        if ($n.StartsWith(',,') -and $i -gt 2) { $conns += ,@($n.Substring(2, $i - 2), $n.Substring($i + 1)) }
      }
    }
  } catch { $o['error'] = [string]$_.Exception.Message }
  try {
    $k = Get-ItemProperty -LiteralPath ($hive + '\Software\Microsoft\Windows NT\CurrentVersion\Windows') -ErrorAction SilentlyContinue
    if ($k -and $null -ne $k.Device) { $o['device'] = [string]$k.Device }
    if ($k -and $null -ne $k.LegacyDefaultPrinterMode) { $o['legacy_default'] = [int]$k.LegacyDefaultPrinterMode }
  } catch { }
}
$asked = @()
foreach ($c in $conns) {
  $pj = $null; $qj = $null
  try { $pj = Get-Printer -ComputerName $c[0] -Name $c[1] -AsJob -ErrorAction Stop } catch { }
  try { $qj = Get-PrintJob -ComputerName $c[0] -PrinterName $c[1] -AsJob -ErrorAction Stop } catch { }
  $asked += ,@($c, $pj, $qj)
}
$all = @($asked | ForEach-Object { $_[1]; $_[2] } | Where-Object { $_ })
if ($all.Count -gt 0) { [void](Wait-Job -Job $all -Timeout )PS" +
           std::to_string(PERSON_WAIT_SECS) + R"PS() }
$printers = @()
$jobs = @()
foreach ($a in $asked) {
  $name = '\\' + $a[0][0] + '\' + $a[0][1]
  $rec = @{ 'name' = $name; 'status' = ''; 'port' = ''; 'driver' = ''; 'type' = 'Connection'; 'default' = $false; 'offline' = $false; 'unanswered' = $true; 'person' = $true }
  $mine = @()
  try {
    if ($a[1] -and $a[2] -and [string]$a[1].State -eq 'Completed' -and [string]$a[2].State -eq 'Completed') {
      $p = @(Receive-Job -Job $a[1] -ErrorAction Stop)
      if ($p.Count -gt 0) {
        $rec['status'] = [string]$p[0].PrinterStatus; $rec['port'] = [string]$p[0].PortName; $rec['driver'] = [string]$p[0].DriverName
        foreach ($j in @(Receive-Job -Job $a[2] -ErrorAction Stop)) {
          $t = $j.SubmittedTime
          $age = -1; $sub = ''
          if ($t) {
            $age = [int64][math]::Round(((Get-Date) - $t).TotalSeconds)
            $sub = $t.ToString('yyyy-MM-dd HH:mm', $inv)
          }
          $mine += @{ 'printer' = $name; 'doc' = [string]$j.DocumentName; 'status' = [string]$j.JobStatus; 'submitted' = $sub; 'age' = $age; 'id' = [int64]$j.Id }
        }
        $rec['unanswered'] = $false
      }
    }
  } catch { $mine = @() }
  $printers += $rec
  if (-not $rec['unanswered']) { $jobs += $mine }
}
foreach ($x in $all) { try { Stop-Job -Job $x; Remove-Job -Job $x -Force } catch { } }
$o['printers'] = $printers
$o['jobs'] = $jobs
')PS" + PERSON_MARKER +
           R"PS(' + (ConvertTo-Json -InputObject $o -Depth 5 -Compress)
)PS";
}

PersonRead parse_person_output(const std::string& output) {
    const std::string marker = PERSON_MARKER;
    for (const std::string& line : split_lines(output)) {
        if (!starts_with(line, marker)) continue;
        const std::string body = line.substr(marker.size());
        const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
        std::optional<Facts> f = read_facts(body);
        if (j.is_discarded() || !j.is_object() || !f) return _unread("讀不懂「" + marker + "」那一行");
        PersonRead r;
        r.sid = _text_of(j, "sid");
        r.error = _text_of(j, "error");
        if (!r.sid.empty() && !_valid_sid(r.sid)) return _unread("SID 的格式不對：" + first_chars(r.sid, 80));
        if (r.sid.empty()) return r;
        r.printers = std::move(f->printers);
        for (Printer& p : r.printers) p.person = true;
        r.jobs = std::move(f->jobs);
        r.device = f->device;
        r.legacy_default = f->legacy_default;
        return r;
    }
    return _unread(trim(output).empty() ? "沒有回應" : first_chars(trim(output), 300));
}

PersonRead read_person_printers(const System& sys, const std::string& account) {
    const RunResult r = run_ps(sys, person_printers_script(account), PERSON_TIMEOUT);
    if (r.end != RunEnd::exited) return _unread(first_chars(r.out, 300));
    return parse_person_output(r.out);
}

void add_person_printers(Facts& f, const PersonRead& person) {
    if (person.sid.empty()) return;
    f.person_sid = person.sid;
    std::vector<std::string> added;
    for (const Printer& p : person.printers) {
        auto same = std::find_if(f.printers.begin(), f.printers.end(),
                                 [&](const Printer& q) { return _same_printer(q.name, p.name); });
        // The running account has the same connection: it was read already, and it is theirs too.
        if (same != f.printers.end()) {
            same->person = true;
            continue;
        }
        f.printers.push_back(p);
        added.push_back(p.name);
    }
    for (const Job& j : person.jobs)
        if (std::any_of(added.begin(), added.end(),
                        [&](const std::string& n) { return _same_printer(n, j.printer); }))
            f.jobs.push_back(j);
    // The default printer is the person's, not the running account's.
    f.device = person.device;
    f.legacy_default = person.legacy_default;
    const std::string chosen = device_name(person.device);
    for (Printer& p : f.printers) p.default_ = !chosen.empty() && _same_printer(p.name, chosen);
}

}  // namespace print_core
