#!/usr/bin/env bash
# The Windows program's window under Wine on a virtual display, on a simulated PC whose
# powershell.exe is the Windows build of winsim: the layout with its Chinese text and
# marks (screenshots), and one click-through of 開始檢查 → 一鍵修復 → Yes that leaves the
# machine fixed. Driven with the end-to-end tests' own steps (tests/e2e/lib.sh).
#
# Wine gives every process SystemRoot=C:\windows (and APPDATA from its profile) whatever its
# parent set, so the simulated PC is moved into the prefix's own Windows folder for the test:
# winsim as its PowerShell, the machine file in C:\windows\winsim, the print jobs in its spool
# folder. The test puts Wine's own PowerShell back and clears those again when it ends.
# From the build: WINE_RUN, CORVELIN, WINSIM (Windows programs), E2E_OUT.
E2E_NAME=wine_window
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../e2e" && pwd)
E2E_LAUNCH=$WINE_RUN
E2E_QPA=""  # the program's own choice of Qt's platform
E2E_SERVE=0  # its scenario has no network printer, and winsim here is a Windows program
# Wine's Z: drive is this machine's root.
e2e_path() { printf 'Z:%s' "${1//\//\\}"; }
# The window manager's close request comes from the end-to-end tests' own small X client,
# built here for this machine (the build around this test makes Windows programs).
HOST_TOOLS=$(mktemp -d)
WM_CLOSE=$HOST_TOOLS/wm_close
g++ -O1 -o "$WM_CLOSE" "$E2E_SRC/wm_close.cpp" -lX11 || { echo "SKIP: cannot build wm_close (libx11-dev)"; exit 77; }
source "$E2E_SRC/lib.sh"

WINDIR="$(sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$WINE_RUN")/drive_c/windows"
WINE_PS="$WINDIR/system32/WindowsPowerShell/v1.0/powershell.exe"
E2E_SPOOL="$WINDIR/system32/spool/printers"

_restore_prefix() {
  [ -f "$HOST_TOOLS/powershell.exe" ] && cp "$HOST_TOOLS/powershell.exe" "$WINE_PS"
  rm -rf "$WINDIR/winsim"
  find "$E2E_SPOOL" -maxdepth 1 -type f -delete 2>/dev/null || true
  # Wine sets APPDATA from the prefix's profile too: the backups went there.
  rm -rf "$WINDIR"/../users/*/AppData/Roaming/Corvelin
}

# The simulated PC laid out by winsim.exe, moved into the prefix's Windows folder.
e2e_laid_out() {
  cp "$WINE_PS" "$HOST_TOOLS/powershell.exe"
  cp "$E2E_ROOT/System32/WindowsPowerShell/v1.0/powershell.exe" "$WINE_PS"
  rm -rf "$WINDIR/winsim" && cp -r "$E2E_ROOT/winsim" "$WINDIR/winsim"
  mkdir -p "$E2E_SPOOL" && find "$E2E_SPOOL" -maxdepth 1 -type f -delete
  cp "$E2E_ROOT/System32/spool/PRINTERS/"* "$E2E_SPOOL/"
  E2E_ROOT=$WINDIR
  say "simulated PC moved into the prefix's Windows folder"
}

# Wine's processes of the prefix belong to this test's display: none before, none after.
"$WINE_RUN" --stop
e2e_after() {
  "$WINE_RUN" --stop
  _restore_prefix
  rm -rf "$HOST_TOOLS"
}
EPSON="EPSON L4160 Series"
e2e_begin stuck_paused
shot "started"

step "開始檢查: the rows and the verdict"
click_check
wait_checks 2 120
shot "checked"
# The queued documents wait for the paused printer (⚠), they are not stuck.
expect_marks "ok ok ok warn ok fail ok ok"
[ "$(verdict_colour)" = ERR ] || fail "the verdict is not drawn in ERR with failing checks"

step "一鍵修復, Yes"
click_fix
wait_dialog 一鍵修復
plan_dialog=$DIALOG
answer y
wait_dialog 一鍵修復 180 "$plan_dialog"
answer n
wait_idle 120
shot "fixed"
expect_marks "ok ok ok ok ok ok ok ok"
[ "$(spool_jobs)" -eq 0 ] || fail "jobs are still queued: $(spool_jobs)"
[ "$(printer_field "$EPSON" paused)" = false ] || fail "$EPSON is still paused"

e2e_end
