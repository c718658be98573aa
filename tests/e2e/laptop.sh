#!/usr/bin/env bash
# The demo PC on a 1366 x 768 laptop, with mouse and keyboard alone: at the starting zoom
# everything is in view without scrolling; the printer list shows its current line when
# Tab reaches it; Ctrl+plus, Ctrl+0 and A+ pressed with Space keep the focused control
# focused and the log's newest line in view, and Ctrl+0 brings back the starting size;
# the test page to the PDF printer (the demo's default) is refused with a reason; the
# log's context menu and a printer line's tooltip are drawn in the window's palette.
E2E_NAME=laptop
SCREEN_W=1366 SCREEN_H=768
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_SRC/lib.sh"

e2e_begin demo
start_w=$WW start_h=$WH start_zoom=$ZOOM
[ "$TWO_COLUMNS" = 1 ] || fail "a 1366 x 768 screen should get the two columns"

step "at the starting zoom ($ZOOM): everything in view, without scrolling"
shot "laptop-start"
everything_in_view
expect_newest_line WARN GREEN

step "列印測試頁 with no printer selected goes to the default, the PDF printer: refused"
click_grid 1 2 "列印測試頁"
wait_dialog 列印測試頁
answer Return
wait_idle
transcripts_have PrintTestPage && fail "a PrintTestPage script was sent to the PDF printer"
grep -qF '虛擬印表機，沒有送出' <<<"$(log_text)" || fail "the log does not say why no test page was sent"

step "the log's context menu and a printer line's tooltip: dark, in the window's palette"
look
_cols
popup_window && fail "a pop-up is up before the right click"
xdotool mousemove $((WX + R0 + $(px 200))) $((WY + (LOG_TOP + LOG_BOT) / 2)) click 3
wait_for 10 "the log's context menu" popup_window
sleep 0.3 # its first paint
shot "log-context-menu"
popup_in_palette "the log's context menu" "$CARD"
xdotool key Escape
park_pointer
wait_for 10 "the context menu to close" eval '! popup_window'
look
xdotool mousemove $((WX + R0 + $(px 150))) $((WY + LIST_TOP + $(px 8)))
wait_for 10 "the printer line's tooltip" popup_window
sleep 0.3
shot "printer-tooltip"
popup_in_palette "the printer line's tooltip" "$CARD_HI"
park_pointer
wait_for 10 "the tooltip to go" eval '! popup_window'

step "Tab onto the printer list: its first line is current, nothing selected yet"
look
bar_y=$(((BAR_TOP + BAR_BOT) / 2))
tab_to 一鍵修復 "$(xl_fix_btn)" "$bar_y" "$(fix_ring)"
keys Tab
wait_for 10 "the list's first line to be current" list_current_first
shot "list-current-line"
[ "$SEL_LINE" = none ] || fail "focus alone selected printer line $SEL_LINE"
keys Down
wait_for 10 "Down to select the second line" eval 'look; [ "$SEL_LINE" = 1 ]'

step "Ctrl+plus with the list focused: the list keeps the focus, the log its newest line"
keys ctrl+plus
set_zoom "$(awk -v z="$ZOOM" 'BEGIN { printf "%.2f", z + 0.1 }')"
wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
shot "laptop-zoom-$ZOOM"
look
[ "$(pixel "$R0" $(((LIST_TOP + LIST_BOT) / 2)))" = "$GOLD" ] || fail "the printer list lost the keyboard focus"
[ "$SEL_LINE" = 1 ] || fail "the second printer line is no longer selected ($SEL_LINE)"
log_at_end || fail "the log's newest line is out of view after Ctrl+plus"

step "Ctrl+0: the starting zoom and size, the list still focused"
keys ctrl+0
set_zoom "$start_zoom"
wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
[ "$WW" -eq "$start_w" ] && [ "$WH" -eq "$start_h" ] || fail "the window is ${WW}x${WH}, not ${start_w}x${start_h} again"
look
[ "$(pixel "$R0" $(((LIST_TOP + LIST_BOT) / 2)))" = "$GOLD" ] || fail "the printer list lost the keyboard focus"
log_at_end || fail "the log's newest line is out of view after Ctrl+0"
everything_in_view

step "Tab to A+, Space: the new A+ has the focus, the log its newest line"
tab_to A+ "$(xl_zoom_in)" "$(yl_footer)"
keys space
set_zoom "$(awk -v z="$ZOOM" 'BEGIN { printf "%.2f", z + 0.1 }')"
wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
wait_for 10 "the focus ring on the new A+" focus_ring_at "$(xl_zoom_in)" "$(yl_footer)"
shot "laptop-a-plus-by-space"
log_at_end || fail "the log's newest line is out of view after A+"
keys space
set_zoom "$(awk -v z="$ZOOM" 'BEGIN { printf "%.2f", z + 0.1 }')"
wait_for 20 "一鍵修復 at $(px 240) pixels wide (zoom $ZOOM)" _fix_btn_at_zoom
wait_for 10 "the focus ring on A+ after a second Space" focus_ring_at "$(xl_zoom_in)" "$(yl_footer)"
say "A+ keeps the focus across two presses by Space"
e2e_end
