#!/usr/bin/env bash
# The demo PC on a 1280 x 720 screen: at the starting zoom everything is in view without
# scrolling; at the top zoom (one column then: two would not fit the width) the content
# scrolls with a handle that can be seen, and the zoom buttons stay in view.
E2E_NAME=small_screen
SCREEN_W=1280 SCREEN_H=720
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_SRC/lib.sh"

e2e_begin demo
[ "$TWO_COLUMNS" = 1 ] || fail "a 1280 x 720 screen should get the two columns"

step "at the starting zoom ($ZOOM): everything in view, without scrolling"
shot "small-start"
everything_in_view
expect_newest_line WARN GREEN

step "A+ to the top zoom: the window stays on the screen, its content scrolls with a visible handle"
while [ "$(zoom_label 0)" = on ]; do
  click_zoom_in
  set_zoom "$(awk -v z="$ZOOM" 'BEGIN { z += 0.1; printf "%.2f", (z > 1.6 ? 1.6 : z) }')"
  sleep 1.5
  _geometry
  wait_for 20 "A+ and A- drawn at the zoom $ZOOM" eval '_geometry; look; [ "$(zoom_label 1)" = on ]' 
done
[ "$ZOOM" = 1.60 ] || fail "A+ stopped at zoom $ZOOM"
[ "$WX" -ge 0 ] && [ "$WY" -ge 0 ] && [ $((WX + WW)) -le "$SCREEN_W" ] && [ $((WY + WH)) -le "$SCREEN_H" ] ||
  fail "the window ${WW}x${WH} at $WX,$WY sticks out of the screen"
shot "small-zoom-$ZOOM"
rows=$(outer_handle_rows)
[ "$rows" -gt "$(px 24)" ] || fail "no visible scroll handle at the top zoom (rows: $rows)"
[ "$(zoom_label 0)" = off ] && [ "$(zoom_label 1)" = on ] || fail "the zoom buttons are not in view at the top zoom"
say "the content scrolls with a visible handle; A- and A+ in view"
e2e_end
