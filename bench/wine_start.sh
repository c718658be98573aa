#!/usr/bin/env bash
# The Windows program under Wine, by hand: the size of corvelin.exe (as linked and as
# shipped, stripped) and the start of its window against a bare Qt window, both under Wine
# on a virtual display, in one run (start_bench.exe alternates the two and prints the
# medians and their ratio). Build first:
#   cmake --build build-win-gui --target corvelin start_bench
# Usage: bench/wine_start.sh [BUILD_DIR] [RUNS]   (build-win-gui, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-win-gui}
RUNS=${2:-10}
EXE=$BUILD/corvelin/corvelin.exe
BENCH=$BUILD/bench/start_bench.exe
[ -f "$EXE" ] && [ -f "$BENCH" ] || { echo "build $EXE and $BENCH first" >&2; exit 1; }

stripped=$(mktemp --suffix=.exe)
tmp=$(mktemp -d)
trap 'rm -rf "$stripped" "$tmp"; [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null; "$BUILD/wine-run" --stop' EXIT
x86_64-w64-mingw32-strip -o "$stripped" "$EXE"
echo "corvelin.exe: $(stat -c %s "$EXE") bytes as linked, $(stat -c %s "$stripped") bytes stripped (shipped)"
echo "DLLs it imports: $(x86_64-w64-mingw32-objdump -p "$EXE" | sed -n 's/^\tDLL Name: //p' | sort -f | tr '\n' ' ')"

mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1440x24 -dpi 96 -nolisten tcp 3>"$tmp/displayfd" >/dev/null 2>&1 &
XVFB_PID=$!
read -r -t 30 n <"$tmp/displayfd"
"$BUILD/wine-run" --stop
export CORVELIN_WINE_DISPLAY=":$n"
"$BUILD/wine-run" --start
"$BUILD/wine-run" "$BENCH" "$RUNS"
