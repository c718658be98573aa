#!/usr/bin/env bash
# The demo PC from a user's seat: the keyboard alone reaches and presses 開始檢查, 一鍵修復
# and a single repair; the log keeps its newest line in view after each check, the
# one-click repair and setting the default; with the PDF printer still the default the
# one-click repair offers no test page, and then, with nothing left that it can repair,
# 一鍵修復 is no longer gold; and the zoom goes up to its limit with every button still
# on screen.
E2E_NAME=window
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_SRC/lib.sh"

EPSON="EPSON L4160 Series"
BROTHER="Brother HL-L3270CDW series"
e2e_begin demo

step "the first check: its verdict line is the log's lowest visible line"
shot "demo-zoom-$ZOOM"
expect_newest_line WARN GREEN

step "keyboard: Tab to 開始檢查, Space"
look
bar_y=$(((BAR_TOP + BAR_BOT) / 2))
tab_to 開始檢查 "$(xl_check_btn)" "$bar_y"
shot "focus-check"
runs=$(transcript_count)
keys space
# Watched through the simulated PC: reading the log copies it with a click, which would move
# the focus, and a quick check can be over before a screenshot shows it busy.
wait_for 30 "the check to start" _transcripts_over "$runs"
wait_idle 90
expect_newest_line WARN GREEN

step "keyboard: Tab to 一鍵修復, Space: the plan of the check just made, No"
keys Tab
sleep 0.3
focus_ring_at "$(xl_fix_btn)" "$bar_y" "$(fix_ring)" || fail "Tab from 開始檢查 did not go to 一鍵修復"
shot "focus-fix"
keys space
wait_dialog 一鍵修復
answer n
wait_idle
[ "$(log_count "$LOG_CHECK_START")" -eq 2 ] || fail "一鍵修復 checked again although the last check is fresh"
[ "$(log_count '秒前的檢查結果')" -eq 1 ] || fail "the log does not say that the last check was used"

step "keyboard: Tab through the printer list to 恢復列印, Space, Enter = Yes"
locate
resume_y=$((GRID_Y[1] - WY))
tab_to 恢復列印 "$(xl_grid 0)" "$resume_y"
shot "focus-resume"
keys space
wait_dialog 恢復列印
answer Return
wait_checks 3 90
[ "$(printer_field "$EPSON" paused)" = false ] || fail "$EPSON is still paused after 恢復列印"
expect_newest_line WARN GREEN

step "一鍵修復 with the PDF printer the default: no test page is offered"
click_fix
wait_dialog 一鍵修復 90
plan_dialog=$DIALOG
answer y
wait_dialog 一鍵修復 120 "$plan_dialog"
# The result is an information box (OK only): Enter closes it. A question would take
# Enter as Yes and print a test page, which the checks below would see.
answer Return
wait_idle
shot "fixed-no-test-page"
# The PDF printer is still the default, a warning: the result line is amber, never green.
expect_newest_line WARN
log=$(log_text)
grep -qF '⚠️ 電腦這邊修好了，還有要注意的：' <<<"$log" || fail "the log has no 修好了 line"
grep -qF '▶ 列印測試頁' <<<"$log" && fail "a test page was printed to the PDF printer"
transcripts_have PrintTestPage && fail "a PrintTestPage script was sent"
[ "$(spool_jobs)" -eq 0 ] || fail "jobs are still queued: $(spool_jobs)"
# Only the warning is left, which no repair reaches: 一鍵修復 no longer looks like "go".
look
[ "$FIX_LOOK" = plain ] || fail "一鍵修復 is still gold with nothing left that it can repair"

step "設成預設印表機 on the first printer line"
click_list_line 0
wait_for 10 "the first printer line to be selected" eval 'look; [ "$SEL_LINE" = 0 ]'
checks_before=$(log_count "$LOG_CHECK_START")
click_grid 1 1 "設成預設印表機"
wait_dialog 設成預設印表機
answer Return
wait_checks $((checks_before + 1)) 90
shot "default-set"
expect_newest_line WARN GREEN
[[ "$(machine .registry.Device)" == "$BROTHER,"* ]] || fail "the default printer is $(machine .registry.Device), not $BROTHER"

step "A+ up to the limit: the window grows within the screen, every button stays on screen"
zoom_to_top
shot "demo-zoom-$ZOOM"
e2e_end
