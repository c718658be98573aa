#!/usr/bin/env bash
# A paused printer with documents waiting behind it, from a user's seat: the check, the
# one-click repair with its questions (the documents are resumed and print, never cleared),
# the undo, and the printer removal that the user backs out of.
E2E_NAME=fix_restore_remove
E2E_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_SRC/lib.sh"

EPSON="EPSON L4160 Series"

e2e_begin stuck_paused

step "開始檢查: the rows and the verdict"
click_check
wait_checks 2
shot "checked"
# spooler, stability, printers, jobs, spool, status, connection, default: the jobs wait
expect_marks "ok ok ok warn ok fail ok ok"
[ "$(verdict_colour)" = ERR ] || fail "the verdict is not drawn in ERR with failing checks"

step "一鍵修復: the plan question, Yes"
click_fix
wait_dialog 一鍵修復
plan_dialog=$DIALOG
answer y

step "the repairs run, then the 修好了 ✔ question, No"
wait_dialog 一鍵修復 90 "$plan_dialog"
answer n
wait_idle
shot "fixed"
expect_marks "ok ok ok ok ok ok ok ok"
log=$(log_text)
grep -qF '▶ 清除卡住的列印工作' <<<"$log" && fail "documents that wait for their printer were cleared"
grep -qF '▶ 恢復列印' <<<"$log" || fail "the log has no resume_printer step"
grep -qF '✅ 修好了：' <<<"$log" || fail "the log has no 修好了 line"
grep -qF '（修改前的設定已備份：' <<<"$log" || fail "the log does not say where the backup went"
grep -qF '▶ 列印測試頁' <<<"$log" && fail "a test page was printed after No"

# Resumed, the printer prints what waited for it.
[ "$(spool_jobs)" -eq 0 ] || fail "jobs are still queued: $(spool_jobs)"
[ "$(printer_field "$EPSON" paused)" = false ] || fail "$EPSON is still paused"
mapfile -t files < <(backups)
[ ${#files[@]} -eq 1 ] && [[ ${files[0]} == *.json ]] || fail "expected one backup file, found: ${files[*]:-none}"
backup="$E2E_APPDATA/Corvelin/backups/${files[0]}"
[ "$(jq -r '.items[] | select(.kind == "printer") | .data.paused' "$backup")" = true ] ||
  fail "the backup does not hold the paused state of $EPSON"
[ -z "$(jq -r '.items[] | select(.kind == "spool") | .data.files' "$backup")" ] ||
  fail "the backup holds a cleared queue: nothing was to be cleared"

step "↩ 還原上一次的修改, Yes: the printer is paused again"
click_grid 2 2 "↩ 還原上一次的修改"
wait_dialog 還原上一次的修改
answer y
# Checks so far: start-up, 開始檢查, after the repair (一鍵修復 planned from the check just
# made), and the one after the undo.
wait_checks 4 180
shot "restored"
[ "$(printer_field "$EPSON" paused)" = true ] || fail "$EPSON was not paused again"
mapfile -t files < <(backups)
[ ${#files[@]} -eq 1 ] && [[ ${files[0]} == *.restored ]] ||
  fail "expected the one backup file to end in .restored, found: ${files[*]:-none}"
expect_marks "ok ok ok ok ok fail ok ok"

step "移除這台印表機 with nothing selected: the information box"
look
[ "$SEL_LINE" = none ] || fail "a printer line is selected before any click"
click_grid 2 0 "移除這台印表機"
wait_dialog 移除這台印表機
answer Return
wait_idle

step "select the printer's line, 移除這台印表機 again: the warning question, Enter = No"
click_list_line 0
wait_for 10 "the first printer line to be selected" eval 'look; [ "$SEL_LINE" = 0 ]'
shot "selected"
click_grid 2 0 "移除這台印表機"
wait_dialog 移除這台印表機
answer Return
wait_idle
shot "not-removed"
[ "$(printer_field "$EPSON" name)" = "$EPSON" ] || fail "$EPSON was removed"
transcripts_have Remove-Printer && fail "a Remove-Printer script was sent"
log=$(log_text)
grep -qF '▶ 移除這台印表機' <<<"$log" && fail "a removal step ran"
look
[ "$SEL_LINE" = 0 ] || fail "the selection was lost after answering No"

e2e_end
