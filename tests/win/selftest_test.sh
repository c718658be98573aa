#!/usr/bin/env bash
# The Windows program's self-check under Wine, window checks included (on a virtual
# display): 41 lines, every check ✔, exit code 0, and selftest_result.txt beside the
# program holding exactly what it printed.
# From the build: WINE_RUN, CORVELIN (the Windows program), OUT.
TEST_NAME=selftest
source "$(dirname "${BASH_SOURCE[0]}")/wine_gui.sh"

rm -rf "$OUT" && mkdir -p "$OUT/program"
# A folder of its own: the result file is written beside the program.
cp "$CORVELIN" "$OUT/program/corvelin.exe"
start_display
rc=0
"$WINE_RUN" "$(win_path "$OUT/program/corvelin.exe")" --selftest >"$OUT/stdout.txt" 2>"$OUT/stderr.txt" || rc=$?
say "exit code $rc; $(grep -c '' "$OUT/stdout.txt") lines"
[ "$rc" -eq 0 ] || fail "the self-check ended with $rc: $(cat "$OUT/stdout.txt" "$OUT/stderr.txt")"
# A title line, 38 checks, a rule and the summary, as on Linux.
lines=$(grep -c '' "$OUT/stdout.txt")
passed=$(grep -c '^  ✔ ' "$OUT/stdout.txt" || true)
[ "$lines" -eq 41 ] && [ "$passed" -eq 38 ] || fail "expected 41 lines with 38 ✔, got $lines lines, $passed ✔: $(cat "$OUT/stdout.txt")"
! grep -q '✘' "$OUT/stdout.txt" || fail "a check failed: $(grep '✘' "$OUT/stdout.txt")"
grep -q '總結：✅ 全部通過' "$OUT/stdout.txt" || fail "no passing summary"
cmp "$OUT/stdout.txt" "$OUT/program/selftest_result.txt" || fail "selftest_result.txt differs from what was printed"
say "passed"
