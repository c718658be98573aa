# Remediation script for fleet tools (Intune remediations, a Configuration Manager
# configuration item): runs the tool's one-click repair on this PC without asking (the fleet
# tool already runs it as an administrator or as SYSTEM) and prints the result line.
# Exit code: the tool's own (`corvelin-cli --fix`): 0 all ok afterwards, 1 not, 2 the state
# could not be read, 3 nothing software can repair, 4 the report could not be written;
# 2 as well when the tool is missing.
# It uses cmdlets only, so it runs where PowerShell is held to Constrained Language Mode.
$ErrorActionPreference = 'Stop'
$MaxLine = 2000  # Intune shows at most 2,048 characters of a script's output.

$exe = Join-Path $env:ProgramFiles 'Corvelin\corvelin-cli.exe'
if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
    Write-Output "Corvelin is not installed: $exe is missing."
    exit 2
}

$log = Join-Path $env:TEMP "corvelin-remediate-$PID.txt"
try {
    $run = Start-Process -FilePath $exe -ArgumentList '--fix', '--yes', '--no-elevate' -NoNewWindow -Wait `
        -PassThru -RedirectStandardOutput $log -RedirectStandardError "$log.err"
    # The result line begins with a green or an amber mark (U+2705, U+26A0); advice may follow it.
    $lines = @(Get-Content -LiteralPath $log -Encoding UTF8 | Where-Object { $_.Trim() -ne '' })
    $results = @($lines | Where-Object { $_ -match '^[\u2705\u26A0]' })
    $line = if ($results.Count -gt 0) { $results[-1] } elseif ($lines.Count -gt 0) { $lines[-1] } else { '' }
} catch {
    Write-Output "Corvelin could not be run: $($_.Exception.Message)"
    exit 2
} finally {
    Remove-Item -LiteralPath $log, "$log.err" -Force -ErrorAction SilentlyContinue
}
if ($line.Length -gt $MaxLine) { $line = $line.Substring(0, $MaxLine) }
Write-Output $line
exit $run.ExitCode
