# Shared part of the tests of the Windows program under Wine: a virtual X display of the
# test's own, Windows paths for files here, and the end of the prefix's Wine processes
# when the test ends (the next test then starts them on its own display).
#
# A test script sets TEST_NAME and sources this file. From the build: WINE_RUN (the
# build's wine-run), OUT (a folder for what the test leaves).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../shared/xvfb.sh"

say() { printf '[%s %s] %s\n' "$(date +%H:%M:%S)" "$TEST_NAME" "$*"; }
fail() {
  say "FAIL: $*"
  exit 1
}

# win_path PATH: the Windows form of an absolute path here (Wine's Z: drive is /).
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# The prefix's Windows folders, as files here.
prefix_dir() { sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$WINE_RUN"; }

_wine_gui_cleanup() {
  local rc=$?
  set +e
  "$WINE_RUN" --stop
  stop_xvfb
  [ -n "${GUI_TMP:-}" ] && rm -rf "$GUI_TMP"
  exit "$rc"
}

# installed_selftest: the program installed under Program Files passes its 38 checks
# (its output in $OUT/selftest.txt).
installed_selftest() {
  "$WINE_RUN" "C:\\Program Files\\Corvelin\\corvelin.exe" --selftest >"$OUT/selftest.txt" 2>"$OUT/selftest.err" ||
    fail "the installed program's self-check ended with $? (see $OUT/selftest.txt)"
  [ "$(grep -c '^  ✔ ' "$OUT/selftest.txt")" -eq 38 ] || fail "the self-check did not pass its 38 checks: $OUT/selftest.txt"
}

# start_display: our own Xvfb on a display number it picks itself; Wine's windows go there.
start_display() {
  command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb (scripts/deps.sh GUI_TEST_PKGS)"; exit 77; }
  GUI_TMP=$(mktemp -d)
  trap _wine_gui_cleanup EXIT
  start_xvfb "$GUI_TMP" "$OUT/xvfb.log" || fail "Xvfb did not start within 30 s (see $OUT/xvfb.log)"
  # A server left from an earlier test holds another display: start afresh on ours.
  "$WINE_RUN" --stop
  say "Xvfb on $DISPLAY"
}
