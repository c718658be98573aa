#!/usr/bin/env bash
# A+ three times: the whole content is built again larger, keeping the printer selected in
# the list and every line of the log, and the window grows with it; Ctrl+0 goes back to
# the zoom the window started with, Ctrl+plus and Ctrl+minus step it like A+ and A-.
E2E_NAME=zoom
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_SRC/lib.sh"

e2e_begin stuck_paused
start_zoom=$ZOOM start_w=$WW start_h=$WH

step "select the printer's line"
click_list_line 0
wait_for 10 "the first printer line to be selected" eval 'look; [ "$SEL_LINE" = 0 ]'
shot "zoom-$ZOOM"
log_before=$(log_text)
look
read -r w0 h0 < <(fix_btn_size)
say "一鍵修復 is ${w0}x${h0} at zoom $ZOOM"

for i in 1 2 3; do
  step "A+ ($i of 3)"
  click_zoom_in
  set_zoom "$(awk -v z="$ZOOM" 'BEGIN { printf "%.2f", z + 0.1 }')"
  wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
  all_buttons_shown
  shot "zoom-$ZOOM"
  read -r w h < <(fix_btn_size)
  say "一鍵修復 is ${w}x${h} at zoom $ZOOM; window ${WW}x${WH}"
done
[ "$w" -gt "$w0" ] && [ "$h" -gt "$h0" ] || fail "一鍵修復 did not grow: ${w0}x${h0} -> ${w}x${h}"
[ "$WW" -gt "$start_w" ] || fail "the window did not grow with the zoom: ${start_w} -> ${WW} wide"

step "the selection and the log survive"
[ "$SEL_LINE" = 0 ] || fail "the printer line is no longer selected (selected: $SEL_LINE)"
read -r gold green warn err faint < <(log_colours)
[ $((gold + green + warn + err)) -eq 0 ] && [ "$faint" -gt 0 ] ||
  fail "the log's earlier lines are not all faint (gold $gold, green $green, warn $warn, err $err, faint $faint)"
log_after=$(log_text)
[ "$log_after" = "$log_before" ] || {
  diff <(echo "$log_before") <(echo "$log_after") || true
  fail "the log text changed across the rebuilds"
}

step "Ctrl+0: back to the starting zoom and size"
keys ctrl+0
set_zoom "$start_zoom"
wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
# Back near its size: the minimum size the larger content needed may have widened it a little.
[ $((WW * 100 / start_w)) -le 106 ] && [ $((WW * 100 / start_w)) -ge 94 ] && [ $((WH * 100 / start_h)) -le 106 ] &&
  [ $((WH * 100 / start_h)) -ge 94 ] || fail "the window is ${WW}x${WH}, not back near ${start_w}x${start_h}"

step "Ctrl+plus and Ctrl+minus"
keys ctrl+plus
set_zoom "$(awk -v z="$ZOOM" 'BEGIN { printf "%.2f", z + 0.1 }')"
wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
keys ctrl+minus
set_zoom "$start_zoom"
wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
wait_idle
e2e_end
