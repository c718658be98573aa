#!/usr/bin/env bash
# A large office: 300 printers, 40 of them on the network (every tenth off). The log
# gives the probes one line that counts them and names the ones that did not answer,
# and the window is looked at at zoom 1.0 and at the top zoom.
E2E_NAME=large_office
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_SRC/lib.sh"

e2e_begin large_office

step "the first check: one probe line, the newest line in view"
shot "large-office-zoom-$ZOOM"
expect_newest_line WARN GREEN ERR
log=$(log_text)
probe_lines=$(grep -cF '測試網路印表機' <<<"$log" || true)
[ "$probe_lines" -eq 1 ] || fail "the probes take $probe_lines log lines, not one"
grep -qE '測試網路印表機 40 台：4 台沒有回應（' <<<"$log" ||
  fail "the probe line does not count 40 printers and the 4 that did not answer: $(grep -F '測試網路印表機' <<<"$log")"

step "A+ up to the limit"
zoom_to_top
shot "large-office-zoom-$ZOOM"
e2e_end
