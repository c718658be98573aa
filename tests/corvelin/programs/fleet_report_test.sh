#!/usr/bin/env bash
# What fleet tools read from the console program, on every winsim scenario:
# - `--check --json` validates against packaging/report.schema.json (a standard validator:
#   Debian's python3-jsonschema), carries this PC's name, the version and the time, and its
#   exit code is 0, 1 or 2 with the report written in each case;
# - packaging/fleet/detect.ps1's rule: a problem to remediate exactly when `plan` is not empty;
# - packaging/fleet/remediate.ps1's: `--fix --yes --no-elevate` prints its result line (the
#   last one that begins with ✅ or ⚠) and ends with one of the documented exit codes, and a 0 from it means that detection finds nothing
#   afterwards (the next `--check --json` has an empty plan).
# From the build: WINSIM, CLI, SCHEMA, SCENARIOS, VERSION.
set -euo pipefail
PY=/usr/bin/python3
"$PY" -c 'import jsonschema' 2>/dev/null || { echo "SKIP: no python3-jsonschema (scripts/deps.sh)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# validate FILE...: each report against the schema; prints every error.
validate() {
  "$PY" - "$SCHEMA" "$@" <<'PY'
import json, sys
from jsonschema import Draft202012Validator
validator = Draft202012Validator(json.load(open(sys.argv[1], encoding="utf-8")))
bad = 0
for path in sys.argv[2:]:
    for error in validator.iter_errors(json.load(open(path, encoding="utf-8"))):
        bad += 1
        print(f"{path}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
sys.exit(1 if bad else 0)
PY
}
# field FILE EXPR: one value of a report, as Python prints it.
field() { "$PY" -c "import json,sys; r=json.load(open(sys.argv[1], encoding='utf-8')); print($2)" "$1"; }

run_cli() {
  SystemRoot="$tmp/pc" APPDATA="$tmp/appdata" DISPLAY= WAYLAND_DISPLAY= "$CLI" "$@" </dev/null
}

computer=$(hostname)
reports=()
for scenario_file in "$SCENARIOS"/*.json; do
  scenario=$(basename "$scenario_file" .json)
  rm -rf "$tmp/pc" "$tmp/appdata"
  "$WINSIM" init "$tmp/pc" "$scenario" >/dev/null || fail "winsim init $scenario"
  code=0
  run_cli --check --json >"$tmp/$scenario.json" 2>"$tmp/$scenario.err" || code=$?
  case $code in 0|1|2) ;; *) fail "$scenario: --check --json ended with $code: $(cat "$tmp/$scenario.err")" ;; esac
  reports+=("$tmp/$scenario.json")
  [ "$(field "$tmp/$scenario.json" 'r["computer"]')" = "$computer" ] || fail "$scenario: computer is not $computer"
  [ "$(field "$tmp/$scenario.json" 'r["version"]')" = "$VERSION" ] || fail "$scenario: version is not $VERSION"
  plan=$(field "$tmp/$scenario.json" '",".join(r["plan"])')
  echo "$scenario: check $code, plan [$plan]"
  [ -n "$plan" ] || continue

  # What remediation does with it.
  fix=0
  run_cli --fix --yes --no-elevate >"$tmp/$scenario.fix" 2>&1 || fix=$?
  case $fix in 0|1|3) ;; *) fail "$scenario: --fix ended with $fix: $(cat "$tmp/$scenario.fix")" ;; esac
  # remediate.ps1 prints the last line that begins with ✅ or ⚠ (U+2705, U+26A0).
  result=$(grep -E '^(✅|⚠)' "$tmp/$scenario.fix" | tail -1 || true)
  [ -n "$result" ] || fail "$scenario: --fix printed no result line: $(cat "$tmp/$scenario.fix")"
  after=0
  run_cli --check --json >"$tmp/$scenario.after.json" 2>/dev/null || after=$?
  reports+=("$tmp/$scenario.after.json")
  plan_after=$(field "$tmp/$scenario.after.json" '",".join(r["plan"])')
  echo "  fix $fix: $result; then check $after, plan [$plan_after]"
  if [ "$fix" = 0 ] && [ -n "$plan_after" ]; then
    fail "$scenario: --fix said all is well (0), yet detection would remediate again: [$plan_after]"
  fi
done

validate "${reports[@]}" || fail "reports that do not match $SCHEMA (above)"
echo "${#reports[@]} reports match the schema"
