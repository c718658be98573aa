# Detection script for fleet tools (Intune remediations, a Configuration Manager
# configuration item): runs the tool's check on this PC and prints one line for the
# console: the keys of the checks that failed and the verdict's first sentence.
# Exit code: 1 when the tool found a problem that its one-click repair can mend (then the
# remediation script runs), 0 when it found none, 2 when the tool is missing or gave no report.
# Every judgement is the tool's: this script only reads its report (`--check --json`).
# Configuration Manager compares a discovery script's output, not its exit code: with
# -Compliance the script prints only "Compliant" or "NonCompliant" (or "Missing").
# It uses cmdlets only, so it runs where PowerShell is held to Constrained Language Mode.
param([switch]$Compliance)
$ErrorActionPreference = 'Stop'
$MaxLine = 2000  # Intune shows at most 2,048 characters of a script's output.

$exe = Join-Path $env:ProgramFiles 'Corvelin\corvelin-cli.exe'
if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
    if ($Compliance) { Write-Output 'Missing' } else { Write-Output "Corvelin is not installed: $exe is missing." }
    exit 2
}

# The report is UTF-8; a file read as UTF-8 keeps the Chinese whatever the console's code page.
$report = Join-Path $env:TEMP "corvelin-detect-$PID.json"
try {
    $run = Start-Process -FilePath $exe -ArgumentList '--check', '--json' -NoNewWindow -Wait -PassThru `
        -RedirectStandardOutput $report -RedirectStandardError "$report.err"
    $json = Get-Content -LiteralPath $report -Raw -Encoding UTF8 | ConvertFrom-Json
} catch {
    if ($Compliance) { Write-Output 'Missing' } else { Write-Output "Corvelin gave no report (exit code $($run.ExitCode))." }
    exit 2
} finally {
    Remove-Item -LiteralPath $report, "$report.err" -Force -ErrorAction SilentlyContinue
}

$toRepair = @($json.plan).Count -gt 0
if ($Compliance) {
    if ($toRepair) { Write-Output 'NonCompliant'; exit 1 }
    Write-Output 'Compliant'
    exit 0
}
$failed = @($json.checks | Where-Object { $_.state -eq 'fail' } | ForEach-Object { $_.key })
$sentence = ($json.verdict -split "`n")[0]
$keys = if ($failed.Count -gt 0) { $failed -join ',' } else { 'none' }
$line = "failed checks: $keys; plan: $(@($json.plan) -join ','); $sentence"
if ($line.Length -gt $MaxLine) { $line = $line.Substring(0, $MaxLine) }
Write-Output $line
if ($toRepair) { exit 1 }
exit 0
