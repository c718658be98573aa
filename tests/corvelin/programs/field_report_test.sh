#!/usr/bin/env bash
# corvelin-cli --collect on a simulated PC after a repair: one zip, read back by a standard
# reader (Python's zipfile, every member's CRC checked), holding the PC's description, the
# snapshot script's raw answer with its time, the scripts as sent and the tool's own records,
# and nothing of a document: the kept print jobs are counted, their files never copied.
# From the build: WINSIM, CLI, VERSION.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run_cli() { SystemRoot="$tmp/pc" APPDATA="$tmp/appdata" DISPLAY= WAYLAND_DISPLAY= "$CLI" "$@" </dev/null; }

"$WINSIM" init "$tmp/pc" stuck_queue >/dev/null || fail "winsim init"
run_cli --fix --yes --no-elevate >"$tmp/fix.txt" 2>&1 || fail "--fix: $(cat "$tmp/fix.txt")"
queue=$(find "$tmp/appdata" -name '*.queue' -type d | head -1)
[ -n "$queue" ] || fail "the repair kept no print jobs to test with"

# Into a named file, and into the default name in the current folder.
run_cli --collect "$tmp/field report.zip" >"$tmp/collect.txt" 2>"$tmp/collect.err" ||
  fail "--collect ended with $?: $(cat "$tmp/collect.txt" "$tmp/collect.err")"
grep -q "現場資料存在：$tmp/field report.zip" "$tmp/collect.txt" || fail "where it was written: $(cat "$tmp/collect.txt")"
(cd "$tmp" && run_cli --collect >/dev/null 2>&1) || fail "--collect without a file name"
ls "$tmp"/corvelin-report-*-*_*.zip >/dev/null || fail "no zip under the default name: $(ls "$tmp")"
if run_cli --collect "$tmp/no such folder/x.zip" >/dev/null 2>"$tmp/bad.err"; then fail "a zip that cannot be written was reported as written"; fi
grep -q '寫不出' "$tmp/bad.err" || fail "no reason for the failed write: $(cat "$tmp/bad.err")"

/usr/bin/python3 - "$tmp/field report.zip" "$queue" "$VERSION" <<'PY' || fail "the zip's contents (above)"
import os, sys, zipfile
path, queue, version = sys.argv[1:]
z = zipfile.ZipFile(path)
assert z.testzip() is None, "a member's CRC is wrong"
names = z.namelist()
want = ["README.txt", "environment.txt", "snapshot.txt", "scripts/snapshot.ps1",
        "scripts/environment.ps1", "records/listing.txt"]
assert names[:len(want)] == want, names
assert any(n.startswith("records/") and n.endswith(".json") for n in names), names
env = z.read("environment.txt").decode()
for line in ["version: " + version, "elevated: ", "LanguageMode: FullLanguage", "UICulture: zh-TW", "OEMCP: 950"]:
    assert line in env, (line, env)
snapshot = z.read("snapshot.txt").decode()
assert snapshot.startswith("== snapshot (scripts/snapshot.ps1): ") and "exited, exit code 0" in snapshot, snapshot[:200]
assert "CORVELIN_JSON=" in snapshot, snapshot[:200]
assert z.read("scripts/snapshot.ps1").decode().startswith("if ([string]$ExecutionContext.SessionState.LanguageMode"), "the script as sent"
listing = z.read("records/listing.txt").decode()
assert os.path.basename(queue) + "/" in listing and "(not copied)" in listing, listing
# No document: no member holds the bytes of a kept spool file, nor is named after one.
for f in os.listdir(queue):
    data = open(os.path.join(queue, f), "rb").read()
    assert not any(f in n for n in names), f
    if len(data) >= 16:
        assert not any(data[:64] in z.read(n) for n in names), "a kept print job was copied: " + f
print(len(names), "members:", ", ".join(names))
PY
