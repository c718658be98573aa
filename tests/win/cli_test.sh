#!/usr/bin/env bash
# corvelin-cli.exe under Wine as cmd.exe, pipes and a console see it, on a simulated PC
# (the stuck queue): a console program, so cmd waits for it and %ERRORLEVEL% is its exit
# code; the answer to [y/N] comes from its own standard input; a misspelt flag ends with
# the usage text and 2; through a pipe the report is UTF-8 (lines ending in CRLF); on a
# console the Chinese is right and the code page is the same before and after; --collect
# writes a zip that a standard reader reads.
#
# Wine gives every process SystemRoot=C:\windows (and APPDATA from its profile) whatever its
# parent set, so the simulated PC is moved into the prefix's own Windows folder, as the
# window's test does (tests/win/window_test.sh): winsim as its PowerShell, the machine file
# in C:\windows\winsim, the print jobs in its spool folder. Wine's own PowerShell is put
# back and those are cleared when the test ends.
# From the build: WINE_RUN, CLI (the program), WINSIM (winsim.exe), OBJDUMP, OUT.
set -euo pipefail
TEST_NAME=cli

say() { printf '[%s %s] %s\n' "$(date +%H:%M:%S)" "$TEST_NAME" "$*"; }
fail() {
  say "FAIL: $*"
  exit 1
}
# The Windows form of an absolute path here (Wine's Z: drive is /).
win_path() { printf 'Z:%s' "${1//\//\\}"; }
# A batch file from lines of ASCII text, with the line ends cmd expects.
batch() { printf '%s\r\n' "@echo off" "$@" >"$OUT/$BATCH"; }

rm -rf "$OUT" && mkdir -p "$OUT"
CLI_WIN=$(win_path "$CLI")
WINDIR="$(sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$WINE_RUN")/drive_c/windows"
WINE_PS="$WINDIR/system32/WindowsPowerShell/v1.0/powershell.exe"
SPOOL="$WINDIR/system32/spool/printers"
"$WINE_RUN"  # the prefix exists
cp "$WINE_PS" "$OUT/wine-powershell.exe"
restore_prefix() {
  cp "$OUT/wine-powershell.exe" "$WINE_PS"
  rm -rf "$WINDIR/winsim"
  find "$SPOOL" -maxdepth 1 -type f -delete 2>/dev/null || true
  rm -rf "$WINDIR"/../users/*/AppData/Roaming/Corvelin
}
trap restore_prefix EXIT

headers=$("$OBJDUMP" -p "$CLI")
grep -q 'Subsystem.*Windows CUI' <<<"$headers" || fail "corvelin-cli.exe is not a console program"
if grep -qi 'DLL Name: Qt' <<<"$headers"; then fail "corvelin-cli.exe links Qt"; fi

lay_out() {
  rm -rf "$OUT/pc"
  "$WINE_RUN" "$WINSIM" init "$(win_path "$OUT/pc")" stuck_queue >"$OUT/init.txt" 2>&1 || fail "winsim init: $(cat "$OUT/init.txt")"
  cp "$OUT/pc/System32/WindowsPowerShell/v1.0/powershell.exe" "$WINE_PS"
  rm -rf "$WINDIR/winsim" && cp -r "$OUT/pc/winsim" "$WINDIR/winsim"
  mkdir -p "$SPOOL" && find "$SPOOL" -maxdepth 1 -type f -delete
  cp "$OUT/pc/System32/spool/PRINTERS/"* "$SPOOL/"
}
spool_files() { find "$SPOOL" -maxdepth 1 -type f | wc -l; }
code_of() { sed -n "s/^$1=\([0-9]*\)\r\?$/\1/p" "$OUT/cmd.txt"; }

say "cmd waits for it and sees its exit code; a misspelt flag; the answer to [y/N] through a pipe"
lay_out
files_before=$(spool_files)
BATCH=run.bat batch \
  "\"$CLI_WIN\" --check > check.txt 2> check.err" \
  "echo check=%ERRORLEVEL%" \
  "copy /y check.txt check-on-return.txt > nul" \
  "\"$CLI_WIN\" /check > bad.txt 2> bad.err" \
  "echo bad=%ERRORLEVEL%" \
  "echo n| \"$CLI_WIN\" --fix > no.txt 2> no.err" \
  "echo no=%ERRORLEVEL%" \
  "echo y| \"$CLI_WIN\" --fix > yes.txt 2> yes.err" \
  "echo yes=%ERRORLEVEL%"
(cd "$OUT" && "$WINE_RUN" cmd /c "$(win_path "$OUT/run.bat")" >"$OUT/cmd.txt" 2>&1) || true
say "cmd printed: $(tr -d '\r' <"$OUT/cmd.txt" | tr '\n' ' ')"
[ "$(code_of check)" = 1 ] || fail "--check: %ERRORLEVEL% was '$(code_of check)', not 1 (a check fails)"
cmp -s "$OUT/check.txt" "$OUT/check-on-return.txt" || fail "cmd went on before the report was complete"
grep -q $'^\u30001. 清除卡住的列印工作\r$' "$OUT/check.txt" || fail "the report lacks its plan: $(cat "$OUT/check.txt")"
[ "$(code_of bad)" = 2 ] || fail "/check: %ERRORLEVEL% was '$(code_of bad)', not 2"
[ ! -s "$OUT/bad.txt" ] || fail "/check wrote a report: $(cat "$OUT/bad.txt")"
grep -q '不認得的參數：「/check」（是不是 --check？）' "$OUT/bad.err" || fail "/check: $(cat "$OUT/bad.err")"
grep -q '^用法：corvelin-cli --check' "$OUT/bad.err" || fail "/check: no usage text: $(cat "$OUT/bad.err")"
[ "$(code_of no)" = 3 ] || fail "answered n: %ERRORLEVEL% was '$(code_of no)', not 3: $(cat "$OUT/no.txt" "$OUT/no.err")"
grep -q '要開始嗎？\[y/N\] ' "$OUT/no.txt" || fail "answered n: no question: $(cat "$OUT/no.txt")"
[ "$(code_of yes)" = 0 ] || fail "answered y: %ERRORLEVEL% was '$(code_of yes)', not 0: $(cat "$OUT/yes.txt" "$OUT/yes.err")"
# Fixed: green, or amber when a warning is left (the network printer here answers ping only).
grep -qE '^(✅ 修好了：|⚠️ 電腦這邊修好了，還有要注意的：)' "$OUT/yes.txt" || fail "answered y: not fixed: $(cat "$OUT/yes.txt")"
[ "$(spool_files)" -lt "$files_before" ] || fail "answered y: the queue is still there"

say "through a pipe: UTF-8 with CRLF"
lay_out
rc=0
"$WINE_RUN" "$CLI" --check 2>"$OUT/pipe.err" | cat >"$OUT/pipe.txt" || rc=$?
head -c 14 "$OUT/pipe.txt" | cmp -s - <(printf '檢查結果\r\n') || fail "not UTF-8 with CRLF: $(head -c 40 "$OUT/pipe.txt" | od -c | head -3)"
iconv -f UTF-8 -t UTF-8 "$OUT/pipe.txt" >/dev/null || fail "the piped report is not valid UTF-8"
grep -q $'^── 開始檢查 ──\r$' "$OUT/pipe.err" || fail "progress lines: $(head -c 200 "$OUT/pipe.err")"

say "the field report: one zip, read back by a standard reader"
"$WINE_RUN" "$CLI" --collect "$(win_path "$OUT/field.zip")" >"$OUT/collect.txt" 2>"$OUT/collect.err" ||
  fail "--collect ended with $?: $(cat "$OUT/collect.txt" "$OUT/collect.err")"
/usr/bin/python3 - "$OUT/field.zip" <<'PY' || fail "the field report's zip (above)"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None, "a member's CRC is wrong"
names = z.namelist()
for want in ["README.txt", "environment.txt", "snapshot.txt", "scripts/snapshot.ps1", "records/listing.txt"]:
    assert want in names, (want, names)
env = z.read("environment.txt").decode()
# Wine's own answers for the account (an administrator) and the console code page.
for line in ["elevated: yes", "console code page: ", "LanguageMode: FullLanguage"]:
    assert line in env, (line, env)
assert "CORVELIN_JSON=" in z.read("snapshot.txt").decode()
print("the zip holds", ", ".join(names))
PY

say "on a console: Chinese drawn right, the code page the same before and after"
# The JSON is longer than the program's console buffer: a character cut at the buffer's end
# must still come out whole.
BATCH=console.bat batch "chcp" "\"$CLI_WIN\" --check" "echo check=%ERRORLEVEL%" "\"$CLI_WIN\" --check --json" "chcp"
LC_ALL=C.UTF-8 script -qec "'$WINE_RUN' cmd /c '$(win_path "$OUT/console.bat")'" /dev/null >"$OUT/console.txt" 2>&1 </dev/null || true
pages=$(grep -ao 'Active code page: [0-9]*' "$OUT/console.txt" || true)
[ "$(printf '%s\n' "$pages" | grep -c .)" = 2 ] && [ "$(printf '%s\n' "$pages" | sort -u | grep -c .)" = 1 ] ||
  fail "code pages before and after: '$pages'"
grep -aq '檢查結果' "$OUT/console.txt" && grep -aq '按「一鍵修復」將依序執行：' "$OUT/console.txt" ||
  fail "the console did not show the Chinese report: $(head -c 400 "$OUT/console.txt" | od -c | head -20)"
grep -aq 'check=1' "$OUT/console.txt" || fail "on the console: no exit code 1"
! grep -aq $'\xef\xbf\xbd' "$OUT/console.txt" || fail "the console shows broken characters (U+FFFD)"
grep -aq '"title": "預設印表機"' "$OUT/console.txt" || fail "the JSON on the console lacks its last check"
say "passed ($(printf '%s' "$pages" | head -1))"
