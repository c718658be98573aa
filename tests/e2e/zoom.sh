#!/usr/bin/env bash
# A+ three times: the whole content is built again larger, in the same window, keeping the
# printer selected in the list and every line of the log. The user first makes the window
# large enough for the zoomed content (a smaller one scrolls it).
E2E_NAME=zoom
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_SRC/lib.sh"

e2e_begin stuck_paused

step "enlarge the window"
timeout 20 xdotool windowmove --sync "$WIN" 100 20 windowsize --sync "$WIN" 1400 1400 ||
  fail "the window was not moved and resized"
_geometry
say "window at ${WX},${WY} size ${WW}x${WH}"
wait_idle

step "select the printer's line"
click_list_line 0
wait_for 10 "the first printer line to be selected" eval 'look; [ "$SEL_LINE" = 0 ]'
shot "zoom-$ZOOM"
log_before=$(log_text)
look
read -r w0 h0 < <(fix_btn_size)
say "一鍵修復 is ${w0}x${h0} at zoom $ZOOM"

# The gold button's fill spans its width less the antialiased outline, and its height
# less that and the rows the outline shares with the corners.
_fix_btn_at_zoom() {
  look
  [ -n "$BAR_TOP" ] || return 1
  local w h
  read -r w h < <(fix_btn_size)
  [ $((w - $(px 240))) -le 1 ] && [ $(($(px 240) - w)) -le 3 ] && [ "$h" -le "$(px 48)" ] && [ "$h" -ge $(($(px 48) - 8)) ]
}

for i in 1 2 3; do
  step "A+ ($i of 3)"
  click_zoom_in
  set_zoom "$(awk -v z="$ZOOM" 'BEGIN { printf "%.2f", z + 0.1 }')"
  wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
  shot "zoom-$ZOOM"
  read -r w h < <(fix_btn_size)
  say "一鍵修復 is ${w}x${h} at zoom $ZOOM"
done
geometry_before="$WX,$WY,${WW}x$WH"
_geometry
[ "$WX,$WY,${WW}x$WH" = "$geometry_before" ] || fail "the window moved or resized: $geometry_before -> $WX,$WY,${WW}x$WH"
[ "$w" -gt "$w0" ] && [ "$h" -gt "$h0" ] || fail "一鍵修復 did not grow: ${w0}x${h0} -> ${w}x${h}"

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
wait_idle
e2e_end
