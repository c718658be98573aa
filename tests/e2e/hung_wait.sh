#!/usr/bin/env bash
# A spooler whose snapshot query never answers: the first check waits for it until the
# query's time-out (90 s). Meanwhile the busy card counts the seconds (looked at at zoom
# 1.0 and at the top zoom, which the busy window still allows) and a close request is
# refused with a box; the check then ends with the spooler row failing.
E2E_NAME=hung_wait
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_SRC/lib.sh"

# The whole query sleeps (PowerShell stuck before its first read), so only the query's own
# time-out ends it; a spooler that only does not answer is named by the query's probe.
e2e_laid_out() { $E2E_LAUNCH "$WINSIM" set "$(e2e_path "$E2E_ROOT")" spooler hang-snapshot >/dev/null || fail "winsim set hang-snapshot failed"; }
e2e_begin hung_spooler_timeout nowait

# card_look: a fingerprint of the verdict card's pixels on a fresh look.
card_look() {
  look
  [ -n "$CARD_TOP" ] || fail "cannot find the verdict card"
  convert "$E2E_TMP/win.ppm" -crop "$((WW - 2 * $(px 18)))x$((CARD_BOT - CARD_TOP + 1))+$(px 18)+$CARD_TOP" +repage \
    -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

step "the first check waits for the spooler: the busy card counts the seconds"
wait_for 30 "the first check to start" busy_now
first=$(card_look)
sleep 3
busy_now || fail "the first check ended within seconds; the spooler did not hang"
second=$(card_look)
[ "$first" != "$second" ] || fail "the busy card did not change in 3 seconds of waiting"
sleep 2
third=$(card_look)
[ "$third" != "$second" ] || fail "the busy card did not change in 2 more seconds of waiting"
shot "mid-wait-zoom-$ZOOM"

step "a close request while the check waits: a box, and the window stays"
close_request
wait_dialog 請稍等 30
answer Return
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended on a close request while busy"
busy_now || fail "the check ended before the close request could be checked against it"

step "A+ to the top zoom while the check waits"
while [ "$(zoom_label 0)" = on ]; do
  click_zoom_in
  set_zoom "$(awk -v z="$ZOOM" 'BEGIN { printf "%.2f", z + 0.1 }')"
  sleep 1
  _geometry
  look
done
[ "$ZOOM" = 1.60 ] || fail "A+ stopped at zoom $ZOOM"
busy_now || say "NOTE: the check ended before the top zoom was reached (a slow machine); the shot shows its end"
sleep 1.5
shot "mid-wait-zoom-$ZOOM"

step "the check gives up on the query: the spooler row fails"
wait_checks 1 150
shot "checked-zoom-$ZOOM"
# The rows are read back at the starting zoom (Ctrl+0), where the content fits the window.
keys ctrl+0
set_zoom 1.00
wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
look
expect_marks "fail( [a-z]+){7}"
e2e_end
